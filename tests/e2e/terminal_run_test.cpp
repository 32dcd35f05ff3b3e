// The built program on a pseudo-terminal, read back through a terminal
// emulator: the screens a user sees, row by row with their colours.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

#include "pty_session.h"

namespace archours::testing {
namespace {

// Plays whole sessions against the program and compares what is left on the screen, how the
// process ended and, in most tests, whether the terminal settings came back. A test waits for the
// cursor or a text to reach its place before it types, since that shows the output so far has been
// drawn. Rows are then checked through expect_rows, and the exit code or signal is read only after
// wait_exit has succeeded.
constexpr int limit = 10000;
constexpr int yellow = 11;  // PC colour 14 as the terminal's bright yellow
constexpr int white = 7;

std::vector<std::string> program() { return {std::getenv("ARCHOURS_BINARY")}; }

// Rows count from 1, as the cursor's do. For an empty text the colour is not looked at, so the 0
// given there is a filler.
struct Row {
    int number;
    std::string text;
    int colour;  // of the row's first non-blank character
};

// Texts are written without trailing blanks: a waiting prompt is expected as "degrees...."
// although its cursor stands one blank further on. A wrong row does not stop the loop, so one run
// reports all the rows that differ.
void expect_rows(const PtySession& s, const std::vector<Row>& rows) {
    for (const Row& r : rows) {
        const std::string text = s.screen().row_text(r.number);
        EXPECT_EQ(text, r.text) << "row " << r.number << "\n" << s.screen().screen_text();
        const auto first = text.find_first_not_of(' ');
        if (first == std::string::npos) continue;
        // find_first_not_of counts from 0 and the screen's columns from 1: text after ten blanks
        // is found at 10 and its cell is column 11.
        const ScreenCell cell = s.screen().cell(r.number, static_cast<int>(first) + 1);
        EXPECT_EQ(cell.foreground.index, r.colour) << "row " << r.number;
        EXPECT_EQ(cell.background.index, 0) << "row " << r.number;
    }
}

TEST(TerminalRun, NormalRunScreen) {
    PtySession s(program());
    // Ten blanks, the 11 characters of "degrees...." and one blank put the first typed character
    // in column 23.
    ASSERT_TRUE(s.wait_for_cursor_at(10, 23, limit)) << s.screen().screen_text();
    s.send("123\r");
    ASSERT_TRUE(s.wait_for_cursor_at(11, 23, limit));
    s.send("45\r");
    ASSERT_TRUE(s.wait_for_cursor_at(12, 23, limit));
    s.send("30\r");
    ASSERT_TRUE(s.wait_for_cursor_at(20, 48, limit)) << s.screen().screen_text();
    // 123 degrees make 492 minutes of time, 45 minutes of arc 3 more and 30 seconds of arc 2
    // seconds: 8 h 15 min 2 s exactly. The 1.999 is what the program shows for it, and the test
    // holds it to that.
    expect_rows(s, {{1, "", 0},
                    {2, "", 0},
                    {3, "", 0},
                    {4, "", 0},
                    {5, "          LONGITUDE CONVERSION DEGREES/HOURS", yellow},
                    {6, "", 0},
                    {7, "", 0},
                    {8, "          DEGREES, MINUTES and SECONDS OF ARC", white},
                    {9, "", 0},
                    {10, "          degrees.... 123", yellow},
                    {11, "          minutes.... 45", yellow},
                    {12, "          seconds ... 30", yellow},
                    {13, "", 0},
                    {14, "", 0},
                    {15, "          HOURS, MINUTES and SECONDS OF TIME", white},
                    {16, "", 0},
                    {17, "          8 Hs.    15 Min.    1.999 Sec.", yellow},
                    {18, "", 0},
                    {19, "", 0},
                    {20, "                          press ENTER to finish", white}});
    EXPECT_EQ(s.screen().cell(10, 23).foreground.index, yellow) << "typed text in the question's colour";
    s.send("\r");
    ASSERT_TRUE(s.wait_exit(limit));
    EXPECT_EQ(s.exit_code(), 0);
    EXPECT_EQ(s.screen().cursor().row, 21);
    EXPECT_TRUE(same_settings(s.settings(), s.initial_settings()));
}

TEST(TerminalRun, RefusedLinesPushTheRowsDownAndScrollTheViewport) {
    PtySession s(program());
    ASSERT_TRUE(s.wait_for_cursor_at(10, 23, limit));
    s.send("abc\r");
    // A refusal moves the question three rows down, from 10 to 13: an empty row, the message, then
    // the prompt again.
    ASSERT_TRUE(s.wait_for_cursor_at(13, 23, limit)) << s.screen().screen_text();
    expect_rows(s, {{10, "          degrees.... abc", yellow},
                    {11, "", 0},
                    {12, "Redo from start", yellow},
                    {13, "          degrees....", yellow}});
    // Two more refusals and the whole script: the closing prompt would land
    // on row 29, so the viewport scrolls; its line end scrolls once more.
    s.send("b\rc\r123\r45\r30\r");
    ASSERT_TRUE(s.wait_for_cursor_at(24, 48, limit)) << s.screen().screen_text();
    s.send("\r");
    ASSERT_TRUE(s.wait_exit(limit));
    EXPECT_EQ(s.exit_code(), 0);
    // Three refusals add nine rows and the viewport has scrolled six times, so the first question,
    // once on row 10, is now on row 4, and the result is on 17 + 9 - 6 = 20.
    expect_rows(s, {{1, "", 0},
                    {2, "          DEGREES, MINUTES and SECONDS OF ARC", white},
                    {4, "          degrees.... abc", yellow},
                    {20, "          8 Hs.    15 Min.    1.999 Sec.", yellow},
                    {23, "                          press ENTER to finish", white},
                    {24, "", 0}});
    EXPECT_EQ(s.screen().cursor().row, 24);
}

TEST(TerminalRun, BreakAfterTwelveAtTheDegreesPrompt) {
    PtySession s(program());
    ASSERT_TRUE(s.wait_for_cursor_at(10, 23, limit));
    s.send("12");
    // The echo of both digits must be on the screen before the break, which is to print its mark
    // right behind them.
    ASSERT_TRUE(s.wait_for_cursor_at(10, 25, limit));
    s.send("\x03");
    ASSERT_TRUE(s.wait_for_text("Hit any key to return to system", limit));
    expect_rows(s, {{10, "          degrees.... 12*Break*", yellow}, {11, "Hit any key to return to system", white}});
    s.pump(300);  // past the pause, whose keys are discarded
    EXPECT_FALSE(s.screen().cursor().visible) << "the cursor shows only while a line is typed";
    s.send(" ");
    ASSERT_TRUE(s.wait_exit(limit));
    EXPECT_EQ(s.exit_code(), 130);
    EXPECT_EQ(s.screen().cursor().row, 12);
    EXPECT_EQ(s.screen().cursor().column, 1);
    EXPECT_TRUE(same_settings(s.settings(), s.initial_settings()));
}

TEST(TerminalRun, SignalDuringTheExitWaitLeavesItsLineAlone) {
    PtySession s(program());
    ASSERT_TRUE(s.wait_for_cursor_at(10, 23, limit));
    s.send("12\x03");
    ASSERT_TRUE(s.wait_for_text("Hit any key to return to system", limit));
    s.pump(300);
    s.signal(SIGTERM);
    ASSERT_TRUE(s.wait_exit(limit));
    EXPECT_EQ(s.end_signal(), SIGTERM);
    // The shell goes on below the exit wait's line, not at its end.
    EXPECT_EQ(s.screen().cursor().row, 12);
    EXPECT_EQ(s.screen().cursor().column, 1);
    EXPECT_TRUE(same_settings(s.settings(), s.initial_settings()));
}

TEST(TerminalRun, FortyColumnTerminal) {
    PtyOptions o;
    o.columns = 40;
    PtySession s(program(), o);
    // The title and the first heading, 44 and 45 characters long, each wrap onto a second row at
    // 40 columns, which takes the first question from row 10 to row 12.
    ASSERT_TRUE(s.wait_for_cursor_at(12, 23, limit)) << s.screen().screen_text();
    s.send("123\r45\r30\r");
    ASSERT_TRUE(s.wait_for_text("press ENTER to", limit));
    // The text found above fills row 23 to its last column and can be there before " finish" is
    // drawn. A visible cursor on row 24 shows that the prompt is complete and its input has begun.
    ASSERT_TRUE(s.wait_for([&] { return s.screen().cursor().visible && s.screen().cursor().row == 24; }, limit))
        << s.screen().screen_text();
    expect_rows(s, {{5, "          LONGITUDE CONVERSION DEGREES/H", yellow},
                    {6, "OURS", yellow},
                    {9, "          DEGREES, MINUTES and SECONDS O", white},
                    {10, "F ARC", white},
                    {12, "          degrees.... 123", yellow},
                    {17, "          HOURS, MINUTES and SECONDS OF", white},
                    {18, "TIME", white},
                    {20, "          8 Hs.    15 Min.    1.999 Sec.", yellow},
                    {23, "                          press ENTER to", white},
                    {24, " finish", white}});
    s.send("\r");
    ASSERT_TRUE(s.wait_exit(limit));
    EXPECT_EQ(s.exit_code(), 0);
}

}  // namespace
}  // namespace archours::testing
