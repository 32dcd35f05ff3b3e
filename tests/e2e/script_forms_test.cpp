// The forms for scripts, run as built: three values as arguments, and
// --batch on standard input. What each writes on which stream, with which
// exit code; that nothing but the result reaches standard output; that
// --batch gives each result as soon as its line has come; and that neither
// touches the terminal. same_results_test holds their results against the
// dialogue's.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "case_name.h"
#include "pty_session.h"
#include "run_program.h"

namespace archours::testing {
namespace {

using namespace std::string_literals;

// One run of the program: what it is given, and the exact bytes and exit code expected back. Cases
// are written as positional initialisers, so the order of the fields here is the order in each
// table below, and swapping out and err would compile and silently turn the expectations round.
struct FormCase {
    // Becomes part of the test's name through case_name, and googletest takes only letters, digits
    // and underscores there, with no duplicate inside one instantiation.
    const char* name;
    // The arguments after the program's own name; the terminal tests below, by contrast, must put
    // the binary first.
    std::vector<std::string> args;
    std::string input;
    std::string out;
    std::string err;
    // In these tables 0 means every value was converted, 1 that --batch refused at least one line
    // though it went on with the rest, and 2 that the command line itself was refused and no
    // result written.
    int exit_code;
    // NAME=value entries. It stands last and has a default so that a case which needs no
    // environment can leave it out.
    std::vector<std::string> env = {};
};

// Googletest finds this by argument-dependent lookup, so it has to stay in the namespace of
// FormCase; without it a failing case would be printed as a dump of its bytes.
void PrintTo(const FormCase& c, std::ostream* os) { *os << c.name; }

class FormTest : public ::testing::TestWithParam<FormCase> {};

// Shared by both parameterised suites. The comparison is of whole streams, so a stray blank, a
// prompt or a message on the wrong stream fails the case.
void expect_run(const FormCase& c) {
    RunOptions o;
    o.args = c.args;
    o.input = c.input;
    o.env = c.env;
    // Ends a run that waits for input it should not need, for instance if three arguments led into
    // the dialogue.
    o.timeout_ms = 5000;
    const RunResult run = run_program(o);
    // Checked first and fatally: a run cut short has partial streams, and comparing them would
    // only bury the cause. ASSERT leaves this function alone, which is enough because the callers
    // do nothing after it.
    ASSERT_FALSE(run.timed_out);
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(run.exit_code, c.exit_code);
}

TEST_P(FormTest, StreamsAndExitCode) { expect_run(GetParam()); }

// 123 degrees are 492 minutes of time, 45 arc minutes are 3 more and 30 arc seconds are 2 seconds,
// so exact arithmetic gives 8 h 15 min 2 s. The program prints 1.999, and the tests hold it to
// that text, not to the rounded value.
const std::string typical = "8 Hs.    15 Min.    1.999 Sec.\n";
// -37.5 / 15 is -2.5 hours. The hours are taken downwards to -3 and the remaining half hour is
// counted forwards as 30 minutes, so only the hours carry the sign.
const std::string west = "-3 Hs.    30 Min.    0 Sec.\n";
// What the dialogue would read if it ran: the argument form leaves it unread.
const std::string dialogue_input = "1\n2\n3\n\n";

std::string refusal(const std::string& message) { return "archours: " + message + "\n"; }

// An argument is one value whatever blanks it holds: " 1 2 3 " is 123, while the same text is
// three values in a --batch line. Likewise a comma or a tab separates there but makes the argument
// not a number here. &H7B is 7 * 16 + 11 = 123 and &O36 is 3 * 8 + 6 = 30. The limits are tried
// from both sides: 3.4028235E38 still fits a single-precision float and 3.4028236E38 does not;
// &H100000000 is 2^32, one more than 32 bits hold. When two values are bad, the message names the
// earlier one.
INSTANTIATE_TEST_SUITE_P(
    ThreeValues, FormTest,
    ::testing::Values(
        FormCase{"typical", {"123", "45", "30"}, dialogue_input, typical, "", 0},
        FormCase{"a_negative_number_is_a_value", {"-37.5", "0", "0"}, "", west, "", 0},
        FormCase{"and_after_the_end_of_options", {"--", "-37.5", "0", "0"}, "", west, "", 0},
        FormCase{"larger_than_60_and_negative", {"-1", "-1", "-1"}, "", "-1 Hs.    55 Min.    55.933 Sec.\n", "", 0},
        FormCase{"an_exponent_in_the_result", {"1E30", "0", "0"}, "", "6.666667E+28 Hs.    0 Min.    0 Sec.\n", "", 0},
        FormCase{"a_negative_result_takes_the_sign_place",
                 {"0", "0", "-3.4028235E38"},
                 "",
                 "0 Hs.    0 Min.   -2.268549E+37 Sec.\n",
                 "",
                 0},
        FormCase{"empty_values_are_0_as_enter_alone", {"", " ", ""}, "", "0 Hs.    0 Min.    0 Sec.\n", "", 0},
        // 123, 45 and 30 written as a typed line may write them.
        FormCase{"hexadecimal_exponent_octal", {"&H7B", "4.5E1", "&O36"}, "", typical, "", 0},
        FormCase{"blanks_inside_a_number_are_left_out", {" 1 2 3 ", "4 5", "3 0"}, "", typical, "", 0},
        FormCase{"suffixes", {"+123!", "45%", "30#"}, "", typical, "", 0},
        FormCase{"lower_case_letters", {"&h7b", "4.5e1", "3d1"}, "", typical, "", 0},
        FormCase{"no87_value_is_not_written", {"123", "45", "30"}, "", typical, "", 0, {"NO87=xyz"}},
        FormCase{"not_a_number", {"abc", "45", "30"}, "", "", refusal("the degrees 'abc' are not a number"), 2},
        FormCase{"too_large", {"123", "1e40", "30"}, "", "", refusal("the minutes '1e40' are too large"), 2},
        FormCase{"just_too_large",
                 {"123", "45", "3.4028236E38"},
                 "",
                 "",
                 refusal("the seconds '3.4028236E38' are too large"),
                 2},
        FormCase{
            "negative_and_too_large", {"-1e40", "45", "30"}, "", "", refusal("the degrees '-1e40' are too large"), 2},
        FormCase{"radix_beyond_32_bits",
                 {"&H100000000", "45", "30"},
                 "",
                 "",
                 refusal("the degrees '&H100000000' are too large"),
                 2},
        FormCase{"suffix_range",
                 {"123", "40000%", "30"},
                 "",
                 "",
                 refusal("the minutes '40000%' do not match their type suffix"),
                 2},
        FormCase{"a_comma_is_no_separator_here",
                 {"123", "45,5", "30"},
                 "",
                 "",
                 refusal("the minutes '45,5' are not a number"),
                 2},
        FormCase{"a_tab_is_no_blank_in_a_number",
                 {"1\t23", "45", "30"},
                 "",
                 "",
                 refusal("the degrees '1\\x0923' are not a number"),
                 2},
        FormCase{"the_first_refused_is_named",
                 {"123", "x", "1e40"},
                 "",
                 "",
                 refusal("the minutes 'x' are not a number"),
                 2}),
    case_name<FormCase>);

// How a message shows a value beyond ASCII follows the POSIX locale; a
// Windows program is given its arguments in its own code page instead.
class MessageLocaleTest : public ::testing::TestWithParam<FormCase> {};

// Repeats the body of FormTest under another suite name, so that a test filter can select or leave
// out the locale cases as a group.
TEST_P(MessageLocaleTest, StreamsAndExitCode) { expect_run(GetParam()); }

// The two bytes c2 b0 are one printable character in UTF-8, and are shown as such only when the
// locale says UTF-8. The direction override is valid UTF-8 too but is escaped even there, since it
// would reorder the text around it on a screen. Its literal is split before the 2 because a hex
// escape takes in every hex digit that follows, and \xae2 would be read as one escape. The last
// case sets LC_ALL and LANG against each other: LC_ALL wins.
INSTANTIATE_TEST_SUITE_P(Locales, MessageLocaleTest,
                         ::testing::Values(FormCase{"in_a_utf8_locale_a_printable_character_as_it_is",
                                                    {"123\xc2\xb0", "45", "30"},
                                                    "",
                                                    "",
                                                    refusal("the degrees '123\xc2\xb0' are not a number"),
                                                    2,
                                                    {"LANG=C.UTF-8"}},
                                           FormCase{"and_a_direction_override_escaped",
                                                    {"1\xe2\x80\xae"
                                                     "2",
                                                     "45", "30"},
                                                    "",
                                                    "",
                                                    refusal("the degrees '1\\xe2\\x80\\xae2' are not a number"),
                                                    2,
                                                    {"LC_CTYPE=en_US.UTF-8"}},
                                           FormCase{"in_another_locale_every_byte_above_ascii_escaped",
                                                    {"123\xc2\xb0", "45", "30"},
                                                    "",
                                                    "",
                                                    refusal("the degrees '123\\xc2\\xb0' are not a number"),
                                                    2,
                                                    {"LC_ALL=C", "LANG=C.UTF-8"}}),
                         case_name<FormCase>);

INSTANTIATE_TEST_SUITE_P(
    Batch, FormTest,
    ::testing::Values(
        FormCase{"separators",
                 {"--batch"},
                 "123 45 30\n123,45,30\n123, 45, 30\n123\t45\t30\n \t123 ,\t45 , 30 \t\n",
                 typical + typical + typical + typical + typical,
                 "",
                 0},
        FormCase{"crlf_and_a_last_line_without_its_end", {"--batch"}, "123 45 30\r\n-37.5 0 0", typical + west, "", 0},
        FormCase{
            "a_blank_ends_a_value", {"--batch"}, "1 2 3 0\n", "", refusal("line 1: expected three values, found 4"), 1},
        FormCase{"skipped_lines_keep_their_numbers",
                 {"--batch"},
                 "# degrees minutes seconds\n\n \t\n123 45 30\n  # west\nabc 0 0\n-37.5,0,0\n",
                 typical + west,
                 refusal("line 6: the degrees 'abc' are not a number"),
                 1},
        FormCase{"each_refusal_and_the_lines_go_on",
                 {"--batch"},
                 "123 45\n123 45 30 0\n123,,45,30\n,123 45 30\n123 45 30,\n123 1e40 30\n123 45 40000%\n123 45 30\n",
                 typical,
                 refusal("line 1: expected three values, found 2") + refusal("line 2: expected three values, found 4") +
                     refusal("line 3: a comma with no value before or after it") +
                     refusal("line 4: a comma with no value before or after it") +
                     refusal("line 5: a comma with no value before or after it") +
                     refusal("line 6: the minutes '1e40' are too large") +
                     refusal("line 7: the seconds '40000%' do not match their type suffix"),
                 1},
        FormCase{"longest_line_and_one_more",
                 {"--batch"},
                 std::string(4091, '0') + "1 0 0\n" + std::string(4092, '0') + "1 0 0\n123 45 30\n",
                 "0 Hs.    4 Min.    0 Sec.\n" + typical,
                 refusal("line 2: longer than 4096 characters"),
                 1},
        FormCase{"ctrl_z_and_nul_are_characters",
                 {"--batch"},
                 "123 45 30\x1a\n123 45 \0\n123 45 30\n"s,
                 typical,
                 refusal("line 1: the seconds '30\\x1a' are not a number") +
                     refusal("line 2: the seconds '\\x00' are not a number"),
                 1},
        FormCase{"no87_value_is_not_written", {"--batch"}, "123 45 30\n", typical, "", 0, {"NO87=xyz"}},
        FormCase{"no_lines", {"--batch"}, "", "", "", 0},
        FormCase{"only_comments", {"--batch"}, "# nothing\n", "", "", 0},
        FormCase{"a_dash_is_standard_input",
                 {"--batch", "-"},
                 "123 45 30\nx 0 0\n",
                 typical,
                 refusal("-:2: the degrees 'x' are not a number"),
                 1}),
    case_name<FormCase>);

// Nine columns, so a row has eight tabs even when its last fields are empty: a good row ends in a
// tab before its line end, because error is empty.
const std::string tsv_header =
    "file\tline\tarc_degrees\tarc_minutes\tarc_seconds\ttime_hours\ttime_minutes\ttime_seconds\terror\n";
// Skipped lines give no row; a refused one gives its message and no results.
const std::string mixed_input = "# d m s\n123 45 30\n\n-37.5,0,0\n123 1e40 30\n1 2\n0 0 1\n";

INSTANTIATE_TEST_SUITE_P(
    Formats, FormTest,
    ::testing::Values(FormCase{"text_is_the_default", {"--batch", "--format", "text"}, "123 45 30\n", typical, "", 0},
                      FormCase{"tsv",
                               {"--batch", "--format", "tsv"},
                               mixed_input,
                               tsv_header + "-\t2\t123\t45\t30\t8\t15\t1.999\t\n" + "-\t4\t-37.5\t0\t0\t-3\t30\t0\t\n" +
                                   "-\t5\t123\t1e40\t30\t\t\t\tthe minutes '1e40' are too large\n" +
                                   "-\t6\t\t\t\t\t\t\texpected three values, found 2\n" +
                                   "-\t7\t0\t0\t1\t0\t0\t.066\t\n",
                               "",
                               1},
                      FormCase{"tsv_of_no_lines_is_its_header", {"--batch", "--format=tsv"}, "", tsv_header, "", 0},
                      FormCase{"json",
                               {"--batch", "--format=json"},
                               mixed_input,
                               R"({"file":"-","line":2,"arc_degrees":"123","arc_minutes":"45","arc_seconds":"30",)"
                               R"("time_hours":"8","time_minutes":"15","time_seconds":"1.999","error":null})"
                               "\n"
                               R"({"file":"-","line":4,"arc_degrees":"-37.5","arc_minutes":"0","arc_seconds":"0",)"
                               R"("time_hours":"-3","time_minutes":"30","time_seconds":"0","error":null})"
                               "\n"
                               R"({"file":"-","line":5,"arc_degrees":"123","arc_minutes":"1e40","arc_seconds":"30",)"
                               R"("time_hours":null,"time_minutes":null,"time_seconds":null,)"
                               R"("error":"the minutes '1e40' are too large"})"
                               "\n"
                               R"({"file":"-","line":6,"arc_degrees":null,"arc_minutes":null,"arc_seconds":null,)"
                               R"("time_hours":null,"time_minutes":null,"time_seconds":null,)"
                               R"("error":"expected three values, found 2"})"
                               "\n"
                               R"({"file":"-","line":7,"arc_degrees":"0","arc_minutes":"0","arc_seconds":"1",)"
                               R"("time_hours":"0","time_minutes":"0","time_seconds":".066","error":null})"
                               "\n",
                               "",
                               1},
                      FormCase{"a_format_word_that_does_not_exist",
                               {"--batch", "--format", "xml"},
                               "123 45 30\n",
                               "",
                               refusal("unknown format 'xml' (text, tsv or json)"),
                               2},
                      FormCase{"format_without_its_word",
                               {"--batch", "--format"},
                               "",
                               "",
                               refusal("--format needs a word: text, tsv or json"),
                               2},
                      FormCase{"format_without_batch",
                               {"--format", "tsv", "123", "45", "30"},
                               "",
                               "",
                               refusal("--format goes with --batch (try --help)"),
                               2}),
    case_name<FormCase>);

// Files in the order given, "-" among them; each message names its file and
// line; one that cannot be read is reported and the others are read.
TEST(Forms, BatchReadsFilesInOrder) {
    // The file names are appended directly, so this path has to end in a separator.
    const std::string dir = ::testing::TempDir();
    const std::string first = dir + "forms_first.txt", second = dir + "forms_second.txt";
    // Each stream is a temporary, closed and flushed at the end of its statement, so the contents
    // are on disk before the program starts. The third line has two values, to show that the
    // comment above it is counted.
    std::ofstream(first) << "123 45 30\n# west\n1 2\n";
    // Has no line end on purpose. Given twice in a row, it would yield one garbled line if the
    // program joined its files instead of ending the last line of each.
    std::ofstream(second) << "-37.5 0 0";
    // Only the name is made; no file of this name may be left in the directory.
    const std::string missing = dir + "forms_missing.txt";
    // The names here are free text, as they serve SCOPED_TRACE and not a test name. Line numbers
    // start afresh in each file, so first is reported at 3 wherever it stands in the list.
    const struct {
        const char* name;
        std::vector<std::string> files;
        std::string out, err;
        int exit_code;
    } cases[] = {
        {"two files", {second, second}, west + west, "", 0},
        {"standard input among them",
         {first, "-", second},
         typical + typical + west,
         refusal(first + ":3: expected three values, found 2"),
         1},
        {"one that does not exist",
         {missing, second},
         west,
         refusal(missing + ": cannot be read: No such file or directory"),
         1},
        {"a directory", {dir, second}, west, refusal(dir + ": cannot be read: Is a directory"), 1},
        {"standard input twice: its lines once", {"-", "-"}, typical, "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RunOptions o;
        o.args = {"--batch"};
        o.args.insert(o.args.end(), c.files.begin(), c.files.end());
        // Every case gets this line on standard input, so its result shows up only where "-" is
        // listed. The second "-" finds the input already at its end and adds nothing.
        o.input = "123 45 30\n";
        o.timeout_ms = 5000;
        const RunResult run = run_program(o);
        EXPECT_EQ(run.out, c.out);
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(run.exit_code, c.exit_code);
    }
}

TEST(Forms, AResultThatCannotBeWrittenFails) {
    // Both forms must notice the failed write. The argument form leaves the input below unread, so
    // one set of options does for both.
    for (const auto& args : {std::vector<std::string>{"123", "45", "30"}, std::vector<std::string>{"--batch"}}) {
        SCOPED_TRACE(args.front());
        RunOptions o;
        o.args = args;
        o.input = "123 45 30\n";
        o.output = Output::full_device;
        o.timeout_ms = 5000;
        const RunResult run = run_program(o);
        // The arguments were good, so this is 1 and not the 2 of a refused command line.
        EXPECT_EQ(run.exit_code, 1);
        EXPECT_EQ(run.err, "archours: standard output cannot be written\n");
    }
}

// A closed pipe ends --batch as it ends a filter, by SIGPIPE.
TEST(Forms, BatchIntoAClosedPipeEndsByTheSignal) {
    RunOptions o;
    o.args = {"--batch"};
    // One good line is needed: without a result there is no write, and SIGPIPE comes only from
    // writing.
    o.input = "123 45 30\n";
    o.output = Output::closed_pipe;
    o.timeout_ms = 5000;
    const RunResult run = run_program(o);
    // Holds only while SIGPIPE keeps its default action in the program. Were it ignored, the write
    // would fail with EPIPE and the process would end by an exit code instead.
    EXPECT_EQ(run.end_signal, SIGPIPE);
}

// On a terminal: nothing but the result is written, the settings stay as
// they were, and a typed line's result shows before the next line is typed.
TEST(Forms, ThreeValuesOnATerminal) {
    // ARCHOURS_BINARY has to be set for the terminal tests, since getenv returns null otherwise.
    PtySession s({std::getenv("ARCHOURS_BINARY"), "123", "45", "30"});
    // Fatal, because the exit code, the final settings and the complete output mean something only
    // once the program has ended.
    ASSERT_TRUE(s.wait_exit(5000));
    EXPECT_EQ(s.exit_code(), 0);
    EXPECT_TRUE(same_settings(s.settings(), s.initial_settings()));
    EXPECT_EQ(s.output(), "8 Hs.    15 Min.    1.999 Sec.\r\n");  // the line discipline's CR
}

TEST(Forms, BatchTypedOnATerminal) {
    PtySession s({std::getenv("ARCHOURS_BINARY"), "--batch"});
    // Enter on a terminal sends CR, which the line discipline turns into the newline that ends the
    // line.
    s.send("123 45 30\r");
    // Waiting here shows that the result is not held back until the end of input. It also fixes
    // the order of echo and results, on which the exact comparison at the end relies.
    EXPECT_TRUE(s.wait_for_text("8 Hs.    15 Min.    1.999 Sec.", 5000));
    s.send("abc 0 0\r");
    EXPECT_TRUE(s.wait_for_text("not a number", 5000));
    // Ctrl-D means end of input only at the start of a line, so it has to follow the Enter; in the
    // middle of a line it would just hand over what was typed so far.
    s.send("-37.5 0 0\r\x04");
    ASSERT_TRUE(s.wait_exit(5000));
    // The refused second line decides the exit code, although the line after it succeeded.
    EXPECT_EQ(s.exit_code(), 1);
    EXPECT_TRUE(same_settings(s.settings(), s.initial_settings()));
    // The terminal carries three things in one stream: the echo of what was typed, standard output
    // and standard error. Their interleaving shows each answer directly below its line.
    EXPECT_EQ(s.output(),
              "123 45 30\r\n8 Hs.    15 Min.    1.999 Sec.\r\nabc 0 0\r\n"
              "archours: line 2: the degrees 'abc' are not a number\r\n-37.5 0 0\r\n-3 Hs.    30 Min.    0 Sec.\r\n");
}

// Each result as soon as its line has come through a pipe that stays open.
TEST(Forms, BatchAnswersEachLineAsItComes) {
    PtyOptions options;
    // Only standard input becomes a pipe; what the program writes is still read from the terminal,
    // and no echo mixes in.
    options.stdin_pipe = true;
    PtySession s({std::getenv("ARCHOURS_BINARY"), "--batch"}, options);
    // Ends in the middle of the second line. The first result must come although more bytes have
    // arrived, and the unfinished part must be kept until its line end comes.
    s.feed_stdin("123 45 30\n-37.");
    EXPECT_TRUE(s.wait_for_text("8 Hs.    15 Min.    1.999 Sec.", 5000));
    // Completes the line to -37.5 0 0. Had "-37." been taken as a line by itself, it would have
    // been refused for having one value, and the exit code below would be 1.
    s.feed_stdin("5 0 0\n");
    EXPECT_TRUE(s.wait_for_text("-3 Hs.    30 Min.    0 Sec.", 5000));
    // Gives the program its end of input; as long as the pipe is open it goes on waiting for
    // lines.
    s.close_stdin();
    ASSERT_TRUE(s.wait_exit(5000));
    EXPECT_EQ(s.exit_code(), 0);
}

TEST(Forms, BatchFromAStreamThatCannotBeRead) {
    PtyOptions options;
    options.stdin_path = "/";  // a directory: opened, never read
    PtySession s({std::getenv("ARCHOURS_BINARY"), "--batch"}, options);
    ASSERT_TRUE(s.wait_exit(5000));
    // A read error must not pass for an empty input, which also gives no results but exits with 0.
    EXPECT_EQ(s.exit_code(), 1);
    EXPECT_EQ(s.output(), "archours: standard input cannot be read\r\n");
}

}  // namespace
}  // namespace archours::testing
