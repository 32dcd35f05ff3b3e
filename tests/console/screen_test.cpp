/*
 * Drives the console output routines and checks where text lands, how the cursor moves and which
 * attributes cells take. The routines share the global screen state, so a test calls them in turn
 * and then compares that state with the platform's display cells or its captured standard output
 * bytes. The first fixture starts the program on a console and the second with standard output
 * redirected. The third leaves start() to each test, because the display's mode, cells and cursor
 * must be prepared beforehand.
 */
#include <gtest/gtest.h>

#include <string>

#include "console/screen.h"
#include "program_fixture.h"

namespace archours {
namespace {

class ScreenTest : public testing::ProgramTest {
protected:
    void SetUp() override { start(); }
    Cell at(int row, int column) { return platform.display().cell(row, column); }
    // Sets the cursor by writing the shared state directly, which also allows column 81, the
    // pending column reached when a row is full but its line end has not yet happened.
    void at_cursor(int row, int column) {
        screen.row = static_cast<std::uint8_t>(row);
        screen.column = static_cast<std::uint8_t>(column);
    }
};

TEST_F(ScreenTest, EmptyTextWritesNothingEvenAtThePendingColumn) {
    clear_screen();
    print_text(std::string(80, 'x'));
    ASSERT_EQ(screen.column, 81);
    print_text("");
    EXPECT_EQ(screen.row, 1);
    EXPECT_EQ(screen.column, 81);
    // Only the line end is left to do here, and it takes the cursor from column 81 to the next row
    // once, not twice.
    print_line("");
    EXPECT_EQ(screen.row, 2);
    EXPECT_EQ(screen.column, 1);
}

TEST_F(ScreenTest, LineEndAtThePendingColumnAddsNoBlankRow) {
    clear_screen();
    print_line(std::string(80, 'a'));
    print_text("b");
    EXPECT_EQ(platform.row(1), std::string(80, 'a'));
    EXPECT_EQ(platform.row(2), "b");
}

TEST_F(ScreenTest, LineFitRuleAtTheRightEdge) {
    struct Case {
        int column;
        std::size_t length;
        int row_after;    // row the item starts on
        int start_column;
    };
    // An item fits when column + length - 1 is at most 80: 71 + 10 - 1 = 80 stays, 71 + 11 - 1 =
    // 81 moves on. Column 1 is exempt, since a line end there would only leave an empty row before
    // text that has to wrap anyway.
    const Case cases[] = {
        {71, 10, 1, 71},   // ends in column 80: fits
        {71, 11, 2, 1},    // one more: next row
        {81, 1, 2, 1},     // pending column: anything goes to the next row
        {1, 100, 1, 1},    // too long at column 1: no line end, it wraps
        {5, 256, 2, 1},    // 256 or more never fits
    };
    for (const Case& c : cases) {
        clear_screen();
        at_cursor(1, c.column);
        const std::string item(c.length, 'z');
        // Only the length is passed, so the cursor afterwards is where the item would start, not
        // where it would end.
        place_item(static_cast<std::uint16_t>(item.size()));
        EXPECT_EQ(screen.row, c.row_after) << "column " << c.column << " length " << c.length;
        EXPECT_EQ(screen.column, c.start_column) << "column " << c.column << " length " << c.length;
    }
}

TEST_F(ScreenTest, LongItemAtColumnOneWrapsOntoFollowingRows) {
    clear_screen();
    print_text(std::string(100, 'w'));
    EXPECT_EQ(platform.row(1), std::string(80, 'w'));
    EXPECT_EQ(platform.row(2), std::string(20, 'w'));
    EXPECT_EQ(screen.row, 2);
    EXPECT_EQ(screen.column, 21);
}

TEST_F(ScreenTest, LineEndOnTheLastViewportRowScrollsTheViewportOnly) {
    clear_screen();
    platform.display().set_cell(25, 1, Cell{'B', 0x1F});
    // The 24th line end happens on row 24, the last viewport row, and scrolls once: "row 1" drops
    // off, "row 24" moves up to row 23 and row 24 comes in blank. The marker on row 25 lies
    // outside the viewport.
    for (int r = 1; r <= 24; ++r) print_line("row " + std::to_string(r));
    set_color(14);
    EXPECT_EQ(screen.row, 24);
    EXPECT_EQ(platform.row(1), "row 2");
    EXPECT_EQ(platform.row(23), "row 24");
    EXPECT_EQ(platform.row(24), "");
    EXPECT_EQ(at(24, 1).attr, 0x07);  // scrolled in before the colour changed
    print_line("x");
    // Column 40 was never written as text, so its attribute can only come from the scroll's fill.
    EXPECT_EQ(at(24, 40).attr, 0x0E);  // the new row takes the current fill
    EXPECT_EQ(at(25, 1), (Cell{'B', 0x1F}));
}

TEST_F(ScreenTest, ClearScreenBlanksEveryRowInTheFillAttribute) {
    print_text("junk");
    set_color(9);
    clear_screen();
    for (int r = 1; r <= 25; ++r) {
        // An assertion rather than an expectation, so a wrong fill stops at the first bad cell
        // instead of reporting up to 2000.
        for (int c = 1; c <= 80; ++c) ASSERT_EQ(at(r, c), (Cell{' ', 0x09})) << r << "," << c;
    }
    EXPECT_EQ(screen.row, 1);
    EXPECT_EQ(screen.column, 1);
}

TEST_F(ScreenTest, ColourAppliesToLaterCharactersOnly) {
    clear_screen();
    print_text("a");
    set_color(14);
    print_text("b");
    EXPECT_EQ(at(1, 1).attr, 0x07);
    EXPECT_EQ(at(1, 2).attr, 0x0E);
}

TEST_F(ScreenTest, ColourNumbersAndTheirAttributes) {
    // Colours 0 to 15 are the attribute itself; from 16 on the top bit is set and the low four
    // bits start again, so 31 gives 0x80 + 15 = 0x8F.
    const std::pair<int, std::uint8_t> cases[] = {{0, 0x00}, {7, 0x07}, {15, 0x0F}, {16, 0x80}, {31, 0x8F}};
    for (auto [colour, attr] : cases) {
        set_color(colour);
        EXPECT_EQ(screen.text_attr, attr) << colour;
        EXPECT_EQ(screen.fill_attr, attr) << colour;
    }
}

TEST_F(ScreenTest, BadColourIsIllegalFunctionCallAndChangesNothing) {
    for (int colour : {32, -1, 255}) {
        start();
        platform.stdout_bytes.clear();
        platform.stdout_console = false;  // the report as bytes
        // Set by hand because start() has already run by this point.
        screen.redirected = true;
        frame.input_redirected = true;
        set_color(14);
        EXPECT_EQ(exit_code_of([&] { set_color(colour); }), 1) << colour;
        // Colour 14 must survive, so the range has to be checked before anything is stored.
        EXPECT_EQ(screen.foreground, 14);
        EXPECT_EQ(screen.text_attr, 0x0E);
        EXPECT_EQ(platform.stdout_bytes, "\r\nIllegal function call in module ARCHOURS at address 0001:0000\r\n");
    }
}

TEST_F(ScreenTest, CarriageReturnAndLineFeedEachEndTheLine) {
    clear_screen();
    write_text("a\r\nb");
    EXPECT_EQ(platform.row(1), "a");
    EXPECT_EQ(platform.row(2), "");
    EXPECT_EQ(platform.row(3), "b");
}

TEST_F(ScreenTest, EchoModeShowsControlCodesAndPairsOf255) {
    clear_screen();
    begin_echo(EchoTarget::display);
    // Five codes fill four cells: the two 255s make one character, and code 10 is shown instead of
    // ending the line. The cursor therefore stops at column 5.
    for (std::uint8_t code : {std::uint8_t{1}, std::uint8_t{10}, std::uint8_t{255}, std::uint8_t{255}, std::uint8_t{'x'}}) put_char(code);
    end_echo();
    EXPECT_EQ(at(1, 1).code, 1);
    EXPECT_EQ(at(1, 2).code, 10);
    EXPECT_EQ(at(1, 3).code, 255);
    EXPECT_EQ(at(1, 4).code, 'x');
    EXPECT_EQ(screen.column, 5);
}

TEST_F(ScreenTest, StepBackCrossesRowsAndLeavesThePendingColumn) {
    at_cursor(3, 81);
    step_back();
    EXPECT_EQ(screen.column, 80);
    at_cursor(3, 1);
    step_back();
    EXPECT_EQ(screen.row, 2);
    EXPECT_EQ(screen.column, 80);
}

TEST_F(ScreenTest, FrameLineEndsMoveTheCursorWithoutScrolling) {
    // The row after is the smaller of row + 1 and 24, so row 25, below the viewport, is brought
    // back up to 24.
    const struct {
        int row, row_after;
    } cases[] = {{5, 6}, {24, 24}, {25, 24}};
    for (auto c : cases) {
        at_cursor(c.row, 30);
        follow_frame_line_end();
        EXPECT_EQ(screen.row, c.row_after);
        EXPECT_EQ(screen.column, 1);
    }
}

class RedirectedScreenTest : public testing::ProgramTest {
protected:
    void SetUp() override {
        // Must come before start(), so that the program begins with its output already away from
        // the console.
        platform.stdout_console = false;
        start();
    }
};

TEST_F(RedirectedScreenTest, TextGoesToStandardOutputWithCrLfLineEnds) {
    clear_screen();
    set_color(14);
    print_line("title");
    print_line("");
    print_text("ab");
    EXPECT_EQ(platform.stdout_bytes, "title\r\n\r\nab");
    // The stream column is the one the next character takes, counted from 1 after the last line
    // end: two characters give 3.
    EXPECT_EQ(screen.out_column, 3);
    EXPECT_EQ(platform.row(1), "");  // the display is not written
}

TEST_F(RedirectedScreenTest, LineFitUsesTheColumnCountedOnTheStream) {
    print_text(std::string(75, 'a'));
    print_text("123456");  // 75 + 6 > 80: a line end first
    EXPECT_EQ(platform.stdout_bytes, std::string(75, 'a') + "\r\n123456");
    // No wrap on the stream: a long text stays on one line.
    platform.stdout_bytes.clear();
    // Ends the "123456" line first, so that the long text starts at column 1, where no line end is
    // put before it.
    print_line("");
    print_text(std::string(90, 'b'));
    EXPECT_EQ(platform.stdout_bytes, "\r\n" + std::string(90, 'b'));
    EXPECT_EQ(screen.out_column, 91);
}

TEST_F(RedirectedScreenTest, ClearScreenWritesNothingAndKeepsTheColumn) {
    print_text("abc");
    clear_screen();
    EXPECT_EQ(platform.stdout_bytes, "abc");
    EXPECT_EQ(screen.out_column, 4);
}

struct StartCase {
    int columns, rows;
    int cursor_row;
    int width, height;
    bool mode_change;
};

// There is no SetUp here, so each test calls start() itself. Tests declared with TEST_F have no
// parameter and must not call GetParam().
class ScreenStartTest : public testing::ProgramTest, public ::testing::WithParamInterface<StartCase> {};

TEST_P(ScreenStartTest, TakesTheDisplayAsFound) {
    const StartCase c = GetParam();
    platform.display().set_mode(c.columns, c.rows);
    platform.display().set_cell(1, 1, Cell{'K', 0x1E});
    // Away from the top row, so that without a mode change the "x" cannot overwrite the 'K' in the
    // first cell.
    platform.display().set_cursor(c.cursor_row, 3);
    start();
    EXPECT_EQ(screen.width, c.width);
    EXPECT_EQ(screen.height, c.height);
    EXPECT_EQ(screen.view_bottom, c.height - 1);
    EXPECT_EQ(screen.text_attr, 0x07);
    print_text("x");
    if (c.mode_change) {
        EXPECT_EQ(platform.display().columns(), c.width);
        EXPECT_EQ(platform.display().rows(), c.height);
        // After a mode change output begins at the top left, and the 'K' is gone.
        EXPECT_EQ(platform.row(1), "x");
    } else {
        EXPECT_EQ(platform.display().cell(1, 1).code, 'K');  // not cleared
    }
}

// Named by the display's size, and the size set where it is another.
std::string start_case_name(const ::testing::TestParamInfo<StartCase>& info) {
    const StartCase& c = info.param;
    std::string name = std::to_string(c.columns) + "x" + std::to_string(c.rows);
    if (c.mode_change) name += "_set_to_" + std::to_string(c.width) + "x" + std::to_string(c.height);
    return name;
}

// 80x30 and 60x25 are replaced by 80x25; the other four sizes are kept as found.
INSTANTIATE_TEST_SUITE_P(Modes, ScreenStartTest,
                         ::testing::Values(StartCase{80, 25, 5, 80, 25, false}, StartCase{40, 25, 5, 40, 25, false},
                                           StartCase{80, 43, 5, 80, 43, false}, StartCase{80, 50, 5, 80, 50, false},
                                           StartCase{80, 30, 5, 80, 25, true}, StartCase{60, 25, 5, 80, 25, true}),
                         start_case_name);

TEST_F(ScreenStartTest, StartedOnTheBottomRowTheFirstOutputIsOneRowUp) {
    platform.display().set_cell(25, 1, Cell{'Z', 0x07});
    platform.display().set_cell(2, 1, Cell{'Y', 0x07});
    platform.display().set_cursor(25, 1);
    start();
    print_text("first");
    EXPECT_EQ(platform.row(24), "first");
    EXPECT_EQ(platform.row(1), "Y");  // the viewport scrolled once
    EXPECT_EQ(platform.row(25), "Z");
    // Clearing covers the bottom row too, which scrolling leaves alone.
    clear_screen();
    EXPECT_EQ(platform.row(25), "");
}

TEST_F(ScreenStartTest, OnFortyColumnsLongTitlesWrap) {
    platform.display().set_mode(40, 25);
    start();
    clear_screen();
    // The title has 45 characters, so the last five, "OURS" and a blank, go to row 2.
    print_line("          LONGITUDE CONVERSION DEGREES/HOURS ");
    EXPECT_EQ(platform.row(1), "          LONGITUDE CONVERSION DEGREES/H");
    EXPECT_EQ(platform.row(2), "OURS");
}

}  // namespace
}  // namespace archours
