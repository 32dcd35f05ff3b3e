// The built program's options: what each one answers, on which stream,
// with which exit code; and that no argument touches the terminal. The
// forms that convert are script_forms_test's.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "case_name.h"
#include "pty_session.h"
#include "run_program.h"

namespace archours::testing {
namespace {

// What the dialogue would read if it ran: an answer must leave it unread.
const std::string typical_input = "123\n45\n30\n\n";

// Every run gets the dialogue's input, so a program that wrongly started the dialogue would have
// lines to read and its output would show up in the comparisons.
RunResult run_with(std::vector<std::string> args, Output output = Output::pipe) {
    RunOptions o;
    o.args = std::move(args);
    o.input = typical_input;
    o.output = output;
    // Turns a program that hangs into a run marked timed_out.
    o.timeout_ms = 5000;
    return run_program(o);
}

// count stands for a wrong number of values, which is answered with the number found and the
// usage.
enum class Answer { help, version, refusal, count };

struct ArgumentCase {
    const char* name;
    std::vector<std::string> args;
    Answer answer;
    std::string refused = "";  // the argument as the refusal names it
    int found = 0;             // the count of values, for Answer::count
};

// Serves twice: the help must begin with it, and a wrong number of values prints it after the
// message. An unknown argument gets only the hint to try --help.
const std::string usage_line =
    "Usage: archours [--plain]\n"
    "  or:  archours [--] DEGREES MINUTES SECONDS\n"
    "  or:  archours --batch [--format text|tsv|json] [FILE...]\n"
    "  or:  archours --help | --version\n";

void PrintTo(const ArgumentCase& c, std::ostream* os) { *os << c.name; }

class ArgumentTest : public ::testing::TestWithParam<ArgumentCase> {};

void expect_usage_text(const std::string& text) {
    EXPECT_TRUE(text.starts_with(usage_line)) << text;
    EXPECT_TRUE(text.ends_with("\n"));
    // Each text may stand anywhere in the help. The one with a line feed inside also fixes where
    // that sentence is wrapped, so rewrapping the help can fail here.
    for (const char* needed :
         {"NO87", "COLORTERM", "NO_COLOR", "Ctrl-C", "Backspace", " 130", "129 after SIGHUP", "131 after SIGQUIT",
          "143 after SIGTERM", "--plain", "TERM=dumb", "--format", "data.txt:7", "2 for an unknown\nargument",
          "$ archours 123 45 30\n    8 Hs.    15 Min.    1.999 Sec.\n", "--batch", "-- ends"}) {
        EXPECT_NE(text.find(needed), std::string::npos) << "says nothing of " << needed;
    }
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        // getline has taken off the line feed, so 79 bytes of text pass and 80 do not.
        EXPECT_LE(line.size(), 79u) << "wider than a terminal: " << line;
        EXPECT_EQ(line.find('\r'), std::string::npos);
    }
}

TEST_P(ArgumentTest, StreamTextAndExitCode) {
    const ArgumentCase& c = GetParam();
    const RunResult run = run_with(c.args);
    // Comes first, as the exit code and output of a run that was cut off say nothing about the
    // answer.
    ASSERT_FALSE(run.timed_out);
    switch (c.answer) {
    case Answer::help:
        EXPECT_EQ(run.exit_code, 0);
        expect_usage_text(run.out);
        EXPECT_EQ(run.err, "");
        break;
    case Answer::version:
        EXPECT_EQ(run.exit_code, 0);
        // The version macro must expand to a string literal, as it is joined to its neighbours by
        // standing next to them. The whole text is compared, so a change to any line of it has to
        // be made here too.
        EXPECT_EQ(run.out, "archours " ARCHOURS_PROJECT_VERSION
                           "\nCopyright (c) 2026 the archours developers\n"
                           "Licence: MIT, whose text comes with the program (LICENSE in its sources).\n"
                           "This is free software: you are free to change and redistribute it.\n"
                           "There is NO WARRANTY, to the extent permitted by law.\n");
        EXPECT_EQ(run.err, "");
        break;
    case Answer::refusal:
        EXPECT_EQ(run.exit_code, 2);
        // The refusal goes to standard error alone, so a reader of the output gets nothing it
        // could take for a result.
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "archours: unknown argument '" + c.refused + "' (try --help)\n");
        break;
    case Answer::count:
        EXPECT_EQ(run.exit_code, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "archours: expected three values, found " + std::to_string(c.found) + "\n" + usage_line);
        break;
    }
}

// The cases fix which argument wins. An unknown option is refused wherever it stands before "--",
// even after --help; among known ones the first answers, and it does so before the values are
// counted. After "--" each word is a value: {"--", "--help"} finds 1. An empty word counts as a
// value as well, while {"-d", "0", "0"} is refused although it has three words.
INSTANTIATE_TEST_SUITE_P(
    Arguments, ArgumentTest,
    ::testing::Values(
        ArgumentCase{"help", {"--help"}, Answer::help}, ArgumentCase{"short_help", {"-h"}, Answer::help},
        ArgumentCase{"version", {"--version"}, Answer::version},
        ArgumentCase{"the_first_known_one_answers", {"--version", "--help"}, Answer::version},
        ArgumentCase{"unknown", {"--bogus"}, Answer::refusal, "--bogus"},
        ArgumentCase{"case_matters", {"-H"}, Answer::refusal, "-H"},
        ArgumentCase{"no_value_taken", {"--help=yes"}, Answer::refusal, "--help=yes"},
        ArgumentCase{"short_version_is_not_one", {"-v"}, Answer::refusal, "-v"},
        ArgumentCase{"a_dash_alone", {"-"}, Answer::refusal, "-"},
        ArgumentCase{"a_dash_and_a_letter_the_grammar_reads_as_0", {"-d", "0", "0"}, Answer::refusal, "-d"},
        ArgumentCase{"refused_even_after_a_known_one", {"--help", "--bogus"}, Answer::refusal, "--bogus"},
        ArgumentCase{"refused_among_values", {"1", "2", "--bogus"}, Answer::refusal, "--bogus"},
        ArgumentCase{"the_first_unknown_is_named", {"--one", "--two"}, Answer::refusal, "--one"},
        // What the user passed must not drive the terminal.
        ArgumentCase{
            "an_escape_sequence_shown_escaped", {"-\x1b[2J\x1b]0;x\a"}, Answer::refusal, "-\\e[2J\\e]0;x\\x07"},
        ArgumentCase{
            "bytes_above_ascii_and_the_backslash", {"-\xff\xc2\x9b\\"}, Answer::refusal, "-\\xff\\xc2\\x9b\\\\"},
        ArgumentCase{"help_whatever_the_values", {"1", "--help"}, Answer::help},
        ArgumentCase{"after_the_end_of_options_a_value", {"--", "--help"}, Answer::count, "", 1},
        ArgumentCase{"end_of_options_alone", {"--"}, Answer::count, "", 0},
        ArgumentCase{"one_value", {"123"}, Answer::count, "", 1},
        ArgumentCase{"an_empty_value", {""}, Answer::count, "", 1},
        ArgumentCase{"two_values", {"123", "45"}, Answer::count, "", 2},
        ArgumentCase{"four_values", {"123", "45", "30", "0"}, Answer::count, "", 4}),
    testing::case_name<ArgumentCase>);

// The cases above check what each form says; this one holds the two together byte for byte.
TEST(Arguments, ShortAndLongHelpAreTheSameText) { EXPECT_EQ(run_with({"-h"}).out, run_with({"--help"}).out); }

const std::string cannot_write = "archours: standard output cannot be written\n";

TEST(Arguments, AnAnswerThatCannotBeWrittenFails) {
    for (const char* arg : {"--help", "--version"}) {
        SCOPED_TRACE(arg);
        // Standard error still works here, so the message can be read; the exit code must be 1 and
        // not the 0 of an answer that arrived.
        const RunResult run = run_with({arg}, Output::full_device);
        EXPECT_EQ(run.exit_code, 1);
        EXPECT_EQ(run.err, cannot_write);
    }
}

// archours --help >&- : the same message, on the terminal. The shell runs
// the program as this machine can (a cross-build's through its emulator).
TEST(Arguments, AnAnswerToAClosedStandardOutputFails) {
    for (const char* arg : {"--help", "--version"}) {
        SCOPED_TRACE(arg);
        // The word after the script becomes $0, so the last "sh" only fills that place and "$@"
        // starts with the program. >&- closes descriptor 1, and exec puts the program in the
        // shell's place, so the exit code seen is its own.
        std::vector<std::string> argv = {"/bin/sh", "-c", "exec \"$@\" >&-", "sh"};
        // runnable may give more words than it was passed, so they are appended one by one.
        // ARCHOURS_BINARY must be set, as a string cannot be made from a null pointer.
        for (const std::string& word : runnable({std::getenv("ARCHOURS_BINARY"), arg})) argv.push_back(word);
        PtySession s(argv);
        ASSERT_TRUE(s.wait_exit(5000));
        EXPECT_EQ(s.exit_code(), 1);
        // Standard error is the terminal here, so the line feed arrives as CR LF.
        EXPECT_EQ(s.output(), "archours: standard output cannot be written\r\n");
    }
}

// On a terminal: the answer is the only thing written, and the settings are
// as they were (no raw mode, no drawing, no cursor query).
struct TerminalCase {
    const char* name;
    std::string arg;
    int exit_code;
};

void PrintTo(const TerminalCase& c, std::ostream* os) { *os << c.name; }

class ArgumentOnTerminalTest : public ::testing::TestWithParam<TerminalCase> {};

// Turns "a\n" into "a\r\n", to make piped text comparable with what a terminal received.
std::string with_crlf(const std::string& text) {
    std::string out;
    for (char ch : text) {
        if (ch == '\n') out += '\r';
        out += ch;
    }
    return out;
}

TEST_P(ArgumentOnTerminalTest, TerminalUntouched) {
    const TerminalCase& c = GetParam();
    // The same argument run through pipes gives the text to expect, so the wording is not repeated
    // here.
    const RunResult piped = run_with({c.arg});
    PtySession s({std::getenv("ARCHOURS_BINARY"), c.arg});
    ASSERT_TRUE(s.wait_exit(5000));
    EXPECT_EQ(s.exit_code(), c.exit_code);
    // Compared after the exit: settings that were changed and not put back would show here.
    EXPECT_TRUE(same_settings(s.settings(), s.initial_settings()))
        << "now    " << describe(s.settings()) << "\nbefore " << describe(s.initial_settings());
    // The terminal's own line discipline turns each LF into CR LF.
    EXPECT_EQ(s.output(), with_crlf(piped.out + piped.err));
    // Two empty texts would have passed the comparison above; this makes sure there was an answer
    // at all.
    EXPECT_FALSE(s.output().empty());
}

// Each of these arguments writes to one stream only, so joining the piped output and errors gives
// the right text whatever order the two streams would have reached a terminal in.
INSTANTIATE_TEST_SUITE_P(Arguments, ArgumentOnTerminalTest,
                         ::testing::Values(TerminalCase{"unknown", "--bogus", 2}, TerminalCase{"help", "--help", 0},
                                           TerminalCase{"version", "--version", 0}),
                         testing::case_name<TerminalCase>);

}  // namespace
}  // namespace archours::testing
