/*
 * Checks how a run of the program starts and ends: message texts, error reports, the exit wait and
 * the choice of arithmetic. A test sets up the test platform's streams, keys or environment, calls
 * start(), and triggers an ending inside exit_code_of, which hands back the exit code so that the
 * output can be inspected afterwards. With redirected output the written bytes are compared, on
 * the console the screen's rows and attributes. Settings that start-up depends on must be in place
 * before start(), so tests that change them call it again.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "case_name.h"
#include "console/screen.h"
#include "program_fixture.h"
#include "runtime/arithmetic/real_arithmetic.h"
#include "runtime/frame.h"

namespace archours {
namespace {

using testing::ProgramTest;

TEST(MessageTable, AscendingAndEndedByFFFF) {
    // At least one message and the end mark. The ASSERT also keeps message_table_size - 1 below
    // from wrapping round on an empty table.
    ASSERT_GE(message_table_size, 2u);
    for (std::size_t i = 1; i < message_table_size; ++i) {
        // Strictly less, so a number entered twice fails as well.
        EXPECT_LT(message_table[i - 1].number, message_table[i].number) << i;
    }
    EXPECT_EQ(message_table[message_table_size - 1].number, 0xFFFF);
}

// A number without an entry must still give a text, "Unprintable error". 0x1006 gives the text of
// 6, while 0x1234 finds nothing.
TEST(MessageTable, LookupByNumber) {
    const std::pair<std::uint16_t, std::string_view> cases[] = {
        {6, "Overflow"},
        {0x1006, "Overflow"},
        {5, "Illegal function call"},
        {11, "Division by zero"},
        {13, "Type mismatch"},
        {25, "Device fault"},
        {57, "Device I/O error"},
        {62, "Input past end of file"},
        {72, "Disk-media error"},
        {1, "Unprintable error"},  // no entry
        {0x1234, "Unprintable error"},
        {0x8000, "Redo from start"},
        {0x8007, "Hit any key to return to system"},
        {0x800D, "*Break*"},
        {0x9802, "Out of memory"},
        {0x9A03, "R6003\r\n- integer divide by 0\r\n"},
        {0x9AFF, "\r\nrun-time error "},
    };
    for (auto [number, text] : cases) EXPECT_EQ(message_text(number), text) << std::hex << number;
}

class RedirectedFrameTest : public ProgramTest {
protected:
    void SetUp() override {
        // Both flags are cleared before start(), so that start-up already sees redirected streams.
        platform.stdout_console = false;
        platform.stdin_console = false;
        start();
    }
};

// One number for each form of report: text with module and address, the fallback text running
// straight into "module", and a text alone without any address.
TEST_F(RedirectedFrameTest, ReportTextsByNumberRange) {
    const std::pair<std::uint16_t, std::string> cases[] = {
        {62, "\r\nInput past end of file in module ARCHOURS at address 0001:00C0\r\n"},
        {0x9400, "\r\nUnprintable errormodule ARCHOURS at address 0001:00C0\r\n"},
        {0x9800, "\r\nRequires DOS 2.10 or later\r\n"},
    };
    for (const auto& c : cases) {
        const std::uint16_t number = c.first;
        // The case before has ended the program, so each one begins with a new start.
        start();
        platform.stdout_bytes.clear();
        // The offset that the report prints after the segment, here as 0001:00C0.
        mark_call_site(0x00C0);
        EXPECT_EQ(exit_code_of([&] { raise_error(number); }), exit_error_report);
        EXPECT_EQ(platform.stdout_bytes, c.second) << std::hex << number;
        EXPECT_EQ(platform.pauses, 0);
    }
}

TEST_F(RedirectedFrameTest, LowLevelReportSkipsTheHandBack) {
    EXPECT_EQ(exit_code_of([] { raise_error(0x9802); }), exit_error_report);
    EXPECT_FALSE(platform.handed_back);
    EXPECT_EQ(exit_code_of([] { abort_program(3); }), exit_low_level);
    // The output was not cleared between the two endings, so both reports are here. The second
    // joins the table's texts for 0x9AFF and 0x9A03.
    EXPECT_EQ(platform.stdout_bytes, "\r\nOut of memory\r\n\r\nrun-time error R6003\r\n- integer divide by 0\r\n");
}

// The break text follows "12" on the same line, with no line end, module or address.
TEST_F(RedirectedFrameTest, BreakIsTheLastThingWrittenAndEndsAtOnce) {
    print_text("12");
    EXPECT_EQ(exit_code_of([] { break_program(); }), exit_break);
    EXPECT_EQ(platform.stdout_bytes, "12*Break*");
    EXPECT_EQ(platform.pauses, 0);
}

TEST_F(RedirectedFrameTest, NormalEndWritesNothing) {
    EXPECT_EQ(exit_code_of([] { end_program(); }), exit_normal);
    EXPECT_EQ(platform.stdout_bytes, "");
    EXPECT_TRUE(platform.handed_back);
    EXPECT_EQ(frame.reported_error, 0);
}

TEST_F(RedirectedFrameTest, CatcherTakesTheErrorInsteadOfTheReport) {
    std::uint16_t caught = 0;
    {
        // The inner block ends the catcher's life before the checks below: by then it must be
        // disarmed, and the same error must end the program with a report again.
        ErrorCatcher catcher;
        try {
            raise_error(13);
        } catch (const CaughtError& e) {
            caught = e.number;
        }
    }
    EXPECT_EQ(caught, 13);
    EXPECT_EQ(platform.stdout_bytes, "");
    EXPECT_FALSE(error_catcher_armed());
    EXPECT_EQ(exit_code_of([] { raise_error(13); }), exit_error_report);
}

TEST_F(RedirectedFrameTest, FailedWriteIsDeviceFaultReportedOnStandardError) {
    // Standard output cannot carry a report of its own failure, so the text is expected on
    // standard error.
    platform.stdout_fails = true;
    mark_call_site(0x0020);
    EXPECT_EQ(exit_code_of([] { print_line("hello"); }), exit_error_report);
    EXPECT_EQ(platform.stderr_bytes, "\r\nDevice fault in module ARCHOURS at address 0001:0020\r\n");
}

TEST_F(RedirectedFrameTest, FailedReadIsDeviceIoError) {
    platform.stdin_bytes = "1";
    // The failure shows once the waiting bytes are used up: the first read still gives '1', the
    // second ends the program.
    platform.stdin_fails = true;
    EXPECT_EQ(read_standard_input_byte(), '1');
    mark_call_site(0x00A0);
    EXPECT_EQ(exit_code_of([] { read_standard_input_byte(); }), exit_error_report);
    EXPECT_EQ(platform.stdout_bytes, "\r\nDevice I/O error in module ARCHOURS at address 0001:00A0\r\n");
}

// With no input waiting the read returns the end mark and raises nothing, unlike the failing
// stream above.
TEST_F(RedirectedFrameTest, EndOfInputIsNotAnError) { EXPECT_EQ(read_standard_input_byte(), stdin_end); }

class ConsoleFrameTest : public ProgramTest {
protected:
    void SetUp() override { start(); }
};

TEST_F(ConsoleFrameTest, BreakThenExitWaitOnTheScreen) {
    clear_screen();
    // Nine line ends from row 1 put the text on row 10. The prompt then comes on row 11 and the
    // hand-back on row 12.
    for (int i = 0; i < 9; ++i) print_line("");
    print_text("          degrees.... 12");
    // Keys typed during the pause must be thrown away, or they would end the exit wait at once.
    // The "k" arrives with the discard and is the key that ends it.
    platform.on_pause = [this] { platform.type("typed during the pause"); };
    platform.on_discard = [this] { platform.type("k"); };
    EXPECT_EQ(exit_code_of([] { break_program(); }), exit_break);
    EXPECT_EQ(platform.row(10), "          degrees.... 12*Break*");
    EXPECT_EQ(platform.row(11), "Hit any key to return to system");
    EXPECT_TRUE(platform.keys.empty());  // the one key after the discard was read
    EXPECT_EQ(platform.shown_awaiting, std::vector<bool>{false}) << "no cursor during the exit wait";
    // Back to the start of the following line, cursor shown.
    EXPECT_EQ(platform.hand_back_row, 12);
    EXPECT_EQ(platform.hand_back_column, 1);
    EXPECT_TRUE(platform.display().cursor_visible());
}

TEST_F(ConsoleFrameTest, ReportKeepsTheColoursOfTheCellsItLandsOn) {
    clear_screen();
    set_color(14);
    print_text("abc");
    // A cell in another colour where the report will begin. It must keep 0x1E, and its neighbour
    // 0x07, although colour 14 is set for printing.
    platform.display().set_cell(2, 1, Cell{' ', 0x1E});
    platform.on_discard = [this] { platform.type("k"); };
    EXPECT_EQ(exit_code_of([] { raise_error(6); }), exit_error_report);
    EXPECT_EQ(platform.row(2), "Overflow in module ARCHOURS at address 0001:0000");
    EXPECT_EQ(platform.display().cell(2, 1).attr, 0x1E);
    EXPECT_EQ(platform.display().cell(2, 2).attr, 0x07);
    // The report is followed by two line ends, which leaves row 3 blank above the prompt.
    EXPECT_EQ(platform.row(3), "");
    EXPECT_EQ(platform.row(4), "Hit any key to return to system");
    EXPECT_EQ(platform.stdout_bytes, "");
}

TEST_F(ConsoleFrameTest, ReportBelowTheLastRowScrollsTheWholeScreen) {
    clear_screen();
    // A mark in the top row, which has to disappear if the scroll takes in the whole screen.
    platform.display().set_cell(1, 1, Cell{'T', 0x07});
    screen.row = 24;
    screen.column = 1;
    place_display_cursor();
    platform.on_discard = [this] { platform.type("k"); };
    EXPECT_EQ(exit_code_of([] { raise_error(11); }), exit_error_report);
    // CR LF: the report on row 25; then three more line ends, each scrolling.
    EXPECT_NE(platform.row(1).substr(0, 1), "T");
    // Written on row 25 and moved up three times, the report ends on row 22. The prompt, written
    // two line ends later, moves up once, to row 24.
    EXPECT_EQ(platform.row(22), "Division by zero in module ARCHOURS at address 0001:0000");
    EXPECT_EQ(platform.row(24), "Hit any key to return to system");
    EXPECT_EQ(platform.row(25), "");
    EXPECT_EQ(screen.row, 24);
}

struct No87Case {
    const char* name;
    // A whole environment string, name and value together, as it goes into platform.env.
    const char* entry;
    std::string written;
    // Checked just in builds with x87 support, since otherwise the software form is expected in
    // every case.
    bool software;
};

class No87Test : public ProgramTest, public ::testing::WithParamInterface<No87Case> {};

TEST_P(No87Test, WritesTheValueAndChoosesTheForm) {
    const No87Case& c = GetParam();
    platform.stdout_console = false;
    // The second NO87 shows whether the entry counted. "NO87=xyz" comes first and wins, while
    // "no87=xyz" is passed over and "second" is written.
    platform.env = {"HOME=/x", c.entry, "NO87=second"};
    start();
    EXPECT_EQ(platform.stdout_bytes, c.written);
#ifdef ARCHOURS_HAVE_X87
    EXPECT_EQ(&current_arithmetic() == &software_arithmetic, c.software);
#else
    EXPECT_EQ(&current_arithmetic(), &software_arithmetic);
#endif
}

// An empty or blank value writes nothing, not even a line end, but still selects the software
// form. Leading blanks are dropped and trailing ones stay, so "  a b " is written as "a b ".
INSTANTIATE_TEST_SUITE_P(Values, No87Test,
                         ::testing::Values(No87Case{"a_value", "NO87=xyz", "xyz\r\n", true},
                                           No87Case{"only_blanks", "NO87=   ", "", true},
                                           No87Case{"empty", "NO87=", "", true},
                                           No87Case{"leading_blanks_dropped", "NO87=  a b ", "a b \r\n", true},
                                           No87Case{"lower_case_is_another_name", "no87=xyz", "second\r\n", true},
                                           No87Case{"longer_name_is_another", "NO87X=1", "second\r\n", true}),
                         testing::case_name<No87Case>);

TEST_F(ConsoleFrameTest, No87ValueOnAFailingStreamEndsAsTheStreamsAre) {
    // The report of the failed write comes before anything else of the
    // start-up, and sees the output redirected all the same: no exit wait.
    for (bool input_console : {true, false}) {
        SCOPED_TRACE(input_console);
        platform.stdin_console = input_console;
        platform.stdout_console = false;
        platform.stdout_fails = true;
        platform.env = {"NO87=x"};
        // The test platform is shared by both passes, so what the first one wrote and counted is
        // cleared.
        platform.stderr_bytes.clear();
        platform.pauses = 0;
        // The value is written during start-up, so here start() itself is the call that ends the
        // program.
        EXPECT_EQ(exit_code_of([this] { start(); }), exit_error_report);
        EXPECT_EQ(platform.stderr_bytes, "\r\nDevice fault in module ARCHOURS at address 0001:0000\r\n");
        EXPECT_EQ(platform.pauses, 0);
    }
}

TEST(No87Absent, UsesTheHardwareWhereThereIsOne) {
    TestPlatform p;
    p.stdout_console = false;
    set_platform(&p);
    // Started directly, without the fixture, on a platform of its own. No value is written, and
    // the x87 form is expected wherever the build has it.
    start_program(conversion_program, screen_hooks());
    EXPECT_EQ(p.stdout_bytes, "");
#ifdef ARCHOURS_HAVE_X87
    EXPECT_EQ(&current_arithmetic(), &x87_arithmetic);
#else
    EXPECT_EQ(&current_arithmetic(), &software_arithmetic);
#endif
}

TEST_F(ConsoleFrameTest, ArithmeticFaultsBecomeTheirErrors) {
    platform.stdout_console = false;
    // The fixture has already started with the console, so a second start is needed for the
    // redirected output to count.
    start();
    const Extended zero = load_single(0.0f), one = load_single(1.0f);
    // The square, about 9 x 10^76, fits an Extended but not a single, whose limit is near 3.4 x
    // 10^38. The overflow thus comes from the store and not from the multiplication.
    const Extended huge = load_single(3.0e38f);
    const struct {
        const char* name;
        // Run inside exit_code_of, because each operation is expected to end the program. 0/0 must
        // report Overflow, and only a nonzero number over zero reports Division by zero.
        std::function<void()> op;
        std::string report;
    } cases[] = {
        {"0/0", [&] { divide(zero, zero); }, "Overflow"},
        {"1/0", [&] { divide(one, zero); }, "Division by zero"},
        {"store", [&] { store_single(multiply(huge, huge)); }, "Overflow"},
    };
    for (const auto& c : cases) {
        platform.stdout_bytes.clear();
        EXPECT_EQ(exit_code_of(c.op), exit_error_report) << c.name;
        EXPECT_EQ(platform.stdout_bytes, "\r\n" + c.report + " in module ARCHOURS at address 0001:0000\r\n") << c.name;
    }
}

}  // namespace
}  // namespace archours
