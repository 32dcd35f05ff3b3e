// The whole program on a pseudo-terminal: a run as a user sees it, and the
// terminal as the shell gets it back after each way out.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "terminal_probe_run.h"

namespace archours::testing {
namespace {

constexpr int limit = 10000;
const std::string result_line = "          8 Hs.    15 Min.    1.999 Sec.";

std::vector<std::string> program() { return {std::getenv("ARCHOURS_BINARY")}; }

int row_of(const PtySession& s, std::string_view text) {
    for (int r = 1; r <= s.screen().rows(); ++r) {
        if (s.screen().row_text(r).find(text) != std::string::npos) return r;
    }
    return 0;
}

// Waits for the prompt and for the cursor shown after it.
bool at_prompt(PtySession& s, std::string_view prompt) {
    return s.wait_for(
        [&] {
            const int r = row_of(s, prompt);
            const CursorState c = s.screen().cursor();
            return r != 0 && c.visible && c.row == r && c.shape == CursorLook::underline;
        },
        limit);
}

void answer(PtySession& s, std::string_view prompt, std::string_view typed) {
    ASSERT_TRUE(at_prompt(s, prompt)) << s.screen().screen_text();
    s.send(typed);
}

void expect_handed_back(PtySession& s) {
    EXPECT_TRUE(same_settings(s.settings(), s.initial_settings()))
        << "now    " << describe(s.settings()) << "\nbefore " << describe(s.initial_settings());
    EXPECT_TRUE(s.screen().cursor().visible);
    EXPECT_EQ(s.screen().cursor().shape, CursorLook::block);
    EXPECT_TRUE(s.screen().pen_foreground().is_default);
    EXPECT_TRUE(s.screen().pen_background().is_default);
}

TEST(TerminalProgram, NormalRun) {
    for (int rows : {25, 24}) {
        SCOPED_TRACE(rows);
        PtyOptions o;
        o.rows = rows;
        PtySession s(program(), o);
        answer(s, "degrees....", "123\r");
        answer(s, "minutes....", "45\r");
        answer(s, "seconds ...", "30\r");
        ASSERT_TRUE(at_prompt(s, "press ENTER to finish"));
        EXPECT_TRUE(s.screen().cursor().blink) << "the underline blinks";

        const int title = row_of(s, "LONGITUDE CONVERSION DEGREES/HOURS");
        const int result = row_of(s, "Hs.");
        ASSERT_NE(title, 0);
        ASSERT_NE(result, 0);
        EXPECT_EQ(s.screen().row_text(result), result_line);
        // Yellow title, white heading, yellow typed digits, all on black.
        EXPECT_EQ(s.screen().cell(title, 11).foreground.index, 11);
        EXPECT_EQ(s.screen().cell(title, 11).background.index, 0);
        EXPECT_EQ(s.screen().cell(row_of(s, "DEGREES, MINUTES"), 11).foreground.index, 7);
        const int degrees = row_of(s, "degrees....");
        EXPECT_EQ(s.screen().row_text(degrees), "          degrees.... 123");
        EXPECT_EQ(s.screen().cell(degrees, 23).foreground.index, 11);
        EXPECT_EQ(s.screen().cell(degrees, 70).background.index, 0) << "the background painted, blanks too";

        s.send("\r");
        ASSERT_TRUE(s.wait_exit(limit));
        EXPECT_EQ(s.exit_code(), 0);
        expect_handed_back(s);
        // The screen stays; the shell goes on on the row below the last prompt.
        EXPECT_EQ(s.screen().row_text(result), result_line);
        EXPECT_EQ(s.screen().cursor().row, row_of(s, "press ENTER to finish") + 1);
        EXPECT_EQ(s.screen().cursor().column, 1);
    }
}

TEST(TerminalProgram, TypedAheadBeforeItStarts) {
    // Typed while the terminal still has the shell's settings (Enter made a
    // line feed there): the same keys.
    PtySession s(program());
    s.send("123\r45\r30\r\r");
    ASSERT_TRUE(s.wait_exit(limit)) << s.screen().screen_text();
    EXPECT_EQ(s.exit_code(), 0);
    EXPECT_NE(row_of(s, result_line), 0) << s.screen().screen_text();
    expect_handed_back(s);
}

TEST(TerminalProgram, EditingKeysFromTheTerminal) {
    PtySession s(program());
    // As a terminal sends them: "1x3", Left, Backspace (takes the x), Home,
    // Insert (a block cursor), then "12" before the rest, End, Enter: 1213.
    ASSERT_TRUE(at_prompt(s, "degrees...."));
    s.send("1x3" + s.key_bytes(EditKey::left) + "\x7f\x1b[H\x1b[2~");
    ASSERT_TRUE(s.wait_for(
        [&] { return s.screen().cursor().visible && s.screen().cursor().shape == CursorLook::block; }, limit))
        << "insert mode shows a block";
    s.send("12\x1b[F\r");
    answer(s, "minutes....", "45\r");
    answer(s, "seconds ...", "30\r");
    ASSERT_TRUE(at_prompt(s, "press ENTER to finish"));
    EXPECT_EQ(s.screen().row_text(row_of(s, "degrees....")), "          degrees.... 1213");
    s.send("\r");
    ASSERT_TRUE(s.wait_exit(limit));
    EXPECT_EQ(s.exit_code(), 0);
}

TEST(TerminalProgram, KeysInTheModesItSetsUntilItEnds) {
    // st: the one family of these keys with the keypad's mode set too.
    PtyOptions o;
    o.env = {"TERM=st-256color"};
    PtySession s(program(), o);
    ASSERT_TRUE(at_prompt(s, "degrees...."));
    EXPECT_EQ(s.key_bytes(EditKey::left), "\x1bOD") << "cursor keys in application mode";
    // st sends Delete as CSI 3 ~ only in keypad-transmit mode: 1293, Left,
    // Left, Delete is 123.
    s.send("1293");
    s.press(EditKey::left);
    s.press(EditKey::left);
    s.send("\x1b[3~\r");
    // PuTTY in that mode sends Ctrl-Left as the other form of Left: 12.34,
    // Ctrl-Left, 9 is 12.94.
    answer(s, "minutes....", "12.34\x1b[D9\r");
    answer(s, "seconds ...", "0\r");
    ASSERT_TRUE(at_prompt(s, "press ENTER to finish"));
    EXPECT_EQ(s.screen().row_text(row_of(s, "degrees....")), "          degrees.... 123");
    EXPECT_EQ(s.screen().row_text(row_of(s, "minutes....")), "          minutes.... 12.94");
    EXPECT_NE(s.output().find("\x1b="), std::string::npos) << "keypad in application mode";
    s.send("\r");
    ASSERT_TRUE(s.wait_exit(limit));
    expect_handed_back(s);
    EXPECT_EQ(s.key_bytes(EditKey::left), "\x1b[D") << "normal again for the shell";
    const std::size_t keypad_normal = s.output().rfind("\x1b>");
    EXPECT_TRUE(keypad_normal != std::string::npos && keypad_normal > s.output().rfind("\x1b="))
        << "keypad normal again";
}

TEST(TerminalProgram, TheLinuxConsoleKeepsItsKeypadAndCursorColour) {
    // Its keypad in application mode would send digits whatever Num Lock,
    // and it would show an OSC string as text.
    PtyOptions o;
    o.env = {"TERM=linux"};
    PtySession s(program(), o);
    ASSERT_TRUE(at_prompt(s, "degrees...."));
    EXPECT_EQ(s.key_bytes(EditKey::left), "\x1bOD");
    EXPECT_EQ(s.output().find("\x1b="), std::string::npos);
    EXPECT_EQ(s.output().find("\x1b]"), std::string::npos);
    s.send("\r\r\r\r");
    ASSERT_TRUE(s.wait_exit(limit));
    EXPECT_EQ(s.output().find("\x1b>"), std::string::npos);
    EXPECT_EQ(s.key_bytes(EditKey::left), "\x1b[D");
}

TEST(TerminalProgram, TooNarrowShowsANoticeAndWaitsWithTheKeys) {
    PtyOptions o;
    o.columns = 80;
    PtySession s(program(), o);
    answer(s, "degrees....", "12");
    ASSERT_TRUE(s.wait_for_text("degrees.... 12", limit));
    s.resize(25, 30);
    ASSERT_TRUE(s.wait_for_text("archours needs a terminal of", limit)) << s.screen().screen_text();
    s.send("3\r");
    s.pump(300);
    EXPECT_EQ(row_of(s, "degrees...."), 0) << "no key read, nothing drawn: " << s.screen().screen_text();
    s.resize(25, 80);
    // The same screen again, and then the keys that waited.
    answer(s, "minutes....", "45\r");
    EXPECT_EQ(s.screen().row_text(row_of(s, "degrees....")), "          degrees.... 123");
    answer(s, "seconds ...", "30\r");
    ASSERT_TRUE(at_prompt(s, "press ENTER to finish"));
    EXPECT_EQ(s.screen().row_text(row_of(s, "Hs.")), result_line);
    s.send("\r");
    ASSERT_TRUE(s.wait_exit(limit));
    EXPECT_EQ(s.exit_code(), 0);
}

TEST(TerminalProgram, TooNarrowStillBreaksOff) {
    // Under 40 columns a break still ends the program, as at a question:
    // the report, then any key.
    for (bool typed : {true, false}) {
        SCOPED_TRACE(typed ? "Ctrl-C" : "SIGINT");
        PtyOptions o;
        o.columns = 39;
        PtySession s(program(), o);
        ASSERT_TRUE(s.wait_for_text("archours needs a terminal of", limit)) << s.screen().screen_text();
        s.send("12");
        if (typed) {
            s.send("\x03");
        } else {
            s.pump(100);
            s.signal(SIGINT);
        }
        s.pump(300);  // the exit wait's pause
        s.send("k");
        ASSERT_TRUE(s.wait_exit(limit)) << "still running";
        EXPECT_EQ(s.exit_code(), 130);
    }
}

TEST(TerminalProgram, BreakThenAnyKey) {
    // Ctrl-C typed, and an interrupt sent from outside (Ctrl-Break).
    for (bool typed : {true, false}) {
        SCOPED_TRACE(typed ? "Ctrl-C" : "SIGINT");
        PtySession s(program());
        answer(s, "degrees....", "12");
        ASSERT_TRUE(s.wait_for_text("degrees.... 12", limit));
        if (typed) {
            s.send("\x03");
        } else {
            s.signal(SIGINT);
        }
        ASSERT_TRUE(s.wait_for_text("Hit any key to return to system", limit));
        const int degrees = row_of(s, "degrees....");
        EXPECT_EQ(s.screen().row_text(degrees), "          degrees.... 12*Break*");
        EXPECT_EQ(row_of(s, "Hit any key"), degrees + 1);
        s.pump(300);  // keys during the exit wait's pause would be discarded
        s.send("k");
        ASSERT_TRUE(s.wait_exit(limit));
        EXPECT_EQ(s.exit_code(), 130);
        expect_handed_back(s);
        EXPECT_EQ(s.screen().cursor().row, degrees + 2);
    }
}

TEST(TerminalProgram, InputAtItsEndWhileTheTerminalShows) {
    PtyOptions o;
    o.stdin_path = "/dev/null";
    PtySession s(program(), o);
    ASSERT_TRUE(s.wait_exit(limit));
    EXPECT_EQ(s.exit_code(), 1);
    EXPECT_NE(row_of(s, "Input past end of file in module ARCHOURS at address"), 0) << s.screen().screen_text();
    EXPECT_EQ(row_of(s, "Hit any key"), 0) << "no exit wait with input redirected";
    expect_handed_back(s);
}

TEST(TerminalProgram, SignalsAtAPrompt) {
    for (int sig : {SIGTERM, SIGHUP}) {
        PtySession s(program());
        answer(s, "degrees....", "12");
        ASSERT_TRUE(s.wait_for_text("degrees.... 12", limit));
        s.signal(sig);
        ASSERT_TRUE(s.wait_exit(limit));
        EXPECT_EQ(s.end_signal(), sig);
        expect_handed_back(s);
        EXPECT_NE(row_of(s, "degrees.... 12"), 0);
    }
}

TEST(TerminalProgram, StoppedAndContinuedInTheMiddleOfALine) {
    PtySession s(program());
    answer(s, "degrees....", "12");
    ASSERT_TRUE(s.wait_for_text("degrees.... 12", limit));
    s.signal(SIGTSTP);
    ASSERT_TRUE(s.wait_stopped(limit));
    s.pump(50);
    expect_handed_back(s);
    s.shell_writes("\x1b[2J\x1b[H[1]+  Stopped\r\n$ fg\r\n");
    s.signal(SIGCONT);
    ASSERT_TRUE(at_prompt(s, "degrees.... 12"));
    EXPECT_EQ(row_of(s, "Stopped"), 0);
    s.send("3\r");
    answer(s, "minutes....", "45\r");
    answer(s, "seconds ...", "30\r");
    ASSERT_TRUE(at_prompt(s, "press ENTER to finish"));
    EXPECT_NE(row_of(s, result_line), 0);
    s.send("\r");
    ASSERT_TRUE(s.wait_exit(limit));
    EXPECT_EQ(s.exit_code(), 0);
    expect_handed_back(s);
}

TEST(TerminalProgram, ResizedAtAPrompt) {
    PtySession s(program());
    answer(s, "degrees....", "123\r");
    ASSERT_TRUE(at_prompt(s, "minutes...."));
    s.resize(15, 100);
    // The screen is drawn again around the cursor; the rows above are out of sight.
    ASSERT_TRUE(at_prompt(s, "minutes...."));
    EXPECT_NE(row_of(s, "degrees.... 123"), 0);
    s.resize(25, 80);
    ASSERT_TRUE(s.wait_for([&] { return row_of(s, "LONGITUDE") == 5; }, limit));
    s.send("45\r");
    answer(s, "seconds ...", "30\r");
    ASSERT_TRUE(at_prompt(s, "press ENTER to finish"));
    EXPECT_NE(row_of(s, result_line), 0);
    s.send("\r");
    ASSERT_TRUE(s.wait_exit(limit));
    EXPECT_EQ(s.exit_code(), 0);
}

TEST(TerminalProgram, OutputToAFileTypingOnTheTerminal) {
    PtyOptions o;
    o.stdout_path = temp_path("program_stdout");
    PtySession s(program(), o);
    // The screen text goes to the file; what is typed shows on the terminal.
    for (const char* typed : {"123", "45", "30", ""}) {
        ASSERT_TRUE(s.wait_for([&] { return s.screen().cursor().shape == CursorLook::underline; }, limit));
        s.send(typed);
        if (*typed) {
            ASSERT_TRUE(s.wait_for_text(typed, limit));
        }
        s.send("\r");
        s.pump(100);
    }
    ASSERT_TRUE(s.wait_exit(limit));
    EXPECT_EQ(s.exit_code(), 0);
    expect_handed_back(s);
    std::ifstream in(o.stdout_path, std::ios::binary);
    std::stringstream file;
    file << in.rdbuf();
    EXPECT_NE(file.str().find("LONGITUDE CONVERSION DEGREES/HOURS"), std::string::npos);
    EXPECT_NE(file.str().find(result_line), std::string::npos) << file.str();
    ::unlink(o.stdout_path.c_str());
}

}  // namespace
}  // namespace archours::testing
