// The built program with standard input and output redirected: the exact
// bytes it writes and its exit code.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>

#include "case_name.h"
#include "run_program.h"

namespace archours {
namespace {

using testing::Output;
using testing::RunOptions;
using testing::run_program;

// The screen script as the program writes it to a file, with the typed
// lines and the result line filled in; "\n" stands for the CR LF written.
RunOptions options(std::string input, std::vector<std::string> env = {}, Output output = Output::pipe) {
    // The fields not set here keep the defaults of RunOptions. An env entry is a whole
    // "NAME=value" string, as in "NO87=xyz" below.
    RunOptions o;
    o.input = std::move(input);
    o.env = std::move(env);
    o.output = output;
    return o;
}

// Puts a CR before each LF and copies the rest, so "a\n" becomes "a\r\n". Text that already holds
// "\r\n" must stay out of it, or it would get "\r\r\n"; that is why the ready-made "\r\n" pieces
// below are appended outside the call.
std::string crlf(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

const std::string opening = crlf(
    "\n\n\n\n"
    "          LONGITUDE CONVERSION DEGREES/HOURS \n"
    "\n\n"
    "          DEGREES, MINUTES and SECONDS OF ARC\n"
    "\n");

// With the input redirected no terminal echoes the answers, so the expected bytes hold each one
// after its prompt. An empty answer leaves the prompt with its trailing blank and then the line
// end.
std::string questions(std::string_view degrees, std::string_view minutes, std::string_view seconds) {
    return crlf("          degrees.... " + std::string(degrees) + "\n" + "          minutes.... " + std::string(minutes) + "\n" +
                "          seconds ... " + std::string(seconds) + "\n");
}

// The line brings its own leading blanks, because their number varies: ten before "8 Hs.", but
// nine before "-3 Hs.", where the minus sign takes the place of the last one.
std::string result(std::string_view line) {
    return crlf("\n\n          HOURS, MINUTES and SECONDS OF TIME \n\n" + std::string(line) + "\n\n\n");
}

// No line end here: the answer follows on the same row, so each expected text adds it, "\r\n" for
// plain Enter or "5\r\n" for a typed 5.
const std::string closing = "                          press ENTER to finish";

std::string whole_run(std::string_view degrees, std::string_view minutes, std::string_view seconds, std::string_view line) {
    return opening + questions(degrees, minutes, seconds) + result(line) + closing + "\r\n";
}

// The typed values are kept as text, since the spelling is part of what the program writes back:
// "" and "0" give the same result but different transcripts.
struct ResultCase {
    const char* degrees;
    const char* minutes;
    const char* seconds;
    const char* line;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ResultCase. A failure then shows the typed values.
void PrintTo(const ResultCase& c, std::ostream* os) { *os << c.degrees << ", " << c.minutes << ", " << c.seconds; }

// The three typed values, spelt in the characters a test name may hold.
std::string result_case_name(const ::testing::TestParamInfo<ResultCase>& info) {
    // An empty answer needs a word of its own, or the name would have a gap between underscores.
    // For example -37.5, 0, 0 becomes "minus37point5_0_0", and three empty answers become
    // "enter_enter_enter". Two cases spelt alike would clash, as names must be unique within the
    // suite.
    auto spelt = [](std::string_view typed) {
        if (typed.empty()) return std::string("enter");
        std::string out;
        for (char ch : typed) out += ch == '-' ? "minus" : ch == '.' ? "point" : std::string(1, ch);
        return out;
    };
    const ResultCase& c = info.param;
    return spelt(c.degrees) + "_" + spelt(c.minutes) + "_" + spelt(c.seconds);
}

class ResultLineTest : public ::testing::TestWithParam<ResultCase> {};

TEST_P(ResultLineTest, WholeRunThroughAPipe) {
    const ResultCase& c = GetParam();
    // Of the last two line feeds the first ends the seconds and the second is the empty answer to
    // the closing prompt.
    const auto run = run_program(options(std::string(c.degrees) + "\n" + c.minutes + "\n" + c.seconds + "\n\n"));
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.out, whole_run(c.degrees, c.minutes, c.seconds, c.line));
    EXPECT_EQ(run.err, "");
}

// The rows are the exact text wanted, not ideal arithmetic. 123 degrees 45' 30" is 8 h 15 min 2 s,
// yet the row says 1.999; 1800" is 120 s, given as 1 Min. 60 Sec. Hours round down, so below zero
// the minutes count up from them: -37.5 / 15 = -2.5 gives -3 Hs. 30 Min.
INSTANTIATE_TEST_SUITE_P(
    Typed, ResultLineTest,
    ::testing::Values(ResultCase{"123", "45", "30", "          8 Hs.    15 Min.    1.999 Sec."},
                      ResultCase{"12", "34", "56", "          0 Hs.    50 Min.    19.733 Sec."},
                      ResultCase{"", "", "", "          0 Hs.    0 Min.    0 Sec."},
                      ResultCase{"15", "0", "0", "          1 Hs.    0 Min.    0 Sec."},
                      ResultCase{"360", "0", "0", "          24 Hs.    0 Min.    0 Sec."},
                      ResultCase{"359", "59", "59.9", "          23 Hs.    59 Min.    59.99 Sec."},
                      ResultCase{"0", "0", "1", "          0 Hs.    0 Min.    .066 Sec."},
                      ResultCase{"0", "0", "1800", "          0 Hs.    1 Min.    60 Sec."},
                      ResultCase{"-37.5", "0", "0", "         -3 Hs.    30 Min.    0 Sec."},
                      ResultCase{"-1", "-1", "-1", "         -1 Hs.    55 Min.    55.933 Sec."},
                      ResultCase{"1E30", "0", "0", "          6.666667E+28 Hs.    0 Min.    0 Sec."}),
    result_case_name);

// Constants in one file are initialised in the order they are defined, so this must stay below the
// opening and closing texts it is built from.
const std::string typical = whole_run("123", "45", "30", "          8 Hs.    15 Min.    1.999 Sec.");

// What follows a refused line: an empty row, the message if there is one, then the request.
// redo("Overflow") gives "\r\nOverflow\r\nRedo from start\r\n". The caller adds the prompt that is
// asked again.
std::string redo(std::string_view message = "") {
    std::string text = "\n";
    if (!message.empty()) text.append(message).append("\n");
    return crlf(text + "Redo from start\n");
}

// One run with its whole expected outcome. Standard error defaults to empty, so a case that leaves
// it out still checks that nothing was written there.
struct ScriptCase {
    const char* name;
    RunOptions options;
    std::string out;
    int exit_code;
    std::string err = "";
};

void PrintTo(const ScriptCase& c, std::ostream* os) { *os << c.name; }

class ScriptTest : public ::testing::TestWithParam<ScriptCase> {};

TEST_P(ScriptTest, BytesAndExitCode) {
    const ScriptCase& c = GetParam();
    const auto run = run_program(c.options);
    EXPECT_FALSE(run.timed_out);
    EXPECT_EQ(run.exit_code, c.exit_code);
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, c.err);
}

// The bare prompt without a line end, so that a case can append the refused text and then ask
// again.
const std::string degrees = "          degrees.... ";
// All that follows an accepted "123" in the typical run. The cases with a refused first line share
// it, which shows that only the refused question is repeated and the later ones go on as usual.
const std::string after_degrees = crlf("          minutes.... 45\n          seconds ... 30\n") +
                                  result("          8 Hs.    15 Min.    1.999 Sec.") + closing + "\r\n";

// CR, LF and CR LF each end one line, so all three spellings must give the same transcript. An
// input that ends early is reported on standard output after the open prompt, while a failed write
// is reported on standard error; both exit with 1. The address tells where the dialogue stood:
// 00A0 at the degrees, 00C0 at the seconds. At the closing prompt a number is accepted like plain
// Enter, but "abc" is refused and the prompt comes back.
INSTANTIATE_TEST_SUITE_P(
    Scripts, ScriptTest,
    ::testing::Values(
        ScriptCase{"line_feeds", options("123\n45\n30\n\n"), typical, 0},
        ScriptCase{"carriage_returns_and_line_feeds", options("123\r\n45\r\n30\r\n\r\n"), typical, 0},
        ScriptCase{"carriage_returns", options("123\r45\r30\r\r"), typical, 0},
        ScriptCase{"refused_line",
                   options("abc\n123\n45\n30\n\n"),
                   opening + degrees + "abc\r\n" + redo() + degrees + "123\r\n" + after_degrees,
                   0},
        ScriptCase{"overflow",
                   options("1E39\n123\n45\n30\n\n"),
                   opening + degrees + "1E39\r\n" + redo("Overflow") + degrees + "123\r\n" + after_degrees,
                   0},
        ScriptCase{"type_mismatch",
                   options("1.5%\n123\n45\n30\n\n"),
                   opening + degrees + "1.5%\r\n" + redo("Type mismatch") + degrees + "123\r\n" + after_degrees,
                   0},
        ScriptCase{"refused_closing_answer",
                   options("123\n45\n30\nabc\n\n"),
                   opening + questions("123", "45", "30") + result("          8 Hs.    15 Min.    1.999 Sec.") + closing +
                       "abc\r\n" + redo() + closing + "\r\n",
                   0},
        ScriptCase{"number_at_the_closing_prompt", options("123\n45\n30\n5\n"),
                   opening + questions("123", "45", "30") + result("          8 Hs.    15 Min.    1.999 Sec.") + closing + "5\r\n",
                   0},
        ScriptCase{"input_ends_after_two_lines",
                   options("123\n45\n"),
                   opening + crlf("          degrees.... 123\n          minutes.... 45\n") +
                       "          seconds ... \r\nInput past end of file in module ARCHOURS at address 0001:00C0\r\n",
                   1},
        ScriptCase{"no_input_at_all",
                   options(""),
                   opening + degrees + "\r\nInput past end of file in module ARCHOURS at address 0001:00A0\r\n", 1},
        ScriptCase{"no87_value_is_written_first", options("123\n45\n30\n\n", {"NO87=xyz"}), "xyz\r\n" + typical, 0},
        ScriptCase{"no87_blanks_write_nothing", options("123\n45\n30\n\n", {"NO87=   "}), typical, 0},
        ScriptCase{"no87_value_to_a_full_device",  // no exit wait, although nothing else was done yet
                   options("", {"NO87=x"}, Output::full_device),
                   "",
                   1,
                   "\r\nDevice fault in module ARCHOURS at address 0001:0000\r\n"},
        ScriptCase{"line_of_300_characters",
                   // Batches of 16: 240 characters go in, the 16th, 17th and
                   // 18th batches are refused whole with one warning each, and
                   // the 12 left when the line ends fit.
                   options(std::string(300, '1') + "\n123\n45\n30\n\n"),
                   opening + degrees + "\a\a\a" + std::string(252, '1') + "\r\n" + redo("Overflow") + degrees + "123\r\n" +
                       after_degrees,
                   0},
        ScriptCase{"closed_pipe",
                   options("123\n45\n30\n\n", {}, Output::closed_pipe),
                   "",
                   1,
                   "\r\nDevice fault in module ARCHOURS at address 0001:0020\r\n"},
        ScriptCase{"full_device",
                   options("123\n45\n30\n\n", {}, Output::full_device),
                   "",
                   1,
                   "\r\nDevice fault in module ARCHOURS at address 0001:0020\r\n"}),
    testing::case_name<ScriptCase>);

}  // namespace
}  // namespace archours
