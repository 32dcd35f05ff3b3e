// The dialogue as lines on a terminal, with --plain or TERM=dumb: the
// terminal gets the bytes the piped dialogue writes (the terminal's own
// echo standing for the typed lines), no escape sequence, and its settings
// untouched; the answers are edited by the terminal's line discipline; Ctrl-C
// breaks off and Ctrl-D on an empty line ends the input.
#include <gtest/gtest.h>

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

std::string binary() { return std::getenv("ARCHOURS_BINARY"); }

const std::vector<std::string> prompts = {"degrees.... ", "minutes.... ", "seconds ... ", "press ENTER to finish"};

// Each answer typed once the program waits for it, as a user would: when
// what it wrote since the last answer ends with a prompt.
void answer(PtySession& s, const std::vector<std::string>& lines) {
    std::size_t seen = 0;
    for (const std::string& line : lines) {
        const bool waiting = s.wait_for(
            [&] {
                for (const std::string& p : prompts) {
                    if (s.output().size() > seen && s.output().ends_with(p)) return true;
                }
                return false;
            },
            5000);
        ASSERT_TRUE(waiting) << "no prompt after\n" << s.output();
        seen = s.output().size();
        s.send(line + "\r");
    }
}

std::string piped_transcript(const std::string& input) {
    RunOptions o;
    o.input = input;
    o.timeout_ms = 5000;
    return run_program(o).out;
}

struct LineCase {
    const char* name;
    std::vector<std::string> args;
    std::vector<std::string> env;
};

void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

class LineDialogueTest : public ::testing::TestWithParam<LineCase> {
protected:
    PtyOptions options() const {
        PtyOptions o;
        o.env = GetParam().env;
        return o;
    }
    std::vector<std::string> argv() const {
        std::vector<std::string> a = {binary()};
        a.insert(a.end(), GetParam().args.begin(), GetParam().args.end());
        return a;
    }
};

TEST_P(LineDialogueTest, TheScreensTextAsLines) {
    PtySession s(argv(), options());
    answer(s, {"abc", "123", "45", "30", ""});
    ASSERT_TRUE(s.wait_exit(5000));
    EXPECT_EQ(s.exit_code(), 0);
    EXPECT_EQ(s.output(), piped_transcript("abc\n123\n45\n30\n\n"));
    EXPECT_EQ(s.output().find('\x1b'), std::string::npos) << "not one escape sequence";
    EXPECT_TRUE(same_settings(s.settings(), s.initial_settings()));
}

TEST_P(LineDialogueTest, TheTerminalEditsTheLine) {
    PtySession s(argv(), options());
    answer(s, {"12\x7f"
               "3",
               "45", "30", ""});  // Backspace, the terminal's erase
    ASSERT_TRUE(s.wait_exit(5000));
    EXPECT_EQ(s.exit_code(), 0);
    EXPECT_NE(s.output().find("          0 Hs.    55 Min.    2 Sec.\r\n"), std::string::npos) << s.output();
}

TEST_P(LineDialogueTest, CtrlCBreaksOff) {
    PtySession s(argv(), options());
    ASSERT_TRUE(s.wait_for([&] { return s.output().ends_with("degrees.... "); }, 5000));
    s.send("12");
    s.pump(100);  // typed, then broken off: a break flushes what the terminal has not shown
    s.send("\x03");
    ASSERT_TRUE(s.wait_exit(3000));
    EXPECT_EQ(s.exit_code(), 130);
    EXPECT_TRUE(s.output().ends_with("          degrees.... 12^C*Break*")) << s.output();
    EXPECT_EQ(s.output().find("Hit any key"), std::string::npos);
    EXPECT_TRUE(same_settings(s.settings(), s.initial_settings()));
}

TEST_P(LineDialogueTest, CtrlDOnAnEmptyLineEndsTheInput) {
    PtySession s(argv(), options());
    ASSERT_TRUE(s.wait_for([&] { return s.output().ends_with("degrees.... "); }, 5000));
    s.send("\x04");
    ASSERT_TRUE(s.wait_exit(3000));
    EXPECT_EQ(s.exit_code(), 1);
    EXPECT_TRUE(
        s.output().ends_with("degrees.... \r\nInput past end of file in module ARCHOURS at address 0001:00A0\r\n"))
        << s.output();
}

INSTANTIATE_TEST_SUITE_P(Forms, LineDialogueTest,
                         ::testing::Values(LineCase{"plain", {"--plain"}, {}},
                                           LineCase{"dumb_terminal", {}, {"TERM=dumb"}},
                                           LineCase{"plain_on_a_dumb_terminal", {"--plain"}, {"TERM=dumb"}}),
                         case_name<LineCase>);

// Its input from a file, its output the terminal: the lines read are
// written in their places, as the piped dialogue writes them.
TEST(LineDialogue, PlainWithItsInputRedirected) {
    const std::string path = ::testing::TempDir() + "line_dialogue_input.txt";
    std::ofstream(path) << "123\n45\n30\n\n";
    PtyOptions o;
    o.stdin_path = path;
    PtySession s({binary(), "--plain"}, o);
    ASSERT_TRUE(s.wait_exit(5000));
    EXPECT_EQ(s.exit_code(), 0);
    EXPECT_EQ(s.output(), piped_transcript("123\n45\n30\n\n"));
    EXPECT_TRUE(same_settings(s.settings(), s.initial_settings()));
}

}  // namespace
}  // namespace archours::testing
