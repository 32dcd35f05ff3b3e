// What real terminals send for the keys the line editor reads, with the
// keyboard modes the program sets (terminal_keys.tsv beside this file, made
// with tools/record-terminal-keys), reaches the program as the PC keys it
// needs, or, where a terminal sends one key's bytes for another or nothing,
// as the row says.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "key_decoder_pc_keys.h"
#include "runtime/terminal/key_decoder.h"

namespace archours {

void PrintTo(const KeyPair& k, std::ostream* os) {
    char text[16];
    std::snprintf(text, sizeof text, "{%02X,%02X}", k.character, k.scan);
    *os << text;
}

namespace {

// The pair an enhanced PC keyboard gives for each key, written out from the
// keyboard's scan codes.
const std::map<std::string, KeyPair>& pc_key_of() {
    static const std::map<std::string, KeyPair> keys = {
        {"Left", {0xE0, 0x4B}},
        {"Right", {0xE0, 0x4D}},
        {"Home", {0xE0, 0x47}},
        {"End", {0xE0, 0x4F}},
        {"Insert", {0xE0, 0x52}},
        {"Delete", {0xE0, 0x53}},
        {"Backspace", {0x08, 0x0E}},
        {"Esc", {0x1B, 0x01}},
        {"Tab", {0x09, 0x0F}},
        {"Enter", {0x0D, 0x1C}},
        {"Ctrl-C", {0x03, 0x2E}},
        {"Ctrl-J", {0x0A, 0x24}},
        {"Ctrl-Left", {0xE0, 0x73}},
        {"Ctrl-Right", {0xE0, 0x74}},
        {"Ctrl-End", {0xE0, 0x75}},
        // The digit row, its point, - and + (Shift and =).
        {"1", {'1', 0x02}},
        {"2", {'2', 0x03}},
        {"3", {'3', 0x04}},
        {"4", {'4', 0x05}},
        {"5", {'5', 0x06}},
        {"6", {'6', 0x07}},
        {"7", {'7', 0x08}},
        {"8", {'8', 0x09}},
        {"9", {'9', 0x0A}},
        {"0", {'0', 0x0B}},
        {".", {'.', 0x34}},
        {"-", {'-', 0x0C}},
        {"+", {'+', 0x0D}},
        // The keypad with Num Lock on, and its Enter.
        {"KP_0", {'0', 0x52}},
        {"KP_1", {'1', 0x4F}},
        {"KP_2", {'2', 0x50}},
        {"KP_3", {'3', 0x51}},
        {"KP_4", {'4', 0x4B}},
        {"KP_5", {'5', 0x4C}},
        {"KP_6", {'6', 0x4D}},
        {"KP_7", {'7', 0x47}},
        {"KP_8", {'8', 0x48}},
        {"KP_9", {'9', 0x49}},
        {"KP_Decimal", {'.', 0x53}},
        {"KP_Enter", {0x0D, 0xE0}},
        // The keypad with Num Lock off: no terminal's bytes say "keypad" for
        // these, so they come as the grey keys, which the line editor takes
        // alike.
        {"KP_Home", {0xE0, 0x47}},
        {"KP_End", {0xE0, 0x4F}},
        {"KP_Left", {0xE0, 0x4B}},
        {"KP_Right", {0xE0, 0x4D}},
        {"KP_Insert", {0xE0, 0x52}},
        {"KP_Delete", {0xE0, 0x53}},
        // Its - and +, with either.
        {"KP_Subtract", {'-', 0x4A}},
        {"KP_Add", {'+', 0x4E}},
    };
    return keys;
}

struct Row {
    int line = 0;
    std::string terminal, term, modes, key, bytes_text, reads_as, source;
    std::string bytes;

    std::string where() const { return "line " + std::to_string(line) + ": " + terminal + " " + key; }
};

// "1b 5b 44" to its bytes, "none" to none; nullopt for anything else.
std::optional<std::string> parse_hex(const std::string& text) {
    if (text == "none") return std::string();
    std::istringstream in(text);
    std::string pair, bytes;
    while (in >> pair) {
        if (pair.size() != 2 || pair.find_first_not_of("0123456789abcdef") != std::string::npos) return std::nullopt;
        bytes += static_cast<char>(std::stoi(pair, nullptr, 16));
    }
    if (bytes.empty()) return std::nullopt;
    return bytes;
}

std::vector<std::string> split_tabs(const std::string& line) {
    std::vector<std::string> fields;
    std::string field;
    std::istringstream in(line);
    while (std::getline(in, field, '\t')) fields.push_back(field);
    return fields;
}

// The rows of the table; a malformed one fails the test that reads it.
std::vector<Row> read_table() {
    std::ifstream in(ARCHOURS_TERMINAL_KEYS);
    EXPECT_TRUE(in) << "cannot read " << ARCHOURS_TERMINAL_KEYS;
    std::vector<Row> rows;
    std::string text;
    for (int line = 1; std::getline(in, text); ++line) {
        if (text.empty() || text[0] == '#') continue;
        const std::vector<std::string> f = split_tabs(text);
        const std::optional<std::string> bytes = f.size() == 7 ? parse_hex(f[4]) : std::nullopt;
        if (!bytes) {
            ADD_FAILURE() << "line " << line << " is not terminal, TERM, modes, key, bytes, read as, source: " << text;
            continue;
        }
        rows.push_back({line, f[0], f[1], f[2], f[3], f[4], f[5], f[6], *bytes});
    }
    return rows;
}

const std::vector<Row>& table() {
    static const std::vector<Row> rows = read_table();
    return rows;
}

// Every key the bytes give, the Esc wait run out at the end.
std::vector<KeyPair> decode(const Row& row) {
    const TerminalProfile& profile = terminal_profile(row.term);
    KeyDecoder decoder(profile, profile.application_cursor_keys ? CursorKeys::application : CursorKeys::unknown);
    decoder.feed(row.bytes);
    decoder.timeout();
    std::vector<KeyPair> keys;
    while (decoder.has_key()) keys.push_back(decoder.take_key());
    return keys;
}

// The modes as the table names them (tools/measure/key_recorder writes them).
std::string modes_of(const TerminalProfile& p) {
    if (p.application_cursor_keys && p.application_keypad) return "cursor+keypad";
    if (p.application_cursor_keys) return "cursor";
    return p.application_keypad ? "keypad" : "none";
}

// A family whose modes change has its keys recorded again in the new ones.
TEST(TerminalKeyTable, RecordedInTheModesTheProgramSets) {
    for (const Row& row : table()) EXPECT_EQ(row.modes, modes_of(terminal_profile(row.term))) << row.where();
}

TEST(TerminalKeyTable, EveryTerminalHasARowForEveryKey) {
    std::map<std::string, std::set<std::string>> keys_of;
    for (const Row& row : table()) {
        EXPECT_TRUE(pc_key_of().count(row.key)) << row.where() << ": no such key";
        EXPECT_TRUE(keys_of[row.terminal].insert(row.key).second) << row.where() << ": twice";
    }
    EXPECT_GE(keys_of.size(), 12u);
    for (const auto& [terminal, keys] : keys_of) EXPECT_EQ(keys.size(), pc_key_of().size()) << terminal;
}

// A key is taken for another only where the terminal, or another the
// decoder cannot tell from it by TERM, sends that key's very bytes; for none
// only where it sends nothing.
TEST(TerminalKeyTable, AKeyTakenForAnotherSendsThatKeysBytes) {
    std::set<std::tuple<std::string_view, std::string, std::string>> sent;
    for (const Row& row : table()) sent.insert({terminal_profile(row.term).name, row.key, row.bytes});
    for (const Row& row : table()) {
        if (row.reads_as == "none" || row.bytes.empty()) {
            EXPECT_EQ(row.reads_as == "none", row.bytes.empty()) << row.where();
        } else if (row.reads_as != row.key) {
            EXPECT_TRUE(sent.count({terminal_profile(row.term).name, row.reads_as, row.bytes}))
                << row.where() << ": no terminal like it sends " << row.bytes_text << " for " << row.reads_as;
        }
    }
}

TEST(TerminalKeyTable, EveryRowReachesTheLineEditorAsTheKeyItIsReadAs) {
    for (const Row& row : table()) {
        std::vector<KeyPair> expected;
        if (row.reads_as != "none") {
            const auto key = pc_key_of().find(row.reads_as);
            ASSERT_NE(key, pc_key_of().end()) << row.where() << ": no such key " << row.reads_as;
            ASSERT_TRUE(archours::testing::is_pc_key(key->second))
                << row.reads_as << ": the table of keys itself is wrong";
            expected.push_back(key->second);
        }
        EXPECT_EQ(decode(row), expected) << row.where() << " (TERM=" << row.term << ", " << row.bytes_text << ")";
    }
}

}  // namespace
}  // namespace archours
