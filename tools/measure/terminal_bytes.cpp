// Counts the bytes the program writes to a terminal: for a whole normal
// run, up to the first prompt, for each typed character and each Enter;
// and beside the count the floor, what any renderer must send for the same
// screens, and the ratio of the two.
// The program runs on a pseudo-terminal, typed at like a user does: one key,
// then a wait until the program waits for the next.
//
// The floor, by a rule of its own that looks only at what the terminal
// shows (read back through libvterm) each time the program waits:
//   - A cell has changed when its glyph differs, or its background, or, for
//     a glyph other than a blank, its foreground or blink.
//   - The first screen is one erase in the background most of its cells
//     have: the colour set (SGR) and ESC [ H ESC [ 2 J.
//   - Then, row by row, each run of changed cells costs its glyphs' UTF-8
//     bytes; a move to it (the shorter of CUP and CUF) unless the writing
//     position is there already, or a gap of at most 3 unchanged cells is
//     cheaper written again; and a colour change (SGR with only what
//     differs) when its colours are not the pen's.
//   - Then the cursor: a move to where it waits, and the modes a user sees:
//     shown at the first wait; its shape (ESC [ n SP q) whenever it changes;
//     its colour, the colour of its cell's text (OSC 12 with rgb:RR/GG/BB),
//     whenever that changes.
//   - At start the cursor keys' and keypad's modes and the question of the
//     cursor's place; at the end those modes, the shape and the colour put
//     back and the move to where the shell goes on.
// Hiding the cursor while a screen is drawn is not in the floor: it saves
// the user a cursor that flickers, at 12 bytes a time.
//
//   terminal_bytes [PROGRAM]    (default: archours beside this tool)
#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "pty_session.h"

using archours::testing::CursorLook;
using archours::testing::CursorState;
using archours::testing::PtyOptions;
using archours::testing::PtySession;
using archours::testing::ScreenCell;
using archours::testing::ScreenColour;
using archours::testing::TerminalEmulator;

namespace {

// What the terminal shows at one wait.
struct Screen {
    int rows = 0, columns = 0;
    std::vector<ScreenCell> cells;
    CursorState cursor;
    const ScreenCell& at(int row, int column) const {
        return cells[static_cast<std::size_t>((row - 1) * columns + column - 1)];
    }
};

Screen snapshot(const TerminalEmulator& t) {
    Screen s{t.rows(), t.columns(), {}, t.cursor()};
    for (int r = 1; r <= s.rows; ++r) {
        for (int c = 1; c <= s.columns; ++c) s.cells.push_back(t.cell(r, c));
    }
    return s;
}

bool is_blank(const ScreenCell& c) { return c.character == U' '; }

bool changed(const ScreenCell& was, const ScreenCell& now) {
    if (was.character != now.character || !(was.background == now.background)) return true;
    return !is_blank(now) && (!(was.foreground == now.foreground) || was.blink != now.blink);
}

std::size_t digits(int n) { return std::to_string(n).size(); }

std::size_t utf8_bytes(char32_t c) { return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4; }

// The numbers of one colour in SGR.
std::size_t colour_length(const ScreenColour& c) {
    if (c.indexed) return 2;                                          // 30..37, 90..97, 40..47
    return 5 + digits(c.red) + digits(c.green) + digits(c.blue) + 2;  // 38;2;r;g;b
}

struct Pen {
    std::optional<ScreenColour> foreground, background;
    std::optional<bool> blink;
};

// ESC [ numbers m, with only what differs from the pen.
std::size_t colour_change(Pen& pen, const ScreenCell& c) {
    std::size_t numbers = 0, parts = 0;
    const bool fg = !is_blank(c) && !(pen.foreground && *pen.foreground == c.foreground);
    const bool bg = !(pen.background && *pen.background == c.background);
    const bool blink = !is_blank(c) && pen.blink != c.blink;
    if (fg) numbers += colour_length(c.foreground), ++parts;
    if (bg) numbers += colour_length(c.background), ++parts;
    if (blink) numbers += c.blink ? 1 : 2, ++parts;
    if (parts == 0) return 0;
    if (fg) pen.foreground = c.foreground;
    if (bg) pen.background = c.background;
    if (blink) pen.blink = c.blink;
    return 3 + numbers + (parts - 1);
}

// The shorter of CUP and, along the row to the right, CUF.
std::size_t move_length(int from_row, int from_column, int row, int column) {
    if (from_row == row && from_column == column) return 0;
    std::size_t cup = 3 + (row == 1 && column == 1 ? 0 : digits(row) + (column == 1 ? 0 : 1 + digits(column)));
    if (from_row == row && column > from_column)
        cup = std::min(cup, 3 + (column - from_column > 1 ? digits(column - from_column) : 0));
    return cup;
}

int cursor_shape_number(CursorLook look) {
    return look == CursorLook::underline ? 3 : look == CursorLook::block ? 1 : 5;
}

struct FloorState {
    Screen shown;  // the terminal's cells as last drawn
    Pen pen;
    int row = 0, column = 0;  // the writing position; 0: unknown
    bool cursor_shown = false;
    std::optional<int> shape;
    std::optional<std::string> cursor_colour;
};

std::string rgb_of(const ScreenColour& c) {
    char text[32];
    std::snprintf(text, sizeof text, "rgb:%02x/%02x/%02x", c.red, c.green, c.blue);
    return text;
}

// The background most cells of `s` have.
ScreenColour commonest_background(const Screen& s) {
    ScreenColour best;
    std::size_t best_count = 0;
    for (const ScreenCell& candidate : s.cells) {
        const auto count = static_cast<std::size_t>(std::count_if(
            s.cells.begin(), s.cells.end(), [&](const ScreenCell& c) { return c.background == candidate.background; }));
        if (count > best_count) {
            best = candidate.background;
            best_count = count;
        }
        if (best_count * 2 > s.cells.size()) break;
    }
    return best;
}

std::size_t erase_all(FloorState& f, const Screen& now) {
    ScreenCell erased;
    erased.background = commonest_background(now);
    f.pen.background = erased.background;
    f.shown = now;
    for (ScreenCell& c : f.shown.cells) c = erased;
    f.row = f.column = 1;
    return 3 + colour_length(erased.background) + 7;  // ESC [ n m, ESC [ H ESC [ 2 J
}

std::size_t draw_changes(FloorState& f, const Screen& now) {
    std::size_t bytes = 0;
    for (int r = 1; r <= now.rows; ++r) {
        for (int c = 1; c <= now.columns; ++c) {
            const ScreenCell& want = now.at(r, c);
            if (!changed(f.shown.at(r, c), want)) continue;
            std::size_t move = move_length(f.row, f.column, r, c);
            if (f.row == r && f.column > 0 && c > f.column && c - f.column <= 3) {
                std::size_t gap = 0;
                for (int k = f.column; k < c; ++k) gap += utf8_bytes(f.shown.at(r, k).character);
                move = std::min(move, gap);
            }
            bytes += move + colour_change(f.pen, want) + utf8_bytes(want.character);
            f.shown.cells[static_cast<std::size_t>((r - 1) * now.columns + c - 1)] = want;
            f.row = r;
            f.column = c < now.columns ? c + 1 : 0;
        }
    }
    return bytes;
}

std::size_t place_cursor(FloorState& f, const Screen& now) {
    if (!now.cursor.visible) return 0;
    std::size_t bytes = move_length(f.row, f.column, now.cursor.row, now.cursor.column);
    f.row = now.cursor.row;
    f.column = now.cursor.column;
    if (!f.cursor_shown) bytes += 6, f.cursor_shown = true;  // ESC [ ? 2 5 h
    const int shape = cursor_shape_number(now.cursor.shape);
    if (f.shape != shape) bytes += 5, f.shape = shape;  // ESC [ n SP q
    const std::string colour = rgb_of(now.at(now.cursor.row, now.cursor.column).foreground);
    if (f.cursor_colour != colour) bytes += 5 + colour.size() + 1, f.cursor_colour = colour;  // OSC 12 ; ... BEL
    return bytes;
}

std::size_t floor_of(const std::vector<Screen>& screens, std::vector<std::size_t>& per_screen) {
    FloorState f;
    std::size_t total = 4 + 8;  // ESC [ 6 n; ESC [ ? 1 h ESC =
    for (std::size_t i = 0; i < screens.size(); ++i) {
        std::size_t bytes = i == 0 ? erase_all(f, screens[i]) : 0;
        bytes += draw_changes(f, screens[i]) + place_cursor(f, screens[i]);
        per_screen.push_back(bytes);
        total += bytes;
    }
    // The way out: shape, colour and keys put back, the shell's row.
    total += 5 + 6 + 8 + 3;
    return total;
}

struct Figures {
    std::size_t start = 0, total = 0;
    std::vector<std::size_t> characters, enters;
    std::vector<Screen> screens;
    bool ok = false;
};

// Until the cursor is shown again and nothing more comes for a while.
bool settle(PtySession& s) {
    std::size_t before;
    do {
        before = s.output().size();
        if (!s.wait_for([&] { return s.exited() || s.screen().cursor().visible; }, 5000)) return false;
        s.pump(60);
    } while (s.output().size() != before);
    return true;
}

Figures measure(const std::string& program, const PtyOptions& options) {
    Figures f;
    PtySession s({program}, options);
    if (!s.wait_for([&] { return s.screen().cursor().shape == CursorLook::underline; }, 5000) || !settle(s)) return f;
    f.start = s.output().size();
    f.screens.push_back(snapshot(s.screen()));
    for (const char* line : {"123", "45", "30", ""}) {
        for (const char* c = line; *c; ++c) {
            const std::size_t before = s.output().size();
            s.send(std::string(1, *c));
            if (!settle(s)) return f;
            f.characters.push_back(s.output().size() - before);
            f.screens.push_back(snapshot(s.screen()));
        }
        const std::size_t before = s.output().size();
        s.send("\r");
        if (!settle(s)) return f;
        f.enters.push_back(s.output().size() - before);
        if (*line != '\0' || f.enters.size() < 4) f.screens.push_back(snapshot(s.screen()));
    }
    if (!s.wait_exit(5000) || s.exit_code() != 0) return f;
    f.total = s.output().size();
    f.ok = true;
    return f;
}

void print_range(const char* what, const std::vector<std::size_t>& v) {
    std::size_t sum = 0;
    for (std::size_t n : v) sum += n;
    std::printf("  %-28s min %zu, mean %.1f, max %zu (%zu of them)\n", what, *std::min_element(v.begin(), v.end()),
                static_cast<double>(sum) / static_cast<double>(v.size()), *std::max_element(v.begin(), v.end()),
                v.size());
}

}  // namespace

int main(int argc, char** argv) {
    std::string program;
    if (argc > 1) {
        program = argv[1];
    } else {
        program = argv[0];
        program = program.substr(0, program.rfind('/') + 1) + "archours";
    }
    const struct {
        const char* name;
        int rows, columns;
        const char* colorterm;
    } setups[] = {
        {"80x25, 16 colours", 25, 80, ""},
        {"80x25, 24-bit colour", 25, 80, "truecolor"},
        {"80x24 (one row short)", 24, 80, ""},
    };
    int status = 0;
    for (const auto& setup : setups) {
        PtyOptions o;
        o.rows = setup.rows;
        o.columns = setup.columns;
        o.env = {std::string("COLORTERM=") + setup.colorterm};
        const Figures f = measure(program, o);
        std::printf("%s: typing 123, 45, 30 and Enter after each, then Enter\n", setup.name);
        if (!f.ok) {
            std::printf("  the run did not complete\n");
            status = 1;
            continue;
        }
        std::vector<std::size_t> per_screen;
        const std::size_t floor = floor_of(f.screens, per_screen);
        std::printf("  %-28s %zu bytes; floor %zu; %.2f x the floor\n", "whole run", f.total, floor,
                    static_cast<double>(f.total) / static_cast<double>(floor));
        std::printf("  %-28s %zu bytes; floor %zu; %.2f x the floor\n", "up to the first prompt", f.start,
                    per_screen[0] + 12, static_cast<double>(f.start) / static_cast<double>(per_screen[0] + 12));
        print_range("per typed character", f.characters);
        print_range("per Enter (to the next wait)", f.enters);
    }
    return status;
}
