// A small program on the platform layer for the terminal tests: each
// argument is one step, "name" or "name:arg:arg...". What it learns (keys,
// sizes) goes to the file named by PROBE_LOG, one line each.
//
//   takeover | present | handback | exit:CODE | bell | pause | discard
//   text:ROW:COL:ATTR:HEX      cells from code page 437 bytes given in hex
//   codes:ROW                  all 256 codes, 64 to a row, from ROW on
//   attrs:ROW                  'X' in all 256 attributes, 64 to a row
//   fill:ATTR                  every cell 'a'..'z' by row, in ATTR
//   scroll:TOP:BOTTOM:ATTR:N   N scrolls of the display
//   teletype:HEX               the bytes through CellDisplay::teletype
//   cursor:ROW:COL:SHAPE       show the cursor (u underline, b block, d default)
//   hide                       hide it
//   keys:N                     read N keys, log "key CC SS" (hex) for each
//   waiting                    log "waiting 0|1"
//   size                       log "size COLS ROWS ROW COL" of the display at start
//   stdin                      read standard input to its end, log "stdin HEX"
//   stdout:HEX                 write the bytes to standard output
//   sleep:MS | crash | abort | divide
#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/platform.h"

using archours::Cell;
using archours::CursorShape;

namespace {

std::vector<std::string> split(const std::string& s) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t colon = s.find(':', start);
        parts.push_back(s.substr(start, colon - start));
        if (colon == std::string::npos) return parts;
        start = colon + 1;
    }
}

std::string unhex(const std::string& hex) {
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    }
    return bytes;
}

int number(const std::vector<std::string>& p, std::size_t i) { return i < p.size() ? std::stoi(p[i], nullptr, 0) : 0; }

void log_line(const std::string& line) {
    const char* path = std::getenv("PROBE_LOG");
    if (!path) return;
    const int fd = ::open(path, O_WRONLY | O_APPEND | O_CREAT, 0644);
    if (fd < 0) return;
    const std::string text = line + "\n";
    [[maybe_unused]] const ssize_t n = ::write(fd, text.data(), text.size());
    ::close(fd);
}

std::string hex_of(const std::string& bytes) {
    std::string s;
    char two[3];
    for (const char b : bytes) {
        std::snprintf(two, sizeof two, "%02X", static_cast<unsigned char>(b));
        s += two;
    }
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    archours::Platform& p = archours::open_host_platform();
    archours::set_platform(&p);
    archours::CellDisplay& d = p.display();
    const int start_row = d.cursor_row(), start_column = d.cursor_column();
    for (int i = 1; i < argc; ++i) {
        const std::vector<std::string> a = split(argv[i]);
        const std::string& step = a[0];
        if (step == "takeover") {
            p.take_over();
        } else if (step == "present") {
            p.present();
        } else if (step == "handback") {
            p.hand_back(d.cursor_row(), d.cursor_column());
        } else if (step == "exit") {
            p.exit_process(number(a, 1));
        } else if (step == "bell") {
            p.bell();
        } else if (step == "pause") {
            p.pause_briefly();
        } else if (step == "discard") {
            p.discard_typeahead();
        } else if (step == "text") {
            const std::string bytes = unhex(a.at(4));
            for (std::size_t k = 0; k < bytes.size(); ++k) {
                d.set_cell(number(a, 1), number(a, 2) + static_cast<int>(k),
                           Cell{static_cast<std::uint8_t>(bytes[k]), static_cast<std::uint8_t>(number(a, 3))});
            }
        } else if (step == "codes" || step == "attrs") {
            for (int code = 0; code < 256; ++code) {
                const Cell c = step == "codes" ? Cell{static_cast<std::uint8_t>(code), 0x07}
                                               : Cell{'X', static_cast<std::uint8_t>(code)};
                d.set_cell(number(a, 1) + code / 64, 1 + code % 64, c);
            }
        } else if (step == "fill") {
            for (int r = 1; r <= d.rows(); ++r) {
                for (int c = 1; c <= d.columns(); ++c) {
                    d.set_cell(
                        r, c,
                        Cell{static_cast<std::uint8_t>('a' + (r - 1) % 26), static_cast<std::uint8_t>(number(a, 1))});
                }
            }
        } else if (step == "scroll") {
            for (int n = 0; n < number(a, 4); ++n)
                d.scroll_up(number(a, 1), number(a, 2), static_cast<std::uint8_t>(number(a, 3)));
        } else if (step == "teletype") {
            for (const char b : unhex(a.at(1))) d.teletype(static_cast<std::uint8_t>(b));
        } else if (step == "cursor") {
            d.set_cursor(number(a, 1), number(a, 2));
            const std::string shape = a.size() > 3 ? a[3] : "d";
            d.show_cursor(shape == "u"   ? CursorShape::underline
                          : shape == "b" ? CursorShape::half_block
                                         : CursorShape::terminal_default);
        } else if (step == "hide") {
            d.hide_cursor();
        } else if (step == "keys") {
            for (int n = number(a, 1); n > 0; --n) {
                const archours::KeyPair k = p.read_key();
                char text[32];
                std::snprintf(text, sizeof text, "key %02X %02X", k.character, k.scan);
                log_line(text);
            }
        } else if (step == "waiting") {
            log_line(p.key_waiting() ? "waiting 1" : "waiting 0");
        } else if (step == "size") {
            log_line("size " + std::to_string(d.columns()) + " " + std::to_string(d.rows()) + " " +
                     std::to_string(start_row) + " " + std::to_string(start_column));
        } else if (step == "stdin") {
            std::string bytes;
            for (int b; (b = p.read_stdin_byte()) >= 0;) bytes += static_cast<char>(b);
            log_line("stdin " + hex_of(bytes));
        } else if (step == "stdout") {
            log_line(p.write_stdout(unhex(a.at(1))) ? "stdout ok" : "stdout failed");
        } else if (step == "sleep") {
            ::usleep(static_cast<useconds_t>(number(a, 1)) * 1000);
        } else if (step == "crash") {
            // A real fault, at an address that no check stops beforehand.
            volatile std::uintptr_t address = 16;
            *reinterpret_cast<volatile int*>(address) = 1;
        } else if (step == "abort") {
            std::abort();
        } else if (step == "divide") {
            std::raise(SIGFPE);
        } else {
            std::fprintf(stderr, "terminal_probe: unknown step %s\n", argv[i]);
            return 2;
        }
    }
    return 0;
}
