// The terminal platform on a pseudo-terminal, read back through libvterm:
// which display a process gets, the mode taken from the terminal's size,
// the cells drawn, the cursor while a key is awaited, a resize.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "terminal_probe_run.h"

namespace archours::testing {
namespace {

// Starts a probe program on a pseudo-terminal with a list of steps, such as takeover, text,
// present and handback, and checks what those steps leave behind. PtyOptions set the size,
// environment or redirection where a test needs them, and the results come from the emulated
// screen, the raw output, the probe's log and the terminal settings. Where keys or a resize
// matter, the test first waits for a state on the screen, so that its input meets the probe at the
// right step. Every wait is bounded by this limit.
constexpr int limit = 10000;  // milliseconds for anything to happen

// Reads in binary so that the \r\n a test expects arrives unchanged. A path that cannot be opened
// gives an empty string, not a failure.
std::string file_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Here only a height of exactly 43 or 50 gives a taller mode: 49 rows fall back to 25, and so do
// 60. The width is 80 columns or 40, and 79 is already too narrow for 80.
TEST(TerminalScreen, ModeFromTheTerminalSize) {
    const struct {
        int rows, columns;
        const char* size;  // display columns, rows
    } cases[] = {
        {25, 80, "80 25"}, {24, 80, "80 25"}, {43, 100, "80 43"}, {50, 80, "80 50"},  {30, 80, "80 25"},
        {49, 80, "80 25"}, {25, 79, "40 25"}, {25, 40, "40 25"},  {60, 132, "80 25"},
    };
    for (const auto& c : cases) {
        PtyOptions o;
        o.rows = c.rows;
        o.columns = c.columns;
        ProbeRun probe({"size"}, o);
        ASSERT_TRUE(probe->wait_exit(limit));
        ASSERT_EQ(probe.log().size(), 1u);
        EXPECT_EQ(probe.log()[0].substr(0, 10), std::string("size ") + c.size) << c.rows << "x" << c.columns;
    }
}

TEST(TerminalScreen, StartCursorAskedOfTheTerminal) {
    PtyOptions o;
    // The escape sequence leaves the cursor at row 7, column 12, counted from 1, and both numbers
    // must come back as they are.
    o.terminal_setup = "$ archours\r\n\x1b[7;12H";
    ProbeRun asked({"size"}, o);
    ASSERT_TRUE(asked->wait_exit(limit));
    EXPECT_EQ(asked.log().at(0), "size 80 25 7 12");
    // Below the screen's last row: the last row.
    o.rows = 30;
    // The terminal has 30 rows but the mode has 25, so row 29 comes back as 25 while column 3
    // stays.
    o.terminal_setup = "\x1b[29;3H";
    ProbeRun below({"size"}, o);
    ASSERT_TRUE(below->wait_exit(limit));
    EXPECT_EQ(below.log().at(0), "size 80 25 25 3");
}

// A dumb terminal gets the dialogue as lines (tests/e2e/line_dialogue_test):
// nothing is drawn on it and its settings are never changed.
TEST(TerminalScreen, ADumbTerminalIsLeftAlone) {
    PtyOptions o;
    o.env = {"TERM=dumb"};
    ProbeRun dumb({"takeover", "codes:1", "present", "handback", "exit:0"}, o);
    ASSERT_TRUE(dumb->wait_exit(limit));
    EXPECT_EQ(dumb->exit_code(), 0);
    EXPECT_EQ(dumb->output(), "");
    EXPECT_TRUE(same_settings(dumb->settings(), dumb->initial_settings()));
}

TEST(TerminalScreen, NoColorGivesNoColour) {
    // Set and not empty, as the convention has it; empty is as if unset.
    for (const char* value : {"1", ""}) {
        SCOPED_TRACE(value);
        PtyOptions o;
        // COLORTERM asks for full colour at the same time, so a NO_COLOR of 1 has to win over it.
        o.env = {std::string("NO_COLOR=") + value, "COLORTERM=truecolor"};
        ProbeRun probe({"takeover", "codes:1", "attrs:6", "present", "handback", "exit:0"}, o);
        ASSERT_TRUE(probe->wait_exit(limit));
        // attrs:6 puts 64 attributes on a row from row 6 down, each in the column of its low six
        // bits plus 1: 0x1E is 30, so row 6, column 31.
        const ScreenCell yellow_on_blue = probe->screen().cell(6, 0x1E + 1);
        EXPECT_EQ(probe->screen().cell(1, 2).character, U'\u263A') << "the text stays";
        EXPECT_EQ(yellow_on_blue.foreground.is_default, *value != '\0');
        EXPECT_EQ(yellow_on_blue.background.is_default, *value != '\0');
    }
}

TEST(TerminalScreen, CellsGlyphsAndColoursThroughThePty) {
    for (const char* colorterm : {"", "truecolor"}) {
        SCOPED_TRACE(colorterm);
        PtyOptions o;
        o.env = {std::string("COLORTERM=") + colorterm};
        ProbeRun probe({"takeover", "codes:1", "attrs:6", "present", "handback", "exit:0"}, o);
        ASSERT_TRUE(probe->wait_exit(limit));
        const TerminalEmulator& t = probe->screen();
        // codes:1 lays out the codes in the same way from row 1: code 127 is 64 + 63, so row 2,
        // column 64, and 0xDB is 219, or 192 + 27, so row 4, column 28.
        EXPECT_EQ(t.cell(1, 2).character, U'\u263A');
        EXPECT_EQ(t.cell(1, 14).character, U'\u266A') << "code 13 as its glyph, not a line end";
        EXPECT_EQ(t.cell(2, 64).character, U'\u2302');
        EXPECT_EQ(t.cell(4, 0xDB - 192 + 1).character, U'\u2588');
        EXPECT_EQ(t.cell(4, 64).character, U'\u00A0');
        // Attribute 0x1E (yellow on blue), 0x4F (white on red), 0x8A (blinking light green).
        const ScreenCell yellow_on_blue = t.cell(6, 0x1E + 1), white_on_red = t.cell(7, 0x4F - 64 + 1),
                         blinking = t.cell(8, 0x8A - 128 + 1);
        // Without full colour the cells carry palette numbers, in which the red and blue bits
        // change places against the PC attribute: yellow 14 becomes 11 and blue 1 becomes 4, while
        // light green 10 stays 10.
        if (*colorterm == '\0') {
            EXPECT_EQ(yellow_on_blue.foreground.index, 11);
            EXPECT_EQ(yellow_on_blue.background.index, 4);
            EXPECT_EQ(white_on_red.foreground.index, 15);
            EXPECT_EQ(white_on_red.background.index, 1);
            EXPECT_EQ(blinking.foreground.index, 10);
        } else {
            EXPECT_EQ(yellow_on_blue.foreground, (ScreenColour{false, false, 0, 255, 255, 85}));
            EXPECT_EQ(yellow_on_blue.background, (ScreenColour{false, false, 0, 0, 0, 170}));
            EXPECT_EQ(white_on_red.background, (ScreenColour{false, false, 0, 170, 0, 0}));
        }
        EXPECT_TRUE(blinking.blink);
        EXPECT_FALSE(yellow_on_blue.blink);
        // No second screen: what was drawn is still there after the end.
        EXPECT_EQ(probe->output().find("\x1b[?1049h"), std::string::npos);
        EXPECT_EQ(probe->output().find("\x1b[?47h"), std::string::npos);
    }
}

TEST(TerminalScreen, CursorShownOnlyWhileAKeyIsAwaited) {
    // sleep:300 holds the probe between the last drawing and handback; without it the cursor could
    // be shown again before the test sees it hidden.
    ProbeRun probe({"takeover", "text:2:1:7:" + hex("first"), "cursor:5:10:u", "keys:1", "hide",
                    "text:3:1:7:" + hex("second"), "cursor:6:3:b", "keys:1", "hide", "text:4:1:7:" + hex("third"),
                    "present", "sleep:300", "handback", "exit:0"});
    PtySession& s = probe.session();
    ASSERT_TRUE(s.wait_for_text("first", limit));
    ASSERT_TRUE(s.wait_for([&] { return s.screen().cursor().visible; }, limit));
    EXPECT_EQ(s.screen().cursor().row, 5);
    EXPECT_EQ(s.screen().cursor().column, 10);
    EXPECT_EQ(s.screen().cursor().shape, CursorLook::underline);
    s.send("a");
    // Visibility alone would not do: just after the key is sent the cursor may still stand visible
    // in row 5, so the new row is awaited too.
    ASSERT_TRUE(s.wait_for([&] { return s.screen().cursor().visible && s.screen().cursor().row == 6; }, limit));
    EXPECT_EQ(s.screen().cursor().column, 3);
    EXPECT_EQ(s.screen().cursor().shape, CursorLook::block);
    EXPECT_EQ(s.screen().row_text(3), "second");
    s.send("b");
    ASSERT_TRUE(s.wait_for_text("third", limit));
    EXPECT_FALSE(s.screen().cursor().visible) << "hidden while the program writes";
    ASSERT_TRUE(s.wait_exit(limit));
    EXPECT_TRUE(s.screen().cursor().visible);
}

TEST(TerminalScreen, ResizeDrawsItAllAgain) {
    ProbeRun probe({"takeover", "fill:30", "cursor:1:1:u", "keys:1", "handback", "exit:0"});
    PtySession& s = probe.session();
    ASSERT_TRUE(s.wait_for([&] { return s.screen().cursor().shape == CursorLook::underline; }, limit));
    EXPECT_EQ(s.screen().row_text(25), std::string(80, 'y'));
    // Comes while the probe waits in keys:1, so the redraw has to happen inside that wait, with no
    // further step to cause it.
    s.resize(20, 60);
    // Drawn again for 20 rows of 60: the first rows, cut at 60 columns.
    ASSERT_TRUE(s.wait_for([&] { return s.screen().row_text(20) == std::string(60, 't'); }, limit));
    for (int r = 1; r <= 20; ++r) EXPECT_EQ(s.screen().row_text(r), std::string(60, static_cast<char>('a' + r - 1)));
    EXPECT_TRUE(s.screen().cursor().visible);
    // Growing back must restore the rows and columns that were cut, so the whole picture of 80 by
    // 25 has to outlive the smaller size.
    s.resize(25, 80);
    ASSERT_TRUE(s.wait_for([&] { return s.screen().row_text(25) == std::string(80, 'y'); }, limit));
    s.send("\r");
    ASSERT_TRUE(s.wait_exit(limit));
    EXPECT_EQ(s.exit_code(), 0);
}

TEST(TerminalScreen, OutputToAFileStillShowsTheDisplayOnTheTerminal) {
    PtyOptions o;
    o.stdout_path = temp_path("stdout");
    ProbeRun probe({"takeover", "text:1:1:7:" + hex("on the terminal"), "present", "stdout:" + hex("to the file\r\n"),
                    "handback", "exit:0"},
                   o);
    ASSERT_TRUE(probe->wait_exit(limit));
    EXPECT_EQ(probe->screen().row_text(1), "on the terminal");
    EXPECT_EQ(file_text(o.stdout_path), "to the file\r\n");
    EXPECT_EQ(probe.log(), std::vector<std::string>{"stdout ok"});
    EXPECT_TRUE(same_settings(probe->settings(), probe->initial_settings()));
    ::unlink(o.stdout_path.c_str());
}

TEST(TerminalScreen, InputFromAFileIsReadAsBytes) {
    PtyOptions o;
    o.stdin_path = temp_path("stdin");
    // The temporary stream closes at the end of this statement, so the bytes are in the file
    // before the probe starts.
    std::ofstream(o.stdin_path, std::ios::binary) << "12\r\n\xff";
    ProbeRun probe({"takeover", "stdin", "handback", "exit:0"}, o);
    ASSERT_TRUE(probe->wait_exit(limit));
    EXPECT_EQ(probe.log(), std::vector<std::string>{"stdin 31320D0AFF"});
    ::unlink(o.stdin_path.c_str());
}

TEST(TerminalScreen, NoTerminalAtAllDrawsNothing) {
    PtyOptions o;
    // Redirected output alone still leaves a display, as the test with the output file shows. With
    // the input redirected too, the probe reports 80 by 25 with the cursor at 1, 1, and neither
    // text nor bell sends anything.
    o.stdin_path = "/dev/null";
    o.stdout_path = temp_path("stdout");
    ProbeRun probe({"size", "takeover", "text:1:1:7:" + hex("unseen"), "present", "bell", "handback", "exit:0"}, o);
    ASSERT_TRUE(probe->wait_exit(limit));
    EXPECT_EQ(probe.log(), std::vector<std::string>{"size 80 25 1 1"});
    EXPECT_EQ(probe->output(), "");
    EXPECT_EQ(file_text(o.stdout_path), "");
    ::unlink(o.stdout_path.c_str());
}

TEST(TerminalScreen, BellIsHeard) {
    ProbeRun probe({"takeover", "bell", "bell", "present", "handback", "exit:0"});
    ASSERT_TRUE(probe->wait_exit(limit));
    EXPECT_EQ(probe->screen().bells(), 2);
}

}  // namespace
}  // namespace archours::testing
