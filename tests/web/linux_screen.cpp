// Runs the Linux build on a pseudo-terminal, types the given keys, and prints
// the screen the terminal then shows as JSON, for the browser tests to hold
// the page against: each row's text and each cell's colours (24-bit, as the
// terminal shows the PC palette with COLORTERM=truecolor), and the cursor.
//   linux_screen [--columns N] PROGRAM KEYS...
// Each KEYS argument is sent once the program has settled after the last;
// \r, \e, \xHH and \\ stand for their bytes.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "pty_session.h"
#include "runtime/cp437.h"

namespace {

using archours::testing::PtyOptions;
using archours::testing::PtySession;
using archours::testing::ScreenColour;

std::string unescaped(const std::string& s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '\\' || i + 1 == s.size()) {
            out += s[i];
            continue;
        }
        const char c = s[++i];
        if (c == 'r') out += '\r';
        else if (c == 't') out += '\t';
        else if (c == 'e') out += '\x1b';
        else if (c == 'x' && i + 2 < s.size() + 1) {
            out += static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else out += c;
    }
    return out;
}

// Reads until the program has written nothing for a while.
void settle(PtySession& s) {
    for (int tries = 0; tries < 50 && !s.exited(); ++tries) {
        const std::size_t before = s.output().size();
        s.pump(120);
        if (s.output().size() == before) return;
    }
}

std::string colour(const ScreenColour& c) {
    if (c.is_default) return "default";
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", c.red, c.green, c.blue);
    return text;
}

std::string json_string(const std::string& utf8) {
    std::string out = "\"";
    for (const char byte : utf8) {
        const auto c = static_cast<unsigned char>(byte);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\u%04x", c);
            out += esc;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

}  // namespace

int main(int argc, char** argv) {
    PtyOptions options;
    int next = 1;
    if (next + 1 < argc && std::string(argv[next]) == "--columns") {
        options.columns = std::atoi(argv[next + 1]);
        next += 2;
    }
    if (next >= argc) {
        std::fprintf(stderr, "usage: linux_screen [--columns N] PROGRAM KEYS...\n");
        return 2;
    }
    options.env.push_back("COLORTERM=truecolor");
    PtySession s({argv[next]}, options);
    settle(s);
    for (int i = next + 1; i < argc; ++i) {
        s.send(unescaped(argv[i]));
        settle(s);
    }
    const auto& screen = s.screen();
    std::printf("{\"columns\":%d,\"rows\":[", screen.columns());
    for (int row = 1; row <= screen.rows(); ++row) {
        std::string text, cells;
        for (int column = 1; column <= screen.columns(); ++column) {
            const auto cell = screen.cell(row, column);
            archours::append_utf8(text, cell.character == 0 ? U' ' : cell.character);
            cells += (column > 1 ? ",[\"" : "[\"") + colour(cell.foreground) + "\",\"" + colour(cell.background) + "\"]";
        }
        std::printf("%s{\"text\":%s,\"cells\":[%s]}", row > 1 ? "," : "", json_string(text).c_str(), cells.c_str());
    }
    const auto cursor = screen.cursor();
    std::printf("],\"cursor\":{\"row\":%d,\"column\":%d,\"visible\":%s},\"exited\":%s}\n", cursor.row, cursor.column,
                cursor.visible ? "true" : "false", s.exited() ? "true" : "false");
}
