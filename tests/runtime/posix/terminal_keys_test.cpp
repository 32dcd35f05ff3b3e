// Keys typed on a pseudo-terminal reach the program as PC key pairs: raw
// mode lets every control key through, Esc is told from a sequence by time,
// a sequence may come in pieces, a break from outside joins the type-ahead.
#include <gtest/gtest.h>

#include <csignal>

#include "terminal_probe_run.h"

namespace archours::testing {
namespace {

constexpr int limit = 10000;

// Starts the probe reading `count` keys once READY is on the screen.
std::vector<std::string> ready_then(std::vector<std::string> steps) {
    std::vector<std::string> all = {"takeover", "text:1:1:7:" + hex("READY"), "present"};
    all.insert(all.end(), steps.begin(), steps.end());
    all.insert(all.end(), {"handback", "exit:0"});
    return all;
}

TEST(TerminalKeys, ControlKeysAreKeysNotSignalsOrFlowControl) {
    const struct {
        const char* bytes;
        const char* key;
    } cases[] = {
        {"\x03", "key 03 2E"},        // Ctrl-C, not SIGINT
        {"\x1a", "key 1A 2C"},        // Ctrl-Z, not SIGTSTP
        {"\x1c", "key 1C 2B"},        // Ctrl-\, not SIGQUIT
        {"\x13", "key 13 1F"},        // Ctrl-S, not a stop of the output
        {"\x11", "key 11 10"},        // Ctrl-Q
        {"\x16", "key 16 2F"},        // Ctrl-V, not the next-literal key
        {"\x0f", "key 0F 18"},        // Ctrl-O
        {"\r", "key 0D 1C"},          // Enter, not turned into a line feed
        {"\x7f", "key 08 0E"},        // Backspace
        {"\x1b[1;5D", "key E0 73"},   // Ctrl-Left
        {"\x1b[24;3~", "key 00 8C"},  // Alt-F12
        {"\xc3\xa9", "key 82 00"},    // typed as code page 437
    };
    std::string typed;
    std::vector<std::string> expected;
    for (const auto& c : cases) {
        typed += c.bytes;
        expected.push_back(c.key);
    }
    ProbeRun probe(ready_then({"keys:" + std::to_string(expected.size())}));
    ASSERT_TRUE(probe->wait_for_text("READY", limit));
    probe->send(typed);
    ASSERT_TRUE(probe->wait_exit(limit));
    EXPECT_EQ(probe.log(), expected);
    EXPECT_EQ(probe->exit_code(), 0);
}

TEST(TerminalKeys, EscAloneOnceNothingFollows) {
    ProbeRun probe(ready_then({"keys:3"}));
    ASSERT_TRUE(probe->wait_for_text("READY", limit));
    probe->send("\x1b");
    ASSERT_TRUE(probe.wait_log(1, limit)) << "Esc comes without a further key";
    probe->send("[A");  // late: two plain keys, not Up
    ASSERT_TRUE(probe->wait_exit(limit));
    EXPECT_EQ(probe.log(), (std::vector<std::string>{"key 1B 01", "key 5B 1A", "key 41 1E"}));
}

TEST(TerminalKeys, SequenceInPiecesIsOneKey) {
    ProbeRun probe(ready_then({"keys:2"}));
    ASSERT_TRUE(probe->wait_for_text("READY", limit));
    for (const char* piece : {"\x1b[", "1;", "5", "C", "\xe2\x96", "\x88"}) {
        probe->send(piece);
        probe->pump(5);
    }
    ASSERT_TRUE(probe->wait_exit(limit));
    EXPECT_EQ(probe.log(), (std::vector<std::string>{"key E0 74", "key DB 00"}));
}

TEST(TerminalKeys, InterruptFromOutsideIsCtrlBreak) {
    ProbeRun probe(ready_then({"keys:2"}));
    ASSERT_TRUE(probe->wait_for_text("READY", limit));
    probe->signal(SIGINT);
    probe->pump(100);
    probe->send("x");
    ASSERT_TRUE(probe->wait_exit(limit));
    EXPECT_EQ(probe.log(), (std::vector<std::string>{"key 00 00", "key 78 2D"}));
    EXPECT_EQ(probe->exit_code(), 0);
}

TEST(TerminalKeys, WaitingNeverBlocksAndDiscardEmptiesTheTypeAhead) {
    ProbeRun probe(ready_then({"waiting", "sleep:300", "waiting", "sleep:300", "discard", "waiting", "keys:1"}));
    ASSERT_TRUE(probe->wait_for_text("READY", limit));
    ASSERT_TRUE(probe.wait_log(1, limit));
    probe->send("ab\x1b[A");  // typed ahead while the program sleeps
    ASSERT_TRUE(probe.wait_log(2, limit));
    probe->send("cd");  // and more, not yet read when it is discarded
    ASSERT_TRUE(probe.wait_log(3, limit));
    probe->send("z");
    ASSERT_TRUE(probe->wait_exit(limit));
    EXPECT_EQ(probe.log(), (std::vector<std::string>{"waiting 0", "waiting 1", "waiting 0", "key 7A 2C"}));
}

TEST(TerminalKeys, AnUnfinishedSequenceCountsAsWaiting) {
    ProbeRun probe(ready_then({"sleep:300", "waiting", "keys:1"}));
    ASSERT_TRUE(probe->wait_for_text("READY", limit));
    probe->send("\x1b[1;");  // cut short: dropped once the wait runs out
    ASSERT_TRUE(probe.wait_log(1, limit));
    probe->pump(100);
    probe->send("q");
    ASSERT_TRUE(probe->wait_exit(limit));
    EXPECT_EQ(probe.log(), (std::vector<std::string>{"waiting 1", "key 71 10"}));
}

}  // namespace
}  // namespace archours::testing
