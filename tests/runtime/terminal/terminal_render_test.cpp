// The renderer's bytes read back through a terminal emulator: the terminal
// shows the cells, in their colours, with the cursor as the display has it,
// and is sent only what changed.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "display_text.h"
#include "pty_emulator.h"
#include "runtime/cp437.h"
#include "runtime/terminal/renderer.h"

namespace archours {
namespace {

using testing::CursorLook;
using testing::ScreenColour;
using testing::TerminalEmulator;

// PC colour number to the ANSI palette index that shows it (blue and red
// swap places, and so do cyan and brown/yellow).
constexpr int ansi_index[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};

struct Rgb {
    int r, g, b;
};
constexpr Rgb vga_rgb[16] = {
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
};

ScreenColour expected_colour(ColourMode mode, int pc) {
    ScreenColour c;
    c.is_default = false;
    if (mode == ColourMode::ansi16) {
        c.indexed = true;
        c.index = ansi_index[pc];
    } else {
        c.red = vga_rgb[pc].r;
        c.green = vga_rgb[pc].g;
        c.blue = vga_rgb[pc].b;
    }
    return c;
}

// Every shown cell of the terminal against the display: glyph, colours,
// blink. Terminal row r shows display row r + hidden_above.
void expect_shows(const TerminalEmulator& t, const CellDisplay& d, ColourMode mode, int hidden_above = 0) {
    const int rows = std::min(t.rows(), d.rows()), columns = std::min(t.columns(), d.columns());
    int mismatches = 0;
    for (int r = 1; r <= rows && mismatches < 5; ++r) {
        for (int c = 1; c <= columns && mismatches < 5; ++c) {
            const Cell want = d.cell(r + hidden_above, c);
            const testing::ScreenCell got = t.cell(r, c);
            // A blank shows its background only: its foreground and blink
            // are nowhere to be seen.
            const bool blank = want.code == ' ' || want.code == 0;
            const bool foreground = blank || (mode == ColourMode::none
                                                  ? got.foreground.is_default
                                                  : got.foreground == expected_colour(mode, want.attr & 0x0F));
            const bool background = mode == ColourMode::none
                                        ? got.background.is_default
                                        : got.background == expected_colour(mode, (want.attr >> 4) & 0x07);
            const bool blink = blank || got.blink == (mode != ColourMode::none && (want.attr & 0x80) != 0);
            const bool same = got.character == cp437_to_unicode(want.code) && foreground && background && blink;
            if (!same) {
                ++mismatches;
                ADD_FAILURE() << "terminal cell " << r << "," << c << " shows U+" << std::hex
                              << static_cast<unsigned>(got.character) << " for code " << int{want.code}
                              << " attribute " << int{want.attr};
            }
        }
    }
}

// The bytes with escape sequences and strings (OSC, up to BEL) taken out.
std::string plain_text(const std::string& bytes) {
    std::string text;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\x1b' && i + 1 < bytes.size() && bytes[i + 1] == '[') {
            i += 2;
            while (i < bytes.size() && !(bytes[i] >= 0x40 && bytes[i] <= 0x7E)) ++i;
            continue;
        }
        if (bytes[i] == '\x1b' && i + 1 < bytes.size() && bytes[i + 1] == ']') {
            while (i < bytes.size() && bytes[i] != '\a') ++i;
            continue;
        }
        text += bytes[i];
    }
    return text;
}

struct Rig {
    CellDisplay display;
    TerminalRenderer renderer;
    TerminalEmulator terminal;
    ColourMode mode;
    std::string last;  // the bytes of the last rendering

    Rig(int terminal_rows, int terminal_columns, ColourMode m = ColourMode::ansi16, int display_rows = 25,
          int display_columns = 80, const TerminalProfile& profile = default_terminal_profile())
        : display(display_columns, display_rows),
          renderer(m, terminal_rows, terminal_columns, profile),
          terminal(terminal_rows, terminal_columns),
          mode(m) {
        display.hide_cursor();
    }

    void render() {
        last.clear();
        renderer.render(display, last);
        terminal.write(last);
    }
    void check() { expect_shows(terminal, display, mode, renderer.hidden_rows_above()); }
};

TEST(TerminalRender, EveryCodeAsItsGlyphNeverAsAControl) {
    Rig s(25, 80);
    for (int code = 0; code < 256; ++code) s.display.set_cell(1 + code / 64, 1 + code % 64, Cell{static_cast<std::uint8_t>(code), 0x07});
    s.render();
    s.check();
    const std::string text = plain_text(s.last);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto b = static_cast<unsigned char>(text[i]);
        EXPECT_FALSE(b < 0x20 || b == 0x7F) << "control byte " << int{b} << " in the output";
        // C1 controls in UTF-8: C2 80 .. C2 9F.
        if (b == 0xC2 && i + 1 < text.size()) {
            EXPECT_GE(static_cast<unsigned char>(text[i + 1]), 0xA0);
        }
    }
}

TEST(TerminalRender, ColoursAndBlinkInBothModes) {
    for (ColourMode mode : {ColourMode::ansi16, ColourMode::truecolor}) {
        Rig s(25, 80, mode);
        for (int attr = 0; attr < 256; ++attr) s.display.set_cell(1 + attr / 64, 1 + attr % 64, Cell{'X', static_cast<std::uint8_t>(attr)});
        s.render();
        s.check();
        // And the cells changed in place, one colour to the next.
        for (int attr = 0; attr < 256; ++attr) s.display.set_cell(1 + attr / 64, 1 + attr % 64, Cell{'Y', static_cast<std::uint8_t>(255 - attr)});
        s.render();
        s.check();
    }
}

TEST(TerminalRender, BackgroundPaintedWithOrWithoutErasing) {
    for (const char* family : {"xterm", "screen"}) {
        Rig s(25, 80, ColourMode::ansi16, 25, 80, *find_terminal_profile(family));
        s.display.blank(1, 25, 0x17);
        s.display.set_cell(3, 40, Cell{'*', 0x1E});
        s.render();
        s.check();
        // The shell's own colours are not what the cells are painted in.
        EXPECT_FALSE(s.terminal.cell(10, 10).background.is_default);
    }
}

TEST(TerminalRender, OnlyWhatChanged) {
    Rig s(25, 80);
    s.display.blank(1, 25, 0x07);
    s.render();
    const std::size_t first = s.last.size();
    s.render();
    EXPECT_EQ(s.last, "") << "nothing changed, nothing sent";
    s.display.set_cell(12, 30, Cell{'Z', 0x0E});
    s.render();
    s.check();
    EXPECT_NE(s.last.find('Z'), std::string::npos);
    EXPECT_LT(s.last.size(), 30u) << s.last;
    EXPECT_LT(s.last.size(), first);
}

TEST(TerminalRender, CursorShownOnlyAsTheDisplayHasIt) {
    Rig s(25, 80);
    s.terminal.write("\x1b[2 q");  // a terminal set to a steady cursor
    s.render();
    EXPECT_FALSE(s.terminal.cursor().visible);

    // Both shapes blink, as the PC's cursor does, whatever the terminal's own.
    const struct {
        CursorShape shape;
        CursorLook look;
        int row, column;
    } cases[] = {
        {CursorShape::underline, CursorLook::underline, 5, 10},
        {CursorShape::half_block, CursorLook::block, 24, 80},
        {CursorShape::underline, CursorLook::underline, 1, 1},
    };
    for (const auto& c : cases) {
        s.display.set_cursor(c.row, c.column);
        s.display.show_cursor(c.shape);
        s.render();
        const testing::CursorState cur = s.terminal.cursor();
        EXPECT_TRUE(cur.visible);
        EXPECT_EQ(cur.shape, c.look);
        EXPECT_TRUE(cur.blink) << (c.look == CursorLook::underline ? "underline" : "block");
        EXPECT_EQ(cur.row, c.row);
        EXPECT_EQ(cur.column, c.column);
    }
    // Drawing with the cursor shown hides it first, and shows it after.
    s.display.set_cell(2, 2, Cell{'q', 0x07});
    s.render();
    EXPECT_EQ(s.last.rfind("\x1b[?25l", 0), 0u) << s.last;
    EXPECT_TRUE(s.terminal.cursor().visible);
    // The pending column shows the cursor on the last column.
    s.display.set_cursor(3, 81);
    s.render();
    EXPECT_EQ(s.terminal.cursor().column, 80);
    s.display.hide_cursor();
    s.render();
    EXPECT_FALSE(s.terminal.cursor().visible);
}

void fill_rows(CellDisplay& d, int first, int last) {
    for (int r = first; r <= last; ++r) {
        for (int c = 1; c <= d.columns(); ++c) d.set_cell(r, c, Cell{static_cast<std::uint8_t>('A' + (r + c) % 26), static_cast<std::uint8_t>(r % 15 + 1)});
    }
}

TEST(TerminalRender, ScrollMovesRowsWithTheScrollingRegion) {
    Rig s(25, 80);
    fill_rows(s.display, 1, 25);
    s.render();
    s.display.scroll_up(1, 24, 0x07);
    s.render();
    s.check();
    EXPECT_NE(s.last.find("\x1b[1;24r"), std::string::npos) << "a scrolling region";
    EXPECT_LT(s.last.size(), 200u) << "rather than every row again";
    // Several at once: only the three new rows are drawn.
    for (int i = 0; i < 3; ++i) s.display.scroll_up(1, 24, 0x1F);
    s.render();
    s.check();
    EXPECT_LT(s.last.size(), 3 * 100u);
    // A region that is not the whole screen.
    s.display.scroll_up(5, 10, 0x07);
    s.render();
    s.check();
    EXPECT_EQ(s.terminal.row_text(25), row_text(s.display, 25)) << "the bottom row stays";
}

TEST(TerminalRender, ShorterTerminalShowsTheRowsAroundTheCursor) {
    // An 80x24 terminal for a 25-row screen, and a 10-row one.
    for (int terminal_rows : {24, 10}) {
        SCOPED_TRACE(terminal_rows);
        Rig s(terminal_rows, 80);
        fill_rows(s.display, 1, 25);
        s.display.set_cursor(1, 1);
        s.render();
        s.check();
        EXPECT_EQ(s.renderer.hidden_rows_above(), 0);
        for (int row : {terminal_rows, 25, 14, 3, 1}) {
            s.display.set_cursor(row, 5);
            s.display.show_cursor(CursorShape::underline);
            s.render();
            s.check();
            const int top = s.renderer.hidden_rows_above();
            EXPECT_GE(row, top + 1);
            EXPECT_LE(row, top + terminal_rows);
            EXPECT_EQ(s.terminal.cursor().row, row - top);
            // Scrolling with part of the region out of sight.
            s.display.scroll_up(1, 24, 0x07);
            s.render();
            s.check();
        }
    }
}

TEST(TerminalRender, NarrowAndWideTerminals) {
    // Narrower than the 40-column screen: only the notice, no cursor, and
    // the whole screen once it is wide enough again.
    Rig narrow(25, 30, ColourMode::ansi16, 25, 40);
    fill_rows(narrow.display, 1, 25);
    narrow.display.set_cursor(3, 4);
    narrow.display.show_cursor(CursorShape::underline);
    narrow.render();
    EXPECT_EQ(narrow.terminal.row_text(1), "archours needs a terminal of") << "broken between words";
    EXPECT_EQ(narrow.terminal.row_text(2), "at least 40 columns");
    EXPECT_EQ(narrow.terminal.row_text(3), "");
    EXPECT_FALSE(narrow.terminal.cursor().visible);
    EXPECT_TRUE(narrow.renderer.too_narrow());
    narrow.render();
    EXPECT_EQ(narrow.last, "") << "the notice stands";
    narrow.terminal.resize(25, 40);
    narrow.renderer.resize(25, 40);
    narrow.render();
    narrow.check();
    EXPECT_TRUE(narrow.terminal.cursor().visible);
    // 80x25 on 100x30: drawn from the top-left, the rest left blank.
    Rig wide(30, 100);
    wide.terminal.write("old shell text everywhere\x1b[28;90Hmore");
    fill_rows(wide.display, 1, 25);
    wide.render();
    wide.check();
    EXPECT_EQ(wide.terminal.row_text(28), "");
    EXPECT_EQ(wide.terminal.row_text(1).size(), 80u);
}

TEST(TerminalRender, ResizeDrawsEverythingForTheNewSize) {
    Rig s(25, 80);
    fill_rows(s.display, 1, 25);
    s.render();
    s.terminal.resize(20, 60);
    s.renderer.resize(20, 60);
    s.render();
    s.check();
    s.terminal.resize(30, 90);
    s.renderer.resize(30, 90);
    s.render();
    s.check();
}

TEST(TerminalRender, HandBackLeavesTheShellAPlainPenAndItsCursor) {
    Rig s(25, 80, ColourMode::truecolor);
    s.display.set_cell(4, 1, Cell{'x', 0x9E});
    s.display.set_cursor(4, 2);
    s.display.show_cursor(CursorShape::underline);
    s.render();
    std::string out;
    s.renderer.hand_back(5, 1, 0, out);
    s.terminal.write(out);
    const testing::CursorState c = s.terminal.cursor();
    EXPECT_TRUE(c.visible);
    EXPECT_EQ(c.shape, CursorLook::block) << "the terminal's own (DECSCUSR 0)";
    EXPECT_EQ(c.row, 5);
    EXPECT_EQ(c.column, 1);
    EXPECT_TRUE(s.terminal.pen_foreground().is_default);
    EXPECT_TRUE(s.terminal.pen_background().is_default);
    EXPECT_EQ(s.terminal.row_text(4), "x") << "the content stays";
    // The shape is left alone when the program never changed it.
    Rig plain(25, 80);
    plain.render();
    out.clear();
    plain.renderer.hand_back(1, 1, 0, out);
    EXPECT_EQ(out.find(" q"), std::string::npos) << out;
}

bool has(const std::string& bytes, std::string_view part) { return bytes.find(part) != std::string::npos; }

TEST(TerminalRender, CursorTakesTheColourOfTheTextInItsCell) {
    Rig s(25, 80);
    s.display.set_cell(4, 2, Cell{' ', 0x0E});
    s.display.set_cell(4, 3, Cell{'y', 0x0E});
    s.display.set_cursor(4, 2);
    s.display.show_cursor(CursorShape::underline);
    s.render();
    EXPECT_TRUE(has(s.last, "\x1b]12;rgb:ff/ff/55\a")) << "yellow";
    s.display.set_cursor(4, 3);
    s.render();
    EXPECT_FALSE(has(s.last, "\x1b]12;")) << "the same colour is not sent again";
    s.display.set_cursor(5, 1);
    s.render();
    EXPECT_TRUE(has(s.last, "\x1b]12;rgb:aa/aa/aa\a")) << "light grey";
    EXPECT_TRUE(has(s.renderer.leaving_bytes(5, 1, 0), "\x1b]112\a"));
    std::string out;
    s.renderer.hand_back(5, 1, 0, out);
    EXPECT_TRUE(has(out, "\x1b]112\a")) << "the terminal's own colour again";
    // A terminal that knows no cursor colour is sent none.
    TerminalRenderer console(ColourMode::ansi16, 25, 80, *find_terminal_profile("linux"));
    out.clear();
    console.render(s.display, out);
    console.hand_back(5, 1, 0, out);
    EXPECT_FALSE(has(out, "\x1b]"));
}

TEST(TerminalRender, NoColourLeavesTheTerminalsOwnColours) {
    Rig s(25, 80, ColourMode::none);
    fill_rows(s.display, 1, 25);
    s.display.set_cursor(3, 3);
    s.display.show_cursor(CursorShape::half_block);
    s.render();
    s.check();
    EXPECT_FALSE(has(s.last, "\x1b]12;")) << "no cursor colour either";
    EXPECT_EQ(s.terminal.cursor().shape, CursorLook::block) << "the shapes stay";
    for (std::size_t at = s.last.find("\x1b["); at != std::string::npos; at = s.last.find("\x1b[", at + 1)) {
        const std::size_t end = s.last.find_first_of("@ABCDEFGHIJKLMNOPQRSTUVWXYZ`abcdefghijklmnopqrstuvwxyz{|}~", at + 2);
        if (end != std::string::npos && s.last[end] == 'm') {
            EXPECT_EQ(s.last.substr(at, end - at + 1), "\x1b[0m");
        }
    }
}

TEST(TerminalRender, TheTerminalsOwnShapeIsTheOneItHadAtStart) {
    // DECSCUSR 0 makes xterm's and rxvt-unicode's steady block blink: the
    // own shape is the one the terminal answered, or its family's.
    const struct {
        const char* family;
        int answered;  // -1: no answer
        const char* own;
    } cases[] = {
        {"xterm", 2, "\x1b[2 q"}, {"xterm", -1, "\x1b[0 q"}, {"rxvt", -1, "\x1b[2 q"}, {"rxvt", 1, "\x1b[1 q"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.family) + " " + std::to_string(c.answered));
        Rig s(25, 80, ColourMode::ansi16, 25, 80, *find_terminal_profile(c.family));
        if (c.answered >= 0) s.renderer.set_own_cursor_shape(c.answered);
        s.display.show_cursor(CursorShape::underline);
        s.render();
        s.display.show_cursor(CursorShape::terminal_default);
        s.render();
        EXPECT_TRUE(has(s.last, c.own)) << s.last;
        s.display.show_cursor(CursorShape::underline);
        s.render();
        std::string out;
        s.renderer.hand_back(1, 1, 0, out);
        EXPECT_TRUE(has(out, c.own)) << out;
        EXPECT_TRUE(has(s.renderer.leaving_bytes(1, 1, 0), c.own));
    }
}

TEST(TerminalRender, NoColourWritesItsBlanksAsSpaces) {
    // A log of the terminal reads as the screen: blanks inside a text go
    // out as spaces where a cursor move would be no shorter.
    Rig s(25, 80, ColourMode::none);
    const std::string line = "          8 Hs.    15 Min.    1.999 Sec.";
    for (std::size_t i = 0; i < line.size(); ++i) {
        s.display.set_cell(20, static_cast<int>(i) + 1, Cell{static_cast<std::uint8_t>(line[i]), 0x0E});
    }
    s.render();
    s.check();
    EXPECT_TRUE(has(plain_text(s.last), "8 Hs.    15 Min.    1.999 Sec.")) << s.last;
}

TEST(TerminalRender, KeysInTheProgramsModesUntilEveryWayOut) {
    Rig s(25, 80, ColourMode::ansi16, 25, 80, *find_terminal_profile("st"));
    std::string out;
    s.renderer.take_keys(out);
    EXPECT_EQ(out, "\x1b[?1h\x1b=");
    s.render();
    EXPECT_FALSE(has(s.last, "\x1b[?1h")) << "set once";
    EXPECT_TRUE(has(s.renderer.leaving_bytes(1, 1, 0), "\x1b[?1l\x1b>")) << "a signal's way out";
    // A stop puts them back; the resumption sets them again.
    s.renderer.resumed();
    s.render();
    EXPECT_TRUE(has(s.last, "\x1b[?1h\x1b="));
    out.clear();
    s.renderer.hand_back(1, 1, 0, out);
    EXPECT_TRUE(has(out, "\x1b[?1l\x1b>"));
    // The cursor keys alone, where the keypad keeps its own mode.
    Rig console(25, 80);
    out.clear();
    console.renderer.take_keys(out);
    console.renderer.hand_back(1, 1, 0, out);
    EXPECT_EQ(out.find("\x1b="), std::string::npos) << out;
    EXPECT_EQ(out.find("\x1b>"), std::string::npos) << out;
    EXPECT_TRUE(has(out, "\x1b[?1h") && has(out, "\x1b[?1l")) << out;
    // Never taken, never put back.
    Rig untouched(25, 80);
    untouched.render();
    out.clear();
    untouched.renderer.hand_back(1, 1, 0, out);
    EXPECT_FALSE(has(out + untouched.last, "\x1b[?1"));
}

TEST(TerminalRender, HandBackBelowTheFramesLastText) {
    // The frame's last text stands on display row `text` (0: none); the
    // shell gets the hand-back position unless that is on or above it.
    const struct {
        const char* name;
        int terminal_rows, row, column, text;
        int want_row, want_column;
    } cases[] = {
        {"no text", 25, 10, 12, 0, 10, 12},
        {"on the text's row", 25, 10, 11, 10, 11, 1},
        {"above it", 25, 4, 7, 10, 11, 1},
        {"already below", 25, 12, 5, 10, 12, 5},
        {"text on the last row", 25, 24, 1, 25, 25, 1},
        {"taller terminal", 30, 25, 1, 25, 26, 1},
    };
    for (const auto& c : cases) {
        // The hand-back, and the bytes a signal handler writes.
        for (bool from_signal : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (from_signal ? ", signal" : ""));
            Rig s(c.terminal_rows, 80);
            for (int r = 1; r <= 25; ++r) s.display.set_cell(r, 1, Cell{static_cast<std::uint8_t>('a' + r - 1), 0x07});
            s.render();
            std::string out;
            if (from_signal) {
                out = s.renderer.leaving_bytes(c.row, c.column, c.text);
            } else {
                s.renderer.hand_back(c.row, c.column, c.text, out);
            }
            s.terminal.write(out);
            EXPECT_EQ(s.terminal.cursor().row, c.want_row);
            EXPECT_EQ(s.terminal.cursor().column, c.want_column);
            // Past the terminal's last row the terminal scrolls; nothing else moves.
            const bool scrolled = c.text == c.terminal_rows;
            EXPECT_EQ(s.terminal.row_text(scrolled ? 24 : 25), "y");
            if (scrolled) {
                EXPECT_EQ(s.terminal.row_text(25), "");
            }
        }
    }
}

TEST(TerminalRender, AnyCourseOfChangesEndsAsTheDisplay) {
    // Random edits, scrolls, cursor moves and renders on terminals of a few
    // sizes: after every rendering the terminal shows the display exactly.
    std::mt19937 random(20240601);
    const struct {
        int rows, columns, display_rows, display_columns;
    } sizes[] = {{25, 80, 25, 80}, {24, 80, 25, 80}, {50, 80, 50, 80}, {12, 40, 25, 40}, {30, 100, 43, 80}};
    for (const auto& size : sizes) {
        // Every family's way of drawing, in both colour modes by turns.
        const auto families = terminal_profiles();
        for (std::size_t f = 0; f < families.size(); ++f) {
            const ColourMode mode = f % 2 == 0 ? ColourMode::ansi16 : ColourMode::truecolor;
            const TerminalProfile& family = families[f];
            Rig s(size.rows, size.columns, mode, size.display_rows, size.display_columns, family);
            const int R = size.display_rows, C = size.display_columns;
            for (int step = 0; step < 300; ++step) {
                const int action = static_cast<int>(random() % 10);
                const auto any = [&](int n) { return 1 + static_cast<int>(random() % static_cast<unsigned>(n)); };
                const auto attr = [&] { return static_cast<std::uint8_t>(random() % 4 == 0 ? random() % 256 : 0x07); };
                if (action < 4) {
                    const int r = any(R), c = any(C);
                    for (int k = 0, n = any(12); k < n && c + k <= C; ++k) {
                        s.display.set_cell(r, c + k, Cell{static_cast<std::uint8_t>(random() % 4 == 0 ? ' ' : random() % 256), attr()});
                    }
                } else if (action == 4) {
                    const int top = any(R - 1);
                    s.display.scroll_up(top, top + any(R - top), attr());
                } else if (action == 5) {
                    const int top = any(R);
                    s.display.blank(top, std::min(R, top + any(3)), attr());
                } else if (action == 6) {
                    s.display.set_cursor(any(R), any(C + 1));
                    if (random() % 2) {
                        s.display.show_cursor(random() % 2 ? CursorShape::underline : CursorShape::half_block);
                    } else {
                        s.display.hide_cursor();
                    }
                } else if (action == 7) {
                    for (int k = 0, n = any(30); k < n; ++k) s.display.teletype(static_cast<std::uint8_t>(random() % 3 == 0 ? "\r\n\b"[random() % 3] : static_cast<char>('a' + random() % 26)));
                }
                if (action >= 5 || random() % 3 == 0) {
                    s.render();
                    s.check();
                    if (::testing::Test::HasFailure()) return;
                }
            }
        }
    }
}

}  // namespace
}  // namespace archours
