// What the README and the manual page say of the keys and the screen that
// the old program's users may not expect, held on the built program on a
// pseudo-terminal: Tab is a key, a move ends insert mode, Ctrl-D and Ctrl-Z
// are typed characters, and the width is the one the terminal had at start.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "pty_session.h"

namespace archours::testing {
namespace {

constexpr int limit = 5000;

std::vector<std::string> program() { return {std::getenv("ARCHOURS_BINARY")}; }

// Types `keys` at the degrees prompt, then Enter: the row of the answer.
std::string degrees_row_after(const std::string& keys) {
    PtySession s(program());
    EXPECT_TRUE(s.wait_for_cursor_at(10, 23, limit)) << s.screen().screen_text();
    s.send(keys);
    s.pump(100);
    const std::string row = s.screen().row_text(10);
    s.send("\r");
    EXPECT_TRUE(s.wait_for_cursor_at(11, 23, limit) || s.wait_for_text("Redo from start", limit));
    return row;
}

TEST(DocumentedKeys, TabPutsInBlanksToTheNextMultipleOfEight) {
    EXPECT_EQ(degrees_row_after("1\t2"), "          degrees.... 1       2");
}

TEST(DocumentedKeys, AMoveEndsInsertMode) {
    PtySession probe(program());
    ASSERT_TRUE(probe.wait_for_cursor_at(10, 23, limit));
    const std::string home = probe.key_bytes(EditKey::home), right = probe.key_bytes(EditKey::right),
                      ins = probe.key_bytes(EditKey::insert);
    // Insert mode puts the 9 before "12"; after Right the 5 overwrites the 2.
    EXPECT_EQ(degrees_row_after("12" + home + ins + "9" + right + "5"), "          degrees.... 915");
    // Without the move it inserts: Backspace keeps insert mode.
    EXPECT_EQ(degrees_row_after("12" + home + ins +
                                "9\x7f"
                                "5"),
              "          degrees.... 512");
}

TEST(DocumentedKeys, CtrlDAndCtrlZAreTypedCharacters) {
    PtySession s(program());
    ASSERT_TRUE(s.wait_for_cursor_at(10, 23, limit));
    s.send("1\x04\x1a");
    ASSERT_TRUE(s.wait_for_cursor_at(10, 26, limit)) << s.screen().screen_text();
    EXPECT_EQ(s.screen().row_text(10), "          degrees.... 1\u2666\u2192");
    EXPECT_FALSE(s.exited());
    s.send("\r");
    EXPECT_TRUE(s.wait_for_text("Redo from start", limit)) << "not a number, and no end of the input";
}

TEST(DocumentedKeys, TheWidthIsTheOneAtStart) {
    PtyOptions o;
    o.columns = 60;  // the 40-column screen
    PtySession s(program(), o);
    // The title and the heading wrap, and take a row more each.
    ASSERT_TRUE(s.wait_for_cursor_at(12, 23, limit)) << s.screen().screen_text();
    s.resize(25, 100);
    s.pump(200);
    // Widened, the screen keeps 40 columns: a typed line wraps at column 40.
    s.send("1234567890123456789012345");
    ASSERT_TRUE(s.wait_for_cursor_at(13, 8, limit)) << s.screen().screen_text();
    EXPECT_EQ(s.screen().row_text(12), "          degrees.... 123456789012345678");
    EXPECT_EQ(s.screen().row_text(13), "9012345");
}

}  // namespace
}  // namespace archours::testing
