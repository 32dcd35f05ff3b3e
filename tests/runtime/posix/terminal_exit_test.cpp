// Every way out leaves the terminal as it was: the same settings, the
// content kept, a plain pen, the cursor shown in the terminal's own shape.
// A stop gives the terminal back for the while and takes it again after.
#include <gtest/gtest.h>

#include <csignal>

#include "terminal_probe_run.h"

namespace archours::testing {
namespace {

constexpr int limit = 10000;

void expect_terminal_as_before(PtySession& s, bool content_kept = true) {
    EXPECT_TRUE(same_settings(s.settings(), s.initial_settings()))
        << "now    " << describe(s.settings()) << "\nbefore " << describe(s.initial_settings());
    const CursorState c = s.screen().cursor();
    EXPECT_TRUE(c.visible);
    EXPECT_EQ(c.shape, CursorLook::block) << "the terminal's own shape";
    EXPECT_TRUE(s.screen().pen_foreground().is_default);
    EXPECT_TRUE(s.screen().pen_background().is_default);
    if (content_kept) {
        EXPECT_EQ(s.screen().row_text(2), "still here") << "the content stays";
    }
}

enum class End { exit_code, signal, fault };

struct Way {
    const char* name;
    std::vector<std::string> last_steps;
    int send_signal;  // sent once the cursor shows, while a key is awaited
    End end;
    int expected;     // exit code or signal
};

TEST(TerminalExit, EveryWayOutPutsTheTerminalBack) {
    const Way ways[] = {
        {"hand back, then exit", {"keys:1", "handback", "exit:0"}, 0, End::exit_code, 0},
        {"exit without hand back", {"keys:1", "exit:3"}, 0, End::exit_code, 3},
        {"SIGTERM while a key is awaited", {"keys:1", "exit:0"}, SIGTERM, End::signal, SIGTERM},
        {"SIGHUP", {"keys:1", "exit:0"}, SIGHUP, End::signal, SIGHUP},
        {"SIGQUIT", {"keys:1", "exit:0"}, SIGQUIT, End::signal, SIGQUIT},
        {"a fault", {"keys:1", "crash"}, 0, End::fault, SIGSEGV},
        {"abort", {"keys:1", "abort"}, 0, End::signal, SIGABRT},
        {"SIGFPE raised", {"keys:1", "divide"}, 0, End::fault, SIGFPE},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        std::vector<std::string> steps = {"takeover", "text:2:1:14:" + hex("still here"), "cursor:3:5:u"};
        steps.insert(steps.end(), way.last_steps.begin(), way.last_steps.end());
        ProbeRun probe(steps);
        PtySession& s = probe.session();
        ASSERT_TRUE(s.wait_for([&] { return s.screen().cursor().shape == CursorLook::underline; }, limit));
        EXPECT_FALSE(same_settings(s.settings(), s.initial_settings())) << "raw while the program runs";
        if (way.send_signal != 0) {
            s.signal(way.send_signal);
        } else {
            s.send("k");
        }
        ASSERT_TRUE(s.wait_exit(limit));
        switch (way.end) {
        case End::exit_code: EXPECT_EQ(s.exit_code(), way.expected); break;
        case End::signal: EXPECT_EQ(s.end_signal(), way.expected); break;
        case End::fault:
            // Under the sanitizers their handler has the last word, and
            // exits with a code of its own.
            EXPECT_TRUE(s.end_signal() == way.expected || s.exit_code() > 0)
                << "signal " << s.end_signal() << " code " << s.exit_code();
            break;
        }
        // A sanitizer's report may have scrolled the content away.
        expect_terminal_as_before(s, way.end != End::fault || s.end_signal() != 0);
    }
}

TEST(TerminalExit, IgnoredSignalsStayIgnored) {
    // As under nohup: a hangup does not end the program, nor does a stop
    // request stop it.
    PtyOptions o;
    o.ignored_signals = {SIGHUP, SIGTSTP};
    ProbeRun probe({"takeover", "text:2:1:7:" + hex("still here"), "cursor:3:5:u", "keys:1", "handback", "exit:0"}, o);
    PtySession& s = probe.session();
    ASSERT_TRUE(s.wait_for([&] { return s.screen().cursor().shape == CursorLook::underline; }, limit));
    s.signal(SIGHUP);
    s.signal(SIGTSTP);
    s.pump(200);
    EXPECT_FALSE(s.exited());
    EXPECT_FALSE(s.stopped());
    s.send("x");
    ASSERT_TRUE(s.wait_exit(limit));
    EXPECT_EQ(s.exit_code(), 0);
    expect_terminal_as_before(s);
}

TEST(TerminalExit, AStopTheKernelDropsLeavesTheTerminalAsTheProgramNeedsIt) {
    // As the terminal's own command: the process group is orphaned and the
    // stop never happens, nor does a continue come.
    PtyOptions o;
    o.orphaned = true;
    ProbeRun probe({"takeover", "text:2:1:7:" + hex("still here"), "cursor:3:5:u", "keys:1", "handback", "exit:0"}, o);
    PtySession& s = probe.session();
    ASSERT_TRUE(s.wait_for([&] { return s.screen().cursor().shape == CursorLook::underline; }, limit));
    const termios raw = s.settings();
    s.signal(SIGTSTP);
    ASSERT_TRUE(s.wait_for([&] { return same_settings(s.settings(), raw) && s.screen().cursor().visible &&
                                        s.screen().cursor().shape == CursorLook::underline; },
                           limit))
        << "raw again, the cursor as it was: " << describe(s.settings());
    EXPECT_FALSE(s.stopped());
    EXPECT_EQ(s.screen().row_text(2), "still here");
    s.send("k");
    ASSERT_TRUE(s.wait_exit(limit));
    EXPECT_EQ(s.exit_code(), 0);
    expect_terminal_as_before(s);
}

TEST(TerminalExit, StopGivesTheTerminalBackAndContinueTakesItAgain) {
    ProbeRun probe({"takeover", "text:2:1:7:" + hex("still here"), "text:10:1:30:" + hex("drawn again"),
                    "cursor:3:5:u", "keys:1", "handback", "exit:0"});
    PtySession& s = probe.session();
    ASSERT_TRUE(s.wait_for([&] { return s.screen().cursor().shape == CursorLook::underline; }, limit));
    const termios raw = s.settings();
    EXPECT_FALSE(same_settings(raw, s.initial_settings()));

    s.signal(SIGTSTP);
    ASSERT_TRUE(s.wait_stopped(limit));
    s.pump(50);
    expect_terminal_as_before(s);

    // The shell has the terminal meanwhile and writes over it.
    s.shell_writes("\x1b[2J\x1b[Hshell was here\r\n");
    s.pump(50);
    ASSERT_EQ(s.screen().row_text(1), "shell was here");

    s.signal(SIGCONT);
    ASSERT_TRUE(s.wait_for([&] { return s.screen().row_text(10) == "drawn again"; }, limit));
    ASSERT_TRUE(s.wait_for([&] { return s.screen().cursor().shape == CursorLook::underline; }, limit));
    EXPECT_EQ(s.screen().row_text(1), "") << "everything drawn again";
    EXPECT_EQ(s.screen().row_text(2), "still here");
    EXPECT_EQ(s.screen().cursor().row, 3);
    EXPECT_EQ(s.screen().cursor().column, 5);
    EXPECT_TRUE(same_settings(s.settings(), raw)) << "raw again";

    s.send("k");
    ASSERT_TRUE(s.wait_exit(limit));
    EXPECT_EQ(s.exit_code(), 0);
    expect_terminal_as_before(s);
}

// What each family of terminals is set to while the program runs, and the
// bytes that put it back, in their order: the keys before the strings, since
// mlterm drops the sequence that follows an OSC ended by BEL.
struct Family {
    const char* name;
    std::vector<std::string> env;
    std::string colour_answer;  // to OSC 12 ?; empty: no answer
    bool shape_answered;        // DECRQSS answered (as the emulator does: a blinking block)
    bool asks_shape;
    std::string set;         // at take-over, and again after a stop
    std::string end;         // pen, keys, shape, colour
    std::string run_colour;  // the start of the cursor colour while it runs; empty: none
};

const Family families[] = {
    {"xterm", {"TERM=xterm-256color"}, "", true, true, "\x1b[?1h", "\x1b[0m\x1b[?1l\x1b[1 q\x1b]112\a",
     "\x1b]12;rgb:"},
    {"xterm, no shape answered", {"TERM=xterm"}, "", false, true, "\x1b[?1h", "\x1b[0m\x1b[?1l\x1b[0 q\x1b]112\a",
     "\x1b]12;rgb:"},
    {"linux console", {"TERM=linux"}, "", true, false, "\x1b[?1h", "\x1b[0m\x1b[?1l\x1b[0 q", ""},
    {"rxvt, its colour answered", {"TERM=rxvt-unicode-256color"}, "rgb:1111/2222/3333", false, true,
     "\x1b[?1h\x1b=", "\x1b[0m\x1b[?1l\x1b>\x1b[2 q\x1b]12;rgb:1111/2222/3333\a", "\x1b]12;rgb:"},
    {"rxvt, no answer (as installed)", {"TERM=rxvt-unicode-256color"}, "", false, true, "\x1b[?1h\x1b=",
     "\x1b[0m\x1b[?1l\x1b>\x1b[2 q\x1b]12;rgb:0000/0000/0000\a", "\x1b]12;rgb:"},
    {"st, no answer", {"TERM=st-256color"}, "", false, true, "\x1b[?1h\x1b=", "\x1b[0m\x1b[?1l\x1b>\x1b[0 q", ""},
    {"st, its colour answered", {"TERM=st-256color"}, "rgb:cccc/cccc/cccc", false, true, "\x1b[?1h\x1b=",
     "\x1b[0m\x1b[?1l\x1b>\x1b[0 q\x1b]12;rgb:cccc/cccc/cccc\a", "\x1b]12;rgb:"},
    {"mlterm", {"TERM=mlterm"}, "", true, true, "\x1b[?1h\x1b=", "\x1b[0m\x1b[?1l\x1b>\x1b[1 q\x1b]112\x1b\\",
     "\x1b]12;rgb:"},
    {"GNU screen", {"TERM=screen"}, "", true, false, "\x1b[?1h", "\x1b[0m\x1b[?1l\x1b]112\a", "\x1b]12;rgb:"},
    {"tmux", {"TERM=screen", "TMUX=/tmp/tmux-0/default,1,0"}, "", true, true, "\x1b[?1h\x1b=",
     "\x1b[0m\x1b[?1l\x1b>\x1b[1 q\x1b]112\a", "\x1b]12;rgb:"},
};

enum class WayOut { normal_end, sigterm, sighup, stop_and_continue };

// The bytes of the end come after the last setting of the modes.
void expect_ends(const std::string& out, const Family& f, std::size_t from) {
    const std::size_t set = out.find(f.set, from);
    ASSERT_NE(set, std::string::npos) << "modes set";
    EXPECT_NE(out.find(f.end, set), std::string::npos) << "put back in order: " << ::testing::PrintToString(out.substr(set));
    EXPECT_EQ(out.find("\x1bP$q q") != std::string::npos, f.asks_shape) << "the cursor shape asked";
}

TEST(TerminalExit, EachFamilyIsPutBackAsItWasSetOnEveryWayOut) {
    for (const Family& f : families) {
        for (WayOut way : {WayOut::normal_end, WayOut::sigterm, WayOut::sighup, WayOut::stop_and_continue}) {
            SCOPED_TRACE(std::string(f.name) + ", way out " + std::to_string(static_cast<int>(way)));
            PtyOptions o;
            o.env = f.env;
            o.cursor_colour = f.colour_answer;
            o.answers_cursor_shape = f.shape_answered;
            ProbeRun probe({"takeover", "text:2:1:14:" + hex("still here"), "cursor:3:5:u", "keys:1", "handback",
                            "exit:0"},
                           o);
            PtySession& s = probe.session();
            ASSERT_TRUE(s.wait_for_cursor_at(3, 5, limit));
            const std::string& out = s.output();
            EXPECT_NE(out.find(f.set), std::string::npos) << "the family's modes";
            if (f.set.find("\x1b=") == std::string::npos) {
                EXPECT_EQ(out.find("\x1b="), std::string::npos) << "the keypad left alone";
            }
            EXPECT_EQ(out.find("\x1b]12;rgb:") != std::string::npos, !f.run_colour.empty()) << "a cursor colour";
            if (way == WayOut::stop_and_continue) {
                s.signal(SIGTSTP);
                ASSERT_TRUE(s.wait_stopped(limit));
                s.pump(50);
                expect_ends(out, f, 0);
                const std::size_t stopped_at = out.size();
                s.signal(SIGCONT);
                ASSERT_TRUE(s.wait_for([&] { return out.find(f.set, stopped_at) != std::string::npos; }, limit))
                    << "set again";
                ASSERT_TRUE(s.wait_for_cursor_at(3, 5, limit));
                s.send("k");
                ASSERT_TRUE(s.wait_exit(limit));
                expect_ends(out, f, stopped_at);
                continue;
            }
            if (way == WayOut::normal_end) s.send("k");
            if (way == WayOut::sigterm) s.signal(SIGTERM);
            if (way == WayOut::sighup) s.signal(SIGHUP);
            ASSERT_TRUE(s.wait_exit(limit));
            expect_ends(out, f, 0);
            expect_terminal_as_before(s);
        }
    }
}

}  // namespace
}  // namespace archours::testing
