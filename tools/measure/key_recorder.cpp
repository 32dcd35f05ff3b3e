// Records what a terminal sends for its keys, for tools/record-terminal-keys.
// Puts its terminal in raw mode, first asks for the keyboard modes the
// program sets in a terminal of that TERM (its row of terminal_profile.cpp),
// then appends
// every read, as hex on a line of its own, to FILE. The file's first line
// is "TERM=<value>", written once the modes are set: its being there means
// the recorder is ready. It runs until its terminal goes away.
//
//   key_recorder FILE [--start-up-modes]   (--start-up-modes: ask for no modes)
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "runtime/terminal/terminal_profile.h"

namespace {

// The window title, by which the tool finds the window.
constexpr char title[] = "\x1b]0;key_recorder\x07";

bool enter_raw_mode() {
    termios t{};
    if (tcgetattr(STDIN_FILENO, &t) != 0) return false;
    cfmakeraw(&t);
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    return tcsetattr(STDIN_FILENO, TCSANOW, &t) == 0;
}

void write_all(const char* text) {
    for (std::size_t done = 0, size = std::strlen(text); done < size;) {
        const ssize_t n = write(STDOUT_FILENO, text + done, size - done);
        if (n <= 0) return;
        done += static_cast<std::size_t>(n);
    }
}

bool append_line(const char* path, const std::string& line) {
    std::FILE* f = std::fopen(path, "a");
    if (f == nullptr) return false;
    std::fputs(line.c_str(), f);
    std::fputc('\n', f);
    return std::fclose(f) == 0;
}

// The modes as the key table names them.
std::string modes_name(const archours::TerminalProfile& p) {
    std::string name = p.application_cursor_keys ? "cursor" : "";
    if (p.application_keypad) name += name.empty() ? "keypad" : "+keypad";
    return name.empty() ? "none" : name;
}

std::string hex(const unsigned char* bytes, std::size_t count) {
    std::string s;
    char pair[4];
    for (std::size_t i = 0; i < count; ++i) {
        std::snprintf(pair, sizeof pair, i == 0 ? "%02x" : " %02x", bytes[i]);
        s += pair;
    }
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || (argc == 3 && std::strcmp(argv[2], "--start-up-modes") != 0) || argc > 3) {
        std::fprintf(stderr, "usage: key_recorder FILE [--start-up-modes]\n");
        return 2;
    }
    const char* path = argv[1];
    if (!enter_raw_mode()) return 1;
    write_all(title);
    const char* term = std::getenv("TERM");
    const archours::TerminalProfile& profile =
        archours::terminal_profile(term != nullptr ? term : "", std::getenv("TMUX") != nullptr);
    if (argc == 2) write_all(archours::program_key_modes(profile).c_str());
    write_all("recording keys\r\n");
    if (!append_line(path, std::string("TERM=") + (term != nullptr ? term : ""))) return 1;
    if (!append_line(path, std::string("modes=") + (argc == 2 ? modes_name(profile) : "start-up"))) return 1;
    unsigned char buffer[256];
    for (;;) {
        const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) return 0;
        if (!append_line(path, hex(buffer, static_cast<std::size_t>(n)))) return 1;
    }
}
