// The program on a pseudo-terminal with a standard stream that is not the
// terminal: a pipe that waits, a device that fails, a stream that is closed.
// What the user must see, and where the shell goes on afterwards.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

#include "pty_session.h"
#include "run_program.h"

namespace archours::testing {
namespace {

constexpr int limit = 10000;
constexpr int quick = 2000;  // for an end that must come without a key

std::string binary() { return std::getenv("ARCHOURS_BINARY"); }

int row_of(const PtySession& s, std::string_view text) {
    for (int r = 1; r <= s.screen().rows(); ++r) {
        if (s.screen().row_text(r).find(text) != std::string::npos) return r;
    }
    return 0;
}

// The shell's prompt after the end must leave the row with `text` as it is.
void expect_shell_below(PtySession& s, int text_row, const std::string& text) {
    EXPECT_EQ(s.screen().cursor().row, text_row + 1) << s.screen().screen_text();
    EXPECT_EQ(s.screen().cursor().column, 1);
    s.shell_writes("$ ");
    s.pump(50);
    EXPECT_EQ(s.screen().row_text(text_row), text);
    EXPECT_EQ(s.screen().row_text(text_row + 1), "$");
}

TEST(TerminalStreams, BreakWhileThePipeKeepsItWaiting) {
    // sleep 60 | archours: Ctrl-C at the terminal, or SIGINT from outside.
    for (bool typed : {true, false}) {
        SCOPED_TRACE(typed ? "Ctrl-C" : "SIGINT");
        PtyOptions o;
        o.stdin_pipe = true;
        PtySession s({binary()}, o);
        ASSERT_TRUE(s.wait_for_text("degrees....", limit));
        s.feed_stdin("12");
        s.pump(200);
        if (typed) {
            s.send("\x03");
        } else {
            s.signal(SIGINT);
        }
        if (!s.wait_exit(quick)) {
            ADD_FAILURE() << "still waiting on the pipe";
            continue;
        }
        EXPECT_EQ(s.exit_code(), 130);
        EXPECT_EQ(s.screen().row_text(10), "          degrees.... 12*Break*");
        EXPECT_EQ(row_of(s, "Hit any key"), 0) << "no exit wait with input redirected";
    }
}

TEST(TerminalStreams, TheShellGoesOnBelowTheLastText) {
    const struct {
        const char* name;
        std::string input;
        std::string last_text;  // how the last row of the frame's text begins
        int last_row;
        int exit_code;
    } cases[] = {
        // printf '12\003' | archours
        {"a break", "12\x03", "          degrees.... 12*Break*", 10, 130},
        // Refused lines take the prompt to the last row of the viewport; the
        // report then stands on it.
        {"a report on the viewport's last row", "x\rx\rx\rx\rx\r",
         "Input past end of file in module ARCHOURS at address 0001:", 24, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PtyOptions o;
        o.stdin_pipe = true;
        PtySession s({binary()}, o);
        s.feed_stdin(c.input);
        s.close_stdin();
        if (!s.wait_exit(quick)) {
            ADD_FAILURE() << "no end";
            continue;
        }
        EXPECT_EQ(s.exit_code(), c.exit_code);
        const std::string text = s.screen().row_text(c.last_row);
        EXPECT_EQ(text.substr(0, c.last_text.size()), c.last_text) << s.screen().screen_text();
        expect_shell_below(s, c.last_row, text);
    }
}

TEST(TerminalStreams, FailingOutputReportStaysOnTheScreen) {
    // archours > /dev/full, with and without NO87's text to write first.
    for (const char* no87 : {"", "NO87=x"}) {
        SCOPED_TRACE(no87);
        PtyOptions o;
        o.stdout_path = "/dev/full";
        if (*no87) o.env.push_back(no87);
        PtySession s({binary()}, o);
        if (!s.wait_exit(quick)) {
            ADD_FAILURE() << "no exit wait with output redirected\n" << s.screen().screen_text();
            continue;
        }
        EXPECT_EQ(s.exit_code(), 1);
        const int report = row_of(s, "Device fault in module ARCHOURS at address 0001:");
        EXPECT_NE(report, 0) << s.screen().screen_text();
        if (report != 0) expect_shell_below(s, report, s.screen().row_text(report));
    }
}

TEST(TerminalStreams, ClosedStreamFailsAsAPipeWould) {
    const struct {
        const char* redirection;
        const char* report;
    } cases[] = {
        {">&-", "Device fault in module ARCHOURS at address 0001:"},
        {"<&-", "Device I/O error in module ARCHOURS at address 0001:"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.redirection);
        std::vector<std::string> command = {"/bin/sh", "-c", std::string("exec \"$@\" ") + c.redirection, "sh"};
        for (const std::string& word : through_emulator({binary()})) command.push_back(word);
        PtySession s(command);
        if (!s.wait_exit(quick)) {
            ADD_FAILURE() << "no end\n" << s.screen().screen_text();
            continue;
        }
        EXPECT_EQ(s.exit_code(), 1);
        EXPECT_NE(row_of(s, c.report), 0) << s.screen().screen_text();
    }
}

}  // namespace
}  // namespace archours::testing
