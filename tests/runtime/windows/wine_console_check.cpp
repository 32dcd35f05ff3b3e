// The Windows build in Wine's console, on a pseudo-terminal read back
// through a terminal emulator: the screens a user sees, the editing keys,
// the break with its exit wait, and the console as it was afterwards. The
// cursor's size, which the terminal never sees, and the key pairs come from
// a probe that asks the console itself.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "pty_session.h"

namespace archours::testing {
namespace {

constexpr int limit = 15000;  // Wine's start included

std::vector<std::string> under_wine(const std::string& program, const std::vector<std::string>& arguments = {}) {
    std::vector<std::string> argv{std::getenv("ARCHOURS_WINE_RUN"), std::getenv("ARCHOURS_WINE_PREFIX"),
                                  std::string(std::getenv("ARCHOURS_WINDOWS_BUILD")) + "/" + program};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return argv;
}

enum class Colour { none, white, yellow };

// Wine draws the console's default attribute (7 on 0) in the terminal's
// default colours, the others by their palette index.
bool shows(const ScreenCell& cell, Colour colour) {
    const bool black_background = cell.background.is_default || cell.background.index == 0;
    switch (colour) {
    case Colour::none: return true;
    case Colour::white: return black_background && (cell.foreground.is_default || cell.foreground.index == 7);
    case Colour::yellow: return black_background && !cell.foreground.is_default && cell.foreground.index == 11;
    }
    return false;
}

struct Row {
    int number;
    std::string text;
    Colour colour = Colour::none;  // of the row's first non-blank character
};

void expect_rows(const PtySession& s, const std::vector<Row>& rows) {
    for (const Row& r : rows) {
        const std::string text = s.screen().row_text(r.number);
        EXPECT_EQ(text, r.text) << "row " << r.number << "\n" << s.screen().screen_text();
        const auto first = text.find_first_not_of(' ');
        if (first == std::string::npos) continue;
        EXPECT_TRUE(shows(s.screen().cell(r.number, static_cast<int>(first) + 1), r.colour)) << "row " << r.number;
    }
}

// Wine's console sets the terminal raw a little after it first draws, and
// drops what was typed before: keys are sent only once it has.
bool reading_keys_at(PtySession& s, int row, int column) {
    return s.wait_for_cursor_at(row, column, limit) && s.wait_for([&] { return (s.settings().c_lflag & ECHO) == 0; }, limit);
}

// Wine's console host puts the terminal's settings back as it ends, a little
// after the program.
void expect_console_put_back(PtySession& s) {
    EXPECT_TRUE(s.wait_for([&] { return same_settings(s.settings(), s.initial_settings()); }, limit))
        << describe(s.settings()) << "\n" << describe(s.initial_settings());
    EXPECT_TRUE(s.screen().cursor().visible);
}

TEST(WineConsole, NormalRunScreen) {
    PtySession s(under_wine("archours.exe"));
    ASSERT_TRUE(reading_keys_at(s, 10, 23)) << s.screen().screen_text();
    s.send("123\r");
    ASSERT_TRUE(s.wait_for_cursor_at(11, 23, limit));
    s.send("45\r");
    ASSERT_TRUE(s.wait_for_cursor_at(12, 23, limit));
    s.send("30\r");
    ASSERT_TRUE(s.wait_for_cursor_at(20, 48, limit)) << s.screen().screen_text();
    expect_rows(s, {{1, ""},
                    {2, ""},
                    {3, ""},
                    {4, ""},
                    {5, "          LONGITUDE CONVERSION DEGREES/HOURS", Colour::yellow},
                    {6, ""},
                    {7, ""},
                    {8, "          DEGREES, MINUTES and SECONDS OF ARC", Colour::white},
                    {9, ""},
                    {10, "          degrees.... 123", Colour::yellow},
                    {11, "          minutes.... 45", Colour::yellow},
                    {12, "          seconds ... 30", Colour::yellow},
                    {13, ""},
                    {14, ""},
                    {15, "          HOURS, MINUTES and SECONDS OF TIME", Colour::white},
                    {16, ""},
                    {17, "          8 Hs.    15 Min.    1.999 Sec.", Colour::yellow},
                    {18, ""},
                    {19, ""},
                    {20, "                          press ENTER to finish", Colour::white}});
    EXPECT_TRUE(shows(s.screen().cell(10, 23), Colour::yellow)) << "typed text in the question's colour";
    s.send("\r");
    ASSERT_TRUE(s.wait_exit(limit));
    EXPECT_EQ(s.exit_code(), 0);
    EXPECT_EQ(s.screen().cursor().row, 21);
    expect_console_put_back(s);
}

TEST(WineConsole, RefusedLine) {
    PtySession s(under_wine("archours.exe"));
    ASSERT_TRUE(reading_keys_at(s, 10, 23));
    s.send("abc\r");
    ASSERT_TRUE(s.wait_for_cursor_at(13, 23, limit)) << s.screen().screen_text();
    expect_rows(s, {{10, "          degrees.... abc", Colour::yellow},
                    {11, ""},
                    {12, "Redo from start", Colour::yellow},
                    {13, "          degrees....", Colour::yellow}});
}

// Each step: keys typed (Home and End as Wine knows them), then the line and
// where the cursor shows.
struct EditStep {
    const char* keys;
    const char* line;
    int column;
};

TEST(WineConsole, EditingKeys) {
    PtySession s(under_wine("archours.exe"));
    ASSERT_TRUE(reading_keys_at(s, 10, 23));
    const std::string prompt = "          degrees....";
    const EditStep steps[] = {
        {"1234", " 1234", 27},
        {"\x1b[D\x1b[D", " 1234", 25},     // Left twice
        {"\x1b[2~" "9", " 12934", 26},     // Ins, then a character goes in
        {"\x1b[H", " 12934", 23},          // Home
        {"\x7f", " 2934", 23},             // Backspace at the start takes the first
        {"\x1b[F", " 2934", 27},           // End
        {"\x1b", "", 23},                  // Esc erases the line
    };
    for (const EditStep& step : steps) {
        s.send(step.keys);
        const std::string want = prompt + step.line;
        EXPECT_TRUE(s.wait_for([&] { return s.screen().row_text(10) == want && s.screen().cursor().column == step.column; },
                               limit))
            << "after " << ::testing::PrintToString(std::string(step.keys)) << ": " << s.screen().row_text(10)
            << ", cursor column " << s.screen().cursor().column;
    }
    s.send("7\r");
    ASSERT_TRUE(s.wait_for_cursor_at(11, 23, limit));
    EXPECT_EQ(s.screen().row_text(10), prompt + " 7");
}

TEST(WineConsole, CtrlCBreaksAndTheExitWaitTakesOneKey) {
    PtySession s(under_wine("archours.exe"));
    ASSERT_TRUE(reading_keys_at(s, 10, 23));
    s.send("12");
    ASSERT_TRUE(s.wait_for_cursor_at(10, 25, limit));
    s.send("\x03");
    ASSERT_TRUE(s.wait_for_text("Hit any key to return to system", limit)) << s.screen().screen_text();
    expect_rows(s, {{10, "          degrees.... 12*Break*", Colour::yellow},
                    {11, "Hit any key to return to system", Colour::white}});
    s.pump(500);  // past the pause, whose keys are discarded
    EXPECT_FALSE(s.exited());
    s.send(" ");
    ASSERT_TRUE(s.wait_exit(limit));
    EXPECT_EQ(s.exit_code(), 130);
    EXPECT_EQ(s.screen().cursor().row, 12);
    EXPECT_EQ(s.screen().cursor().column, 1);
    expect_console_put_back(s);
}

// Keys and Ctrl-C in one write, as a paste or a quick typist sends them.
// Wine's console host leaves the terminal's ISIG on: the terminal driver
// makes Ctrl-C a signal at once (a control event for the program), ahead of
// the keys still to be read from it. Unless NOFLSH is set it also drops
// those keys, and no program can see them; with it set they reach the
// console, and must come before the break.
TEST(WineConsole, KeysTypedInOneBurstWithCtrlCComeBeforeTheBreak) {
    std::vector<std::string> argv{"/bin/sh", "-c", "stty noflsh && exec \"$0\" \"$@\""};
    const std::vector<std::string> wine = under_wine("archours.exe");
    argv.insert(argv.end(), wine.begin(), wine.end());
    PtySession s(argv);
    ASSERT_TRUE(reading_keys_at(s, 10, 23)) << s.screen().screen_text();
    ASSERT_TRUE(s.settings().c_lflag & NOFLSH) << describe(s.settings());
    s.send("12\x03");
    ASSERT_TRUE(s.wait_for_text("Hit any key to return to system", limit)) << s.screen().screen_text();
    EXPECT_EQ(s.screen().row_text(10), "          degrees.... 12*Break*");
    s.pump(500);  // past the pause, whose keys are discarded
    s.send(" ");
    ASSERT_TRUE(s.wait_exit(limit));
    EXPECT_EQ(s.exit_code(), 130);
}

TEST(WineConsole, BreakWhileThePipeKeepsItWaiting) {
    // sleep 60 | archours.exe: SIGINT, which Wine makes a Ctrl-C event, or
    // Ctrl-C typed (which the terminal, left cooked by Wine, also echoes).
    for (bool typed : {false, true}) {
        SCOPED_TRACE(typed ? "Ctrl-C" : "SIGINT");
        PtyOptions o;
        o.stdin_pipe = true;
        PtySession s(under_wine("archours.exe"), o);
        ASSERT_TRUE(s.wait_for_text("degrees....", limit));
        s.feed_stdin("12");
        s.pump(300);
        if (typed) {
            s.send("\x03");
        } else {
            s.signal(SIGINT);
        }
        ASSERT_TRUE(s.wait_exit(limit)) << "still waiting on the pipe";
        EXPECT_EQ(s.exit_code(), 130);
        const std::string row = s.screen().row_text(10);
        EXPECT_TRUE(row.starts_with("          degrees.... ") && row.ends_with("12*Break*")) << row;
        EXPECT_FALSE(s.wait_for_text("Hit any key", 0)) << "no exit wait with input redirected";
    }
}

TEST(WineConsole, FortyColumnWindow) {
    PtyOptions o;
    o.columns = 40;
    PtySession s(under_wine("archours.exe"), o);
    ASSERT_TRUE(s.wait_for_cursor_at(12, 23, limit)) << s.screen().screen_text();
    expect_rows(s, {{5, "          LONGITUDE CONVERSION DEGREES/H", Colour::yellow},
                    {6, "OURS", Colour::yellow},
                    {9, "          DEGREES, MINUTES and SECONDS O", Colour::white},
                    {10, "F ARC", Colour::white}});
}

// The notice as a 30-column window shows it, a row of its own for what
// does not fit, and nothing of the screen beside it.
void expect_notice_alone(const PtySession& s) {
    expect_rows(s, {{1, "archours needs a terminal of", Colour::white}, {2, "at least 40 columns", Colour::white}, {3, ""}});
    EXPECT_EQ(s.screen().screen_text().find("degrees"), std::string::npos) << s.screen().screen_text();
}

// The screen holds these texts, in this order.
void expect_in_order(const PtySession& s, const std::vector<std::string>& texts) {
    const std::string screen = s.screen().screen_text();
    std::size_t at = 0;
    for (const std::string& t : texts) {
        at = screen.find(t, at);
        ASSERT_NE(at, std::string::npos) << "no " << t << " after the texts before it\n" << screen;
    }
}

// The console's size, as the probe's host mode takes it: a file whose new
// COLUMNSxROWS it sets the console to, and copies when done; the terminal's
// size is set beside it.
class ConsoleSize {
public:
    ConsoleSize() : path_(::testing::TempDir() + "archours_console_size_" + std::to_string(::getpid())) {}
    ~ConsoleSize() {
        std::remove(path_.c_str());
        std::remove((path_ + ".done").c_str());
    }
    // The path as the Windows program sees it (Wine's Z: is the root).
    std::string windows_path() const {
        std::string p = "Z:" + path_;
        std::replace(p.begin(), p.end(), '/', '\\');
        return p;
    }
    // `window_only`: the buffer stays as it is, so no size event comes.
    bool set(PtySession& s, int columns, int rows, bool window_only) {
        s.resize(rows, columns);
        const std::string request = std::to_string(columns) + "x" + std::to_string(rows) + (window_only ? " window" : "");
        const std::string part = path_ + ".part";
        std::ofstream(part) << request;
        std::rename(part.c_str(), path_.c_str());
        return s.wait_for([&] { return file_text(path_ + ".done") == request; }, limit);
    }

private:
    static std::string file_text(const std::string& path) {
        std::ifstream f(path);
        std::ostringstream text;
        text << f.rdbuf();
        return text.str();
    }
    std::string path_;
};

struct NarrowCase {
    const char* name;
    int columns_at_start;
    bool window_only;         // the console's buffer kept: no size event
    const char* keys_before;  // typed before the window is made narrow,
    int row, column;          // leaving the cursor there
    const char* keys_narrow;  // while it is narrow; the first shows the notice when no event does
};

// A window narrower than the 40-column screen shows the notice instead, and
// no key is taken until it is wide enough again: the dialogue typed
// meanwhile, to its last Enter, waits and then runs as typed.
TEST(WineConsole, TooNarrowAWindowShowsTheNoticeAndKeepsTheKeys) {
    const NarrowCase cases[] = {
        {"narrow at start", 30, false, "", 0, 0, "123\r45\r30\r\r"},
        {"narrowed while a key is awaited", 80, false, "123\r", 11, 23, "45\r30\r\r"},
        // The first key typed shows the notice: it is the last Enter, so that
        // the program would end if it were taken. The widening is found
        // without a key.
        {"only the window narrowed and widened, with no size event", 80, true, "123\r45\r30\r", 20, 48, "\r"},
    };
    for (const NarrowCase& c : cases) {
        SCOPED_TRACE(c.name);
        ConsoleSize size;
        PtyOptions o;
        o.columns = c.columns_at_start;
        PtySession s(under_wine("windows_probe.exe", {"host", size.windows_path()}), o);
        if (c.columns_at_start >= 40) {
            ASSERT_TRUE(reading_keys_at(s, 10, 23)) << s.screen().screen_text();
            s.send(c.keys_before);
            ASSERT_TRUE(s.wait_for_cursor_at(c.row, c.column, limit)) << s.screen().screen_text();
            ASSERT_TRUE(size.set(s, 30, 25, c.window_only));
        }
        ASSERT_TRUE(s.wait_for([&] { return (s.settings().c_lflag & ECHO) == 0; }, limit));
        std::string narrow = c.keys_narrow;
        if (c.window_only) {
            s.send(narrow.substr(0, 1));
            narrow.erase(0, 1);
        }
        ASSERT_TRUE(s.wait_for([&] { return s.screen().row_text(2) == "at least 40 columns"; }, limit))
            << s.screen().screen_text();
        s.send(narrow);
        s.pump(1500);  // long enough for the keys, if taken, to end the program
        ASSERT_FALSE(s.exited()) << "keys were taken while the window was too narrow\n" << s.screen().screen_text();
        expect_notice_alone(s);
        EXPECT_FALSE(s.screen().cursor().visible);
        ASSERT_TRUE(size.set(s, 80, 25, c.window_only));
        ASSERT_TRUE(s.wait_exit(limit)) << s.screen().screen_text();
        EXPECT_EQ(s.exit_code(), 0);
        expect_in_order(s, {"LONGITUDE CONVERSION", "degrees.... 123", "minutes.... 45", "seconds ... 30",
                            "8 Hs.    15 Min.    1.999 Sec.", "press ENTER to"});
        EXPECT_EQ(s.screen().screen_text().find("archours needs"), std::string::npos) << s.screen().screen_text();
    }
}

TEST(WineConsole, TooNarrowAWindowAtTheEndLeavesTheNoticeWithTheShellBelowIt) {
    // printf '123\r45\r30\r\r' | archours.exe: no key is awaited, so the
    // program ends while the notice shows.
    PtyOptions o;
    o.columns = 30;
    o.stdin_pipe = true;
    PtySession s(under_wine("archours.exe"), o);
    s.feed_stdin("123\r45\r30\r\r");
    s.close_stdin();
    ASSERT_TRUE(s.wait_exit(limit)) << s.screen().screen_text();
    EXPECT_EQ(s.exit_code(), 0);
    expect_notice_alone(s);
    EXPECT_EQ(s.screen().cursor().row, 3);
    EXPECT_EQ(s.screen().cursor().column, 1);
    expect_console_put_back(s);
}

// The probe's report, a line each, below where the terminal's cursor was.
std::string probe_report(const std::string& argument, const std::string& keys = "") {
    PtySession s(under_wine("windows_probe.exe", {argument}));
    if (!keys.empty()) {
        EXPECT_TRUE(reading_keys_at(s, 2, 5));
        s.send(keys);
    }
    EXPECT_TRUE(s.wait_exit(limit)) << s.screen().screen_text();
    EXPECT_EQ(s.exit_code(), 0);
    expect_console_put_back(s);
    return s.screen().screen_text();
}

std::string line_with(const std::string& screen, const std::string& start) {
    const auto at = screen.find(start);
    if (at == std::string::npos) return "";
    return screen.substr(at, screen.find('\n', at) - at);
}

TEST(WineConsole, CursorSizeForEachShapeAndTheConsoleAsFoundAfterwards) {
    const std::string screen = probe_report("cursor");
    const std::string start = line_with(screen, "start: cursor ");
    ASSERT_FALSE(start.empty()) << screen;
    // "start: cursor SIZE VISIBILITY, input mode MODE"
    const std::string size_at_start = start.substr(14, start.find(' ', 14) - 14);
    const std::string mode_at_start = start.substr(start.rfind(' ') + 1);
    EXPECT_EQ(line_with(screen, "taken over: "), "taken over: input mode 0008") << "window events only";
    EXPECT_EQ(line_with(screen, "underline: "), "underline: cursor 12 shown");
    EXPECT_EQ(line_with(screen, "half_block: "), "half_block: cursor 50 shown");
    EXPECT_EQ(line_with(screen, "default: "), "default: cursor " + size_at_start + " shown");
    EXPECT_EQ(line_with(screen, "hidden: "), "hidden: cursor " + size_at_start + " hidden");
    EXPECT_EQ(line_with(screen, "handed back: "),
              "handed back: cursor " + size_at_start + " shown, input mode " + mode_at_start);
}

TEST(WineConsole, KeyPairsFromTheTerminal) {
    // What Wine's console makes of a terminal's keys: the grey keys come
    // without their enhanced mark, so they have the keypad's pairs. (Ctrl-C,
    // which flushes the keys before it, is the break test's.)
    const std::string keys =
        "a\t\x7f\x1b[D\x1b[1;5D\x1b[1;5C\x1b[1;5F\x1b[H\x1b[F\x1b[2~\x1b[3~\x1b[5~\x1b[23~\r";
    const std::string screen = probe_report("keys", keys);
    std::string pairs;
    for (std::size_t at = screen.find("key "); at != std::string::npos; at = screen.find("key ", at + 1)) {
        pairs += screen.substr(at + 4, 5) + " ";
    }
    EXPECT_EQ(pairs, "61:1E 09:0F 08:0E 00:4B 00:73 00:74 00:75 00:47 00:4F 00:52 00:53 00:49 00:85 0D:1C ") << screen;
}

}  // namespace
}  // namespace archours::testing
