// How each signal from outside ends the program, at a question and outside
// one: a signal that is not a key ends it by that signal once the terminal
// is back, so that the shell sees 128 + n; SIGINT, which the dialogue takes
// as Ctrl-Break, ends it with the break's 130. (Through pipes:
// piped_streams_test.)
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "case_name.h"
#include "pty_session.h"

namespace archours::testing {
namespace {

std::string binary() { return std::getenv("ARCHOURS_BINARY"); }

struct SignalCase {
    const char* name;
    std::vector<std::string> args;
    std::string ready_text;       // shown when the signal is to come
    std::string keys_first = "";  // typed before ready_text is awaited
    int sig;
    int exit_code = -1;              // the end: an exit code, or
    int end_signal = 0;              // the signal that ended it
    bool exit_wait_follows = false;  // a key must end it
};

void PrintTo(const SignalCase& c, std::ostream* os) { *os << c.name; }

class SignalOnTerminalTest : public ::testing::TestWithParam<SignalCase> {};

TEST_P(SignalOnTerminalTest, EndAndTerminalPutBack) {
    const SignalCase& c = GetParam();
    std::vector<std::string> argv = {binary()};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    PtySession s(argv);
    if (!c.keys_first.empty()) {
        ASSERT_TRUE(s.wait_for_text("degrees....", 5000));
        s.send(c.keys_first);
    }
    if (!c.ready_text.empty()) {
        ASSERT_TRUE(s.wait_for_text(c.ready_text, 5000));
    }
    s.pump(150);
    s.signal(c.sig);
    if (c.exit_wait_follows) {
        ASSERT_TRUE(s.wait_for_text("Hit any key", 3000));
        s.pump(200);  // keys typed during its pause do not count
        s.send("\r");
    }
    ASSERT_TRUE(s.wait_exit(3000)) << "still running after the signal";
    EXPECT_EQ(s.exit_code(), c.exit_code);
    EXPECT_EQ(s.end_signal(), c.end_signal);
    EXPECT_TRUE(same_settings(s.settings(), s.initial_settings()))
        << "now    " << describe(s.settings()) << "\nbefore " << describe(s.initial_settings());
}

INSTANTIATE_TEST_SUITE_P(
    Signals, SignalOnTerminalTest,
    ::testing::Values(
        // At a question.
        SignalCase{"hangup_at_a_question", {}, "degrees....", "", SIGHUP, -1, SIGHUP},
        SignalCase{"quit_at_a_question", {}, "degrees....", "", SIGQUIT, -1, SIGQUIT},
        SignalCase{"terminate_at_a_question", {}, "degrees....", "", SIGTERM, -1, SIGTERM},
        SignalCase{"interrupt_at_a_question_is_a_break", {}, "degrees....", "", SIGINT, 130, 0, true},
        // Outside one: the exit wait after a break, where any key ends it.
        SignalCase{"interrupt_in_the_exit_wait_is_its_key", {}, "Hit any key", "\x03", SIGINT, 130},
        SignalCase{"hangup_in_the_exit_wait", {}, "Hit any key", "\x03", SIGHUP, -1, SIGHUP},
        SignalCase{"quit_in_the_exit_wait", {}, "Hit any key", "\x03", SIGQUIT, -1, SIGQUIT},
        // --batch reading the terminal: a filter, ended as any is.
        SignalCase{"interrupt_while_batch_reads", {"--batch"}, "", "", SIGINT, -1, SIGINT},
        SignalCase{"hangup_while_batch_reads", {"--batch"}, "", "", SIGHUP, -1, SIGHUP},
        SignalCase{"quit_while_batch_reads", {"--batch"}, "", "", SIGQUIT, -1, SIGQUIT}),
    case_name<SignalCase>);

}  // namespace
}  // namespace archours::testing
