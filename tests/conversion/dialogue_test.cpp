// The whole dialogue on the test double: the screen it leaves, row by row
// with its colours, and where the cursor stands while a line is typed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/screen.h"
#include "program_fixture.h"

namespace archours {
namespace {

// Every cell of a row: its text, then the colours of all its cells, blanks
// included: `written` cells from column 1 in `attr` (the text's own length
// unless given: a text's trailing blank is written too), the rest in `fill`,
// the colour in which the row was cleared or scrolled in.
struct Row {
    int number;
    std::string text;  // without trailing blanks
    std::uint8_t attr = 0x07;
    int written = -1;
    std::uint8_t fill = 0x07;
};

class DialogueTest : public testing::ProgramTest {
protected:
    int run(std::string_view keys) {
        platform.type(keys);
        platform.on_discard = [this] { platform.type(" "); };  // the key of the exit wait
        return run_program();
    }

    int run_program() {
        set_platform(&platform);
        return exit_code_of([] {
            start_program(conversion_program, screen_hooks());
            run_conversion_dialogue();
        });
    }

    void expect_rows(const std::vector<Row>& rows) {
        for (const Row& r : rows) {
            EXPECT_EQ(platform.row(r.number), r.text) << "row " << r.number;
            const int written = r.written < 0 ? static_cast<int>(r.text.size()) : r.written;
            std::string want, got;
            for (int c = 1; c <= platform.display().columns(); ++c) {
                want += attr_digit(c <= written ? r.attr : r.fill);
                got += attr_digit(platform.display().cell(r.number, c).attr);
            }
            EXPECT_EQ(got, want) << "colours of row " << r.number;
        }
    }

    // A foreground on black as its hex digit; anything else shows as '*'.
    static char attr_digit(std::uint8_t attr) { return attr < 16 ? "0123456789ABCDEF"[attr] : '*'; }
};

const std::vector<Row> normal_run = {
    {1, ""},
    {4, ""},
    {5, "          LONGITUDE CONVERSION DEGREES/HOURS", 0x0E, 45},  // its trailing blank too
    {6, ""},
    {7, ""},
    {8, "          DEGREES, MINUTES and SECONDS OF ARC", 0x07},
    {9, ""},
    {10, "          degrees.... 123", 0x0E},
    {11, "          minutes.... 45", 0x0E},
    {12, "          seconds ... 30", 0x0E},
    {13, ""},
    {14, ""},
    {15, "          HOURS, MINUTES and SECONDS OF TIME", 0x07},
    {16, ""},
    {17, "          8 Hs.    15 Min.    1.999 Sec.", 0x0E},
    {18, ""},
    {19, ""},
    {20, "                          press ENTER to finish", 0x07},
    {21, ""},
};

TEST_F(DialogueTest, NormalRunScreen) {
    EXPECT_EQ(run("123\r45\r30\r\r"), 0);
    expect_rows(normal_run);
    // The typed text takes the colour of its question.
    EXPECT_EQ(platform.display().cell(10, 23).attr, 0x0E);
    EXPECT_EQ(platform.display().cell(10, 23).code, '1');
    EXPECT_EQ(platform.stdout_bytes, "");
    // The cursor stands behind each prompt when typing starts.
    const auto& at = platform.cursor_awaiting;
    ASSERT_EQ(at.size(), 11u);  // one wait per key
    EXPECT_EQ(at[0], (TestPlatform::Position{10, 23}));
    EXPECT_EQ(at[4], (TestPlatform::Position{11, 23}));
    EXPECT_EQ(at[10], (TestPlatform::Position{20, 48}));
    // Handed back below the closing prompt, the cursor shown.
    EXPECT_EQ(platform.hand_back_row, 21);
    EXPECT_EQ(platform.hand_back_column, 1);
    EXPECT_TRUE(platform.display().cursor_visible());
}

TEST_F(DialogueTest, RefusedLinePushesTheRowsBelowDownByThree) {
    EXPECT_EQ(run("abc\r123\r45\r30\r\r"), 0);
    expect_rows({{10, "          degrees.... abc", 0x0E},
                 {11, ""},
                 {12, "Redo from start", 0x0E},
                 {13, "          degrees.... 123", 0x0E},
                 {20, "          8 Hs.    15 Min.    1.999 Sec.", 0x0E},
                 {23, "                          press ENTER to finish", 0x07}});
}

TEST_F(DialogueTest, OverflowPushesByFour) {
    EXPECT_EQ(run("1E39\r123\r45\r30\r\r"), 0);
    // The closing prompt lands on row 24, the last of the viewport, and the
    // line end after it scrolls everything up one row.
    expect_rows({{9, "          degrees.... 1E39", 0x0E},
                 {10, ""},
                 {11, "Overflow", 0x0E},
                 {12, "Redo from start", 0x0E},
                 {13, "          degrees.... 123", 0x0E},
                 {23, "                          press ENTER to finish", 0x07},
                 {24, ""}});
}

TEST_F(DialogueTest, ViewportScrollsWhenRefusedLinesFillIt) {
    // Three refusals push the closing prompt to row 29: five rows scroll off.
    EXPECT_EQ(run("a\rb\rc\r123\r45\r30\r\r"), 0);
    expect_rows({{1, ""},
                 {2, "          DEGREES, MINUTES and SECONDS OF ARC", 0x07},
                 {4, "          degrees.... a", 0x0E},
                 // Scrolled in by the line end after the colour became yellow.
                 {20, "          8 Hs.    15 Min.    1.999 Sec.", 0x0E, -1, 0x0E},
                 {21, ""},
                 {23, "                          press ENTER to finish", 0x07},
                 {24, ""},
                 {25, ""}});
    EXPECT_EQ(screen.row, 24);
}

TEST_F(DialogueTest, BreakAfterTypingAtTheDegreesPrompt) {
    platform.type("12");
    platform.press(3, 0x2E);  // Ctrl-C
    platform.on_discard = [this] {
        if (platform.discards == 2) platform.type("x");  // the exit wait's key
    };
    EXPECT_EQ(run_program(), 130);
    // The frame's texts keep the colours of the cells they land on.
    expect_rows(
        {{10, "          degrees.... 12*Break*", 0x0E, 24}, {11, "Hit any key to return to system", 0x07}, {12, ""}});
    EXPECT_EQ(platform.hand_back_row, 12);
    EXPECT_EQ(platform.hand_back_column, 1);
}

TEST_F(DialogueTest, FortyColumnsWrapTheLongTexts) {
    platform.display().set_mode(40, 25);
    EXPECT_EQ(run("123\r45\r30\r\r"), 0);
    // Each 45-character text leaves 5 characters for the next row, and the
    // closing prompt's line end on row 24 scrolls the viewport once.
    expect_rows({{4, "          LONGITUDE CONVERSION DEGREES/H", 0x0E},
                 {5, "OURS", 0x0E, 5},
                 {8, "          DEGREES, MINUTES and SECONDS O", 0x07},
                 {9, "F ARC", 0x07},
                 {11, "          degrees.... 123", 0x0E},
                 {16, "          HOURS, MINUTES and SECONDS OF", 0x07},
                 {17, "TIME", 0x07},
                 {19, "          8 Hs.    15 Min.    1.999 Sec.", 0x0E},  // exactly 40
                 {22, "                          press ENTER to", 0x07},
                 {23, " finish", 0x07},
                 {24, ""}});
}

}  // namespace
}  // namespace archours
