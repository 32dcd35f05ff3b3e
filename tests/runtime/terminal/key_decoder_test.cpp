// Terminal bytes to PC key pairs, per terminal family, whole and in pieces.
#include "runtime/terminal/key_decoder.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "key_decoder_pc_keys.h"

namespace archours {

// Feeds terminal bytes to KeyDecoder and checks the key pairs that come out, each a character and
// a scan code. family_cases joins each table of cases to a terminal profile, and check_case
// decodes every case whole and in pieces. The later tests drive a decoder directly, for the Esc
// wait, clear, the buffer limit and answers asked of the terminal. There an expect call has to
// come before feed, and timeout or settle_when_quiet decides what an unfinished sequence becomes.
// GoogleTest finds PrintTo through the namespace of KeyPair, so it stands outside the unnamed one.
void PrintTo(const KeyPair& k, std::ostream* os) {
    // A pair such as {E0,48} takes 7 characters and a terminator, and snprintf would cut a longer
    // text rather than run over the end.
    char text[16];
    std::snprintf(text, sizeof text, "{%02X,%02X}", k.character, k.scan);
    *os << text;
}

namespace {

using Keys = std::vector<KeyPair>;
using archours::testing::is_pc_key;

// One input with the keys it must give, in order. An empty list of keys means that the bytes are
// dropped without a trace, which is a result to check like any other.
struct Case {
    const char* name;
    // A std::string and not a plain literal, because Ctrl-2 is a single NUL byte: a literal turned
    // into a string would end before it and feed nothing.
    std::string bytes;
    Keys keys;
};

// An unknown name fails the test but still returns the default profile, so the reference is valid
// and the remaining cases run.
const TerminalProfile& profile(std::string_view name) {
    const TerminalProfile* p = find_terminal_profile(name);
    EXPECT_NE(p, nullptr) << name;
    return p != nullptr ? *p : default_terminal_profile();
}

// Feeds the chunks one after the other, then lets the Esc wait run out.
Keys decode(const TerminalProfile& family, const std::vector<std::string>& chunks,
           CursorKeys cursor_keys = CursorKeys::unknown) {
    // Each call has a decoder of its own, so no part of a sequence or request carries over from
    // one case to the next.
    KeyDecoder d(family, cursor_keys);
    Keys keys;
    for (const std::string& chunk : chunks) {
        d.feed(chunk);
        while (d.has_key()) keys.push_back(d.take_key());
    }
    // Can itself produce a key: a lone Esc becomes {1B,01} only here. That is why the keys are
    // taken once more afterwards.
    d.timeout();
    while (d.has_key()) keys.push_back(d.take_key());
    // After the wait has run out nothing may be left half read, whether it became a key or was
    // dropped.
    EXPECT_FALSE(d.pending());
    return keys;
}

// Terminals do not promise that a sequence arrives in one read, so the same keys must come out
// however the bytes are divided. No timeout falls between the pieces: a cut straight after the Esc
// of an arrow key must still give the arrow and not Esc.
void check_case(const TerminalProfile& family, CursorKeys cursor_keys, const Case& c) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(decode(family, {c.bytes}, cursor_keys), c.keys) << "whole";
    std::vector<std::string> bytes;
    // Builds a string of one character from a count and a byte, which also works for NUL.
    for (char b : c.bytes) bytes.emplace_back(1, b);
    EXPECT_EQ(decode(family, bytes, cursor_keys), c.keys) << "byte by byte";
    // Tries each place where two reads could meet: the three bytes of Up are cut after 1 and after
    // 2. A case of one byte has no such place and skips the loop.
    for (std::size_t cut = 1; cut < c.bytes.size(); ++cut) {
        EXPECT_EQ(decode(family, {c.bytes.substr(0, cut), c.bytes.substr(cut)}, cursor_keys), c.keys)
            << "cut at " << cut;
    }
    // Checks the expected pairs themselves, so that a slip in a table is told apart from a fault
    // in the decoder.
    for (const KeyPair& k : c.keys) EXPECT_TRUE(is_pc_key(k)) << "the table itself is wrong";
}

// Fills the character half for the arrow and editing keys, as in {E0,48} for Up; with Alt that
// half is 0 instead. Keypad Enter and slash have it in the scan half: {0D,E0} for Enter.
constexpr std::uint8_t E0 = 0xE0;

// Keys that do not depend on the family, so three profiles share this table. Scan codes name the
// key and not the character: a left parenthesis has 0A, the code of the 9 key on a US keyboard,
// and Ctrl-Z has the 2C of Z. Characters beyond ASCII become their code page 437 code with scan
// code 0: C3 A9 is U+00E9, which is 82. A character without such a code gives no key. When UTF-8
// breaks off, the byte that broke it is read afresh.
const std::vector<Case> plain_bytes = {
    {"letter", "a", {{'a', 0x1E}}},
    {"capital", "Q", {{'Q', 0x10}}},
    {"digit", "7", {{'7', 0x08}}},
    {"shifted digit", "(", {{'(', 0x0A}}},
    {"blank", " ", {{' ', 0x39}}},
    {"tilde", "~", {{'~', 0x29}}},
    {"slash", "/", {{'/', 0x35}}},
    {"Enter", "\r", {{13, 0x1C}}},
    {"Tab", "\t", {{9, 0x0F}}},
    {"Backspace as DEL", "\x7f", {{8, 0x0E}}},
    {"Backspace as BS", "\x08", {{8, 0x0E}}},
    {"Ctrl-A", "\x01", {{1, 0x1E}}},
    {"Ctrl-C", "\x03", {{3, 0x2E}}},
    {"Ctrl-Z", "\x1a", {{26, 0x2C}}},
    {"Ctrl-J", "\n", {{10, 0x24}}},
    {"Ctrl-2", std::string(1, '\0'), {{0, 0x03}}},
    {"Ctrl-Backslash", "\x1c", {{28, 0x2B}}},
    {"Ctrl-]", "\x1d", {{29, 0x1B}}},
    {"Ctrl-^", "\x1e", {{30, 0x07}}},
    {"Ctrl-_", "\x1f", {{31, 0x0C}}},
    {"a word", "ab1", {{'a', 0x1E}, {'b', 0x30}, {'1', 0x02}}},
    {"e acute", "\xc3\xa9", {{0x82, 0}}},
    {"u umlaut", "\xc3\xbc", {{0x81, 0}}},
    {"full block", "\xe2\x96\x88", {{0xDB, 0}}},
    {"smiling face", "\xe2\x98\xba", {{0x01, 0}}},
    {"house", "\xe2\x8c\x82", {{0x7F, 0}}},
    {"no-break space", "\xc2\xa0", {{0xFF, 0}}},
    {"sharp s", "\xc3\x9f", {{0xE1, 0}}},
    {"beta for sharp s", "\xce\xb2", {{0xE1, 0}}},
    {"euro sign has no code", "\xe2\x82\xac", {}},
    {"emoji has no code", "\xf0\x9f\x98\x80", {}},
    {"overlong NUL", "\xc0\x80", {}},
    {"surrogate", "\xed\xa0\x80", {}},
    {"beyond U+10FFFF", "\xf4\x90\x80\x80", {}},
    {"stray continuation", "\x80", {}},
    {"invalid byte", "\xff", {}},
    {"UTF-8 broken off", "\xc3(", {{'(', 0x0A}}},
    {"UTF-8 between letters", "x\xc3\xa9y", {{'x', 0x2D}, {0x82, 0}, {'y', 0x15}}},
};

// xterm; VTE and tmux send the same for these.
const std::vector<Case> xterm_bytes = {
    {"Up", "\x1b[A", {{E0, 0x48}}},
    {"Down", "\x1b[B", {{E0, 0x50}}},
    {"Right", "\x1b[C", {{E0, 0x4D}}},
    {"Left", "\x1b[D", {{E0, 0x4B}}},
    {"Home", "\x1b[H", {{E0, 0x47}}},
    {"End", "\x1b[F", {{E0, 0x4F}}},
    {"Up, application mode", "\x1bOA", {{E0, 0x48}}},
    {"Home, application mode", "\x1bOH", {{E0, 0x47}}},
    {"End, application mode", "\x1bOF", {{E0, 0x4F}}},
    {"Insert", "\x1b[2~", {{E0, 0x52}}},
    {"Delete", "\x1b[3~", {{E0, 0x53}}},
    {"PgUp", "\x1b[5~", {{E0, 0x49}}},
    {"PgDn", "\x1b[6~", {{E0, 0x51}}},
    {"Home as 1~", "\x1b[1~", {{E0, 0x47}}},
    {"End as 4~", "\x1b[4~", {{E0, 0x4F}}},
    {"Shift-Up is Up", "\x1b[1;2A", {{E0, 0x48}}},
    {"Alt-Up", "\x1b[1;3A", {{0, 0x98}}},
    {"Ctrl-Up", "\x1b[1;5A", {{E0, 0x8D}}},
    {"Ctrl-Down", "\x1b[1;5B", {{E0, 0x91}}},
    {"Ctrl-Left", "\x1b[1;5D", {{E0, 0x73}}},
    {"Ctrl-Right", "\x1b[1;5C", {{E0, 0x74}}},
    {"Ctrl-Home", "\x1b[1;5H", {{E0, 0x77}}},
    {"Ctrl-End", "\x1b[1;5F", {{E0, 0x75}}},
    {"Ctrl-Alt-Down: Alt wins", "\x1b[1;7B", {{0, 0xA0}}},
    {"Meta-Left as Alt", "\x1b[1;9D", {{0, 0x9B}}},
    {"Ctrl-PgUp", "\x1b[5;5~", {{E0, 0x84}}},
    {"Ctrl-PgDn", "\x1b[6;5~", {{E0, 0x76}}},
    {"Ctrl-Insert", "\x1b[2;5~", {{E0, 0x92}}},
    {"Ctrl-Delete", "\x1b[3;5~", {{E0, 0x93}}},
    {"Alt-Insert", "\x1b[2;3~", {{0, 0xA2}}},
    {"Alt-End", "\x1b[1;3F", {{0, 0x9F}}},
    {"F1", "\x1bOP", {{0, 0x3B}}},
    {"F2", "\x1bOQ", {{0, 0x3C}}},
    {"F3", "\x1bOR", {{0, 0x3D}}},
    {"F4", "\x1bOS", {{0, 0x3E}}},
    {"F5", "\x1b[15~", {{0, 0x3F}}},
    {"F6", "\x1b[17~", {{0, 0x40}}},
    {"F7", "\x1b[18~", {{0, 0x41}}},
    {"F8", "\x1b[19~", {{0, 0x42}}},
    {"F9", "\x1b[20~", {{0, 0x43}}},
    {"F10", "\x1b[21~", {{0, 0x44}}},
    {"F11", "\x1b[23~", {{0, 0x85}}},
    {"F12", "\x1b[24~", {{0, 0x86}}},
    {"Shift-F1", "\x1b[1;2P", {{0, 0x54}}},
    {"Ctrl-F1", "\x1b[1;5P", {{0, 0x5E}}},
    {"Alt-F1", "\x1b[1;3P", {{0, 0x68}}},
    {"Ctrl-Shift-F1: Ctrl wins", "\x1b[1;6P", {{0, 0x5E}}},
    {"Shift-F3 as CSI R", "\x1b[1;2R", {{0, 0x56}}},
    {"Shift-F1, old SS3 form", "\x1bO2P", {{0, 0x54}}},
    {"Ctrl-Up, old SS3 form", "\x1bO5A", {{E0, 0x8D}}},
    {"Shift-F5", "\x1b[15;2~", {{0, 0x58}}},
    {"Ctrl-F10", "\x1b[21;5~", {{0, 0x67}}},
    {"Alt-F10", "\x1b[21;3~", {{0, 0x71}}},
    {"Shift-F11", "\x1b[23;2~", {{0, 0x87}}},
    {"Shift-F12", "\x1b[24;2~", {{0, 0x88}}},
    {"Ctrl-F11", "\x1b[23;5~", {{0, 0x89}}},
    {"Ctrl-F12", "\x1b[24;5~", {{0, 0x8A}}},
    {"Alt-F11", "\x1b[23;3~", {{0, 0x8B}}},
    {"Alt-F12", "\x1b[24;3~", {{0, 0x8C}}},
    {"F13 as Shift-F1", "\x1b[25~", {{0, 0x54}}},
    {"Shift-Tab", "\x1b[Z", {{0, 0x0F}}},
    {"Alt-a", "\x1b" "a", {{0, 0x1E}}},
    {"Alt-X", "\x1bX", {{0, 0x2D}}},
    {"Alt-1", "\x1b" "1", {{0, 0x78}}},
    {"Alt-0", "\x1b" "0", {{0, 0x81}}},
    {"Alt-minus", "\x1b-", {{0, 0x82}}},
    {"Alt-equals", "\x1b=", {{0, 0x83}}},
    {"Alt-Shift-1", "\x1b!", {{0, 0x78}}},
    {"Alt-semicolon", "\x1b;", {{0, 0x27}}},
    {"Alt-Backspace", "\x1b\x7f", {{0, 0x0E}}},
    {"Alt-Enter", "\x1b\r", {{0, 0x1C}}},
    {"Alt-Tab", "\x1b\t", {{0, 0xA5}}},
    {"Alt-blank", "\x1b ", {{' ', 0x39}}},
    {"Ctrl-Alt-letter: Alt wins", "\x1b\x01", {{0, 0x1E}}},
    {"Alt-Esc", "\x1b\x1b", {{0, 0x01}}},
    {"Alt with an Esc-prefixed Up", "\x1b\x1b[A", {{0, 0x98}}},
    {"Alt with an Esc-prefixed F1", "\x1b\x1bOP", {{0, 0x68}}},
    {"Esc alone", "\x1b", {{27, 0x01}}},
    {"Alt-[ alone", "\x1b[", {{0, 0x1A}}},
    {"Alt-O alone", "\x1bO", {{0, 0x18}}},
    {"Esc then e acute", "\x1b\xc3\xa9", {{27, 0x01}, {0x82, 0}}},
    {"keypad Enter", "\x1bOM", {{13, E0}}},
    {"keypad 0", "\x1bOp", {{'0', 0x52}}},
    {"keypad 9", "\x1bOy", {{'9', 0x49}}},
    {"keypad slash", "\x1bOo", {{'/', E0}}},
    {"keypad star", "\x1bOj", {{'*', 0x37}}},
    {"keys in a row", "a\x1b[Ab\x1bOPc", {{'a', 0x1E}, {E0, 0x48}, {'b', 0x30}, {0, 0x3B}, {'c', 0x2E}}},
};

// Sequences that stand for no PC key, or are broken: dropped whole, the
// keys around them intact.
const std::vector<Case> dropped = {
    {"unknown ~ key", "a\x1b[99~b", {{'a', 0x1E}, {'b', 0x30}}},
    {"paste brackets", "\x1b[200~xy\x1b[201~", {{'x', 0x2D}, {'y', 0x15}}},
    {"device attributes answer", "\x1b[?1;2c", {}},
    {"focus in and out", "\x1b[I\x1b[O", {}},
    {"SGR mouse report", "\x1b[<0;10;5M", {}},
    {"X10 mouse report", "\x1b[M !!z", {{'z', 0x2C}}},
    {"modifier out of range", "\x1b[1;99A", {}},
    {"modifier zero", "\x1b[1;0A", {}},
    {"too many parameters", "\x1b[3;2;1~", {}},
    {"sub-parameters", "\x1b[1:5A", {}},
    {"intermediate byte", "\x1b[1 A", {}},
    {"cursor report unasked, not a key", "\x1b[12;40R", {}},
    {"keypad 5 (begin)", "\x1b[E", {}},
    {"unknown Linux console key", "\x1b[[Z", {}},
    {"unknown SS3 key", "\x1bOX", {}},
    {"broken off by a control", "x\x1b[1;5\x03y", {{'x', 0x2D}, {3, 0x2E}, {'y', 0x15}}},
    {"broken off by a new sequence", "\x1b[1;5\x1b[A", {{E0, 0x48}}},
    {"broken off by UTF-8", "\x1b[2\xc3\xa9", {{0x82, 0}}},
    {"SS3 broken off", "\x1bO\x03", {{3, 0x2E}}},
    {"too long", "\x1b[" + std::string(40, '1') + "~q", {{'q', 0x10}}},
    {"too long, then a control", "\x1b[" + std::string(40, '1') + "\rq", {{13, 0x1C}, {'q', 0x10}}},
    {"cut short at the end", "a\x1b[1;", {{'a', 0x1E}}},
    {"UTF-8 cut short at the end", "a\xe2\x96", {{'a', 0x1E}}},
    // Terminals' answers in OSC strings, asked for or late: never keys.
    {"cursor colour answer, BEL", "a\x1b]12;rgb:ffff/ffff/ffff\ab", {{'a', 0x1E}, {'b', 0x30}}},
    {"cursor colour answer, ST", "\x1b]12;rgb:aa/aa/aa\x1b\\b", {{'b', 0x30}}},
    {"OSC broken off by a sequence", "\x1b]12;rgb\x1b[D", {{E0, 0x4B}}},
    {"OSC broken off by a control", "\x1b]1\rq", {{13, 0x1C}, {'q', 0x10}}},
    {"OSC too long", "\x1b]" + std::string(60, '1') + "\aq", {{'q', 0x10}}},
    {"OSC too long, ST", "\x1b]" + std::string(60, '1') + "\x1b\\q", {{'q', 0x10}}},
    {"OSC too long, then a key", "\x1b]" + std::string(60, '1') + "\x1b[D", {{E0, 0x4B}}},
    {"cursor shape answer (DCS)", "a\x1bP1$r2 q\x1b\\b", {{'a', 0x1E}, {'b', 0x30}}},
    {"DCS broken off by a key", "\x1bP1$r\x1b[C", {{E0, 0x4D}}},
};

// Here the last byte carries the modifier: $ is Shift, ^ is Ctrl and @ is both, so 11^ is Ctrl-F1.
// For arrows a small letter does it, Shift after CSI and Ctrl after SS3. The numbers clash with
// other families: 25~ is Shift-F3 here but Shift-F1 in the xterm and Linux tables, which is why
// the profile must be known. Shift-F1 sends the bytes of F11 and cannot be told from it.
const std::vector<Case> rxvt_bytes = {
    {"Home", "\x1b[7~", {{E0, 0x47}}},
    {"End", "\x1b[8~", {{E0, 0x4F}}},
    {"F1", "\x1b[11~", {{0, 0x3B}}},
    {"F4", "\x1b[14~", {{0, 0x3E}}},
    {"Shift-F1 is F11", "\x1b[23~", {{0, 0x85}}},
    {"Shift-F3", "\x1b[25~", {{0, 0x56}}},
    {"Shift-F4", "\x1b[26~", {{0, 0x57}}},
    {"Shift-F10", "\x1b[34~", {{0, 0x5D}}},
    {"Shift-F11", "\x1b[23$", {{0, 0x87}}},
    {"Shift-F12", "\x1b[24$", {{0, 0x88}}},
    {"Ctrl-F1", "\x1b[11^", {{0, 0x5E}}},
    {"Ctrl-F12", "\x1b[24^", {{0, 0x8A}}},
    {"Ctrl-Shift-F2", "\x1b[12@", {{0, 0x5F}}},
    {"Shift-Insert", "\x1b[2$", {{E0, 0x52}}},
    {"Ctrl-Delete", "\x1b[3^", {{E0, 0x93}}},
    {"Ctrl-Home", "\x1b[7^", {{E0, 0x77}}},
    {"Ctrl-End", "\x1b[8^", {{E0, 0x75}}},
    {"Ctrl-PgUp", "\x1b[5^", {{E0, 0x84}}},
    {"Shift-Up", "\x1b[a", {{E0, 0x48}}},
    {"Shift-Left", "\x1b[d", {{E0, 0x4B}}},
    {"Ctrl-Left", "\x1bOd", {{E0, 0x73}}},
    {"Ctrl-Right", "\x1bOc", {{E0, 0x74}}},
    {"Ctrl-Up", "\x1bOa", {{E0, 0x8D}}},
    {"Alt-Left", "\x1b\x1b[D", {{0, 0x9B}}},
    {"Alt-Ctrl-Home", "\x1b\x1b[7^", {{0, 0x97}}},
    {"Up", "\x1b[A", {{E0, 0x48}}},
};

// Where the keypad in application mode sends its codes only with Num Lock
// off (with it on, the digits themselves): they are the editing keys.
const std::vector<Case> keypad_editing_bytes = {
    {"keypad Home", "\x1bOw", {{E0, 0x47}}},
    {"keypad End", "\x1bOq", {{E0, 0x4F}}},
    {"keypad Left", "\x1bOt", {{E0, 0x4B}}},
    {"keypad Right", "\x1bOv", {{E0, 0x4D}}},
    {"keypad Up", "\x1bOx", {{E0, 0x48}}},
    {"keypad Down", "\x1bOr", {{E0, 0x50}}},
    {"keypad PgUp", "\x1bOy", {{E0, 0x49}}},
    {"keypad PgDn", "\x1bOs", {{E0, 0x51}}},
    {"keypad Insert", "\x1bOp", {{E0, 0x52}}},
    {"keypad Delete", "\x1bOn", {{E0, 0x53}}},
    {"keypad Begin: no key", "a\x1bOub", {{'a', 0x1E}, {'b', 0x30}}},
    {"keypad Enter", "\x1bOM", {{13, E0}}},
    {"keypad star", "\x1bOj", {{'*', 0x37}}},
};

// F1 to F5 have a second bracket, so the letter after it must not be read as an arrow: [[A is F1,
// while [A is Up. The numbers for shifted function keys have gaps: 26~ is Shift-F2 and 28~ is
// Shift-F3.
const std::vector<Case> linux_bytes = {
    {"F1", "\x1b[[A", {{0, 0x3B}}},
    {"F2", "\x1b[[B", {{0, 0x3C}}},
    {"F5", "\x1b[[E", {{0, 0x3F}}},
    {"Alt-F2 with Esc prefix", "\x1b\x1b[[B", {{0, 0x69}}},
    {"F6", "\x1b[17~", {{0, 0x40}}},
    {"F12", "\x1b[24~", {{0, 0x86}}},
    {"Shift-F1", "\x1b[25~", {{0, 0x54}}},
    {"Shift-F2", "\x1b[26~", {{0, 0x55}}},
    {"Shift-F3", "\x1b[28~", {{0, 0x56}}},
    {"Shift-F8", "\x1b[34~", {{0, 0x5B}}},
    {"Home", "\x1b[1~", {{E0, 0x47}}},
    {"End", "\x1b[4~", {{E0, 0x4F}}},
    {"Insert", "\x1b[2~", {{E0, 0x52}}},
    {"Alt-x", "\x1bx", {{0, 0x2D}}},
};

// With the cursor keys in application mode, as the program sets them: the
// plain arrows come as SS3, and PuTTY's Ctrl-arrows as parameterless CSI.
const std::vector<Case> application_cursor_bytes = {
    {"Left", "\x1bOD", {{E0, 0x4B}}},
    {"Right", "\x1bOC", {{E0, 0x4D}}},
    {"Up", "\x1bOA", {{E0, 0x48}}},
    {"Home", "\x1bOH", {{E0, 0x47}}},
    {"End", "\x1bOF", {{E0, 0x4F}}},
    {"PuTTY's Ctrl-Left", "\x1b[D", {{E0, 0x73}}},
    {"PuTTY's Ctrl-Right", "\x1b[C", {{E0, 0x74}}},
    {"PuTTY's Ctrl-Up", "\x1b[A", {{E0, 0x8D}}},
    {"xterm's Ctrl-Left", "\x1b[1;5D", {{E0, 0x73}}},
    {"Alt-Left", "\x1b[1;3D", {{0, 0x9B}}},
    {"Home in CSI form stays Home", "\x1b[H", {{E0, 0x47}}},
    {"End in CSI form stays End", "\x1b[F", {{E0, 0x4F}}},
    {"Ctrl-End", "\x1b[1;5F", {{E0, 0x75}}},
    {"Delete", "\x1b[3~", {{E0, 0x53}}},
};

// GoogleTest takes only letters, digits and underscores in the name of a parameterised test, so
// every other character becomes an underscore. The name must not be null.
std::string test_name(const char* name) {
    std::string s;
    // The cast keeps a negative char out of isalnum, where it would be undefined behaviour.
    for (const char* p = name; *p; ++p) s += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return s;
}

// One run of a table under one profile. The table is held by pointer, so several rows can share it
// without copies. The name becomes part of the test's name and must differ from row to row.
struct FamilyCases {
    const char* family;
    const std::vector<Case>* cases;
    const char* name;
    // Decides what a plain CSI arrow means. With unknown, \x1b[D is Left, {E0,4B}; with
    // application it is Ctrl-Left, {E0,73}, because the plain arrows then come as SS3.
    CursorKeys cursor_keys = CursorKeys::unknown;
};

class KeyDecoding : public ::testing::TestWithParam<FamilyCases> {};

// A whole table is a single test. The checks inside do not stop it, so one run reports all the
// failing cases, each under the name check_case puts in the trace.
TEST_P(KeyDecoding, WholeAndInPieces) {
    for (const Case& c : *GetParam().cases) check_case(profile(GetParam().family), GetParam().cursor_keys, c);
}

// The same bytes can stand for different keys in two rows: \x1bOy is the digit 9, {39,49}, in the
// xterm table, but PgUp, {E0,49}, in the keypad table run for rxvt, st and mlterm. A new family
// needs a row for each table that holds for it.
const FamilyCases family_cases[] = {
    {"xterm", &plain_bytes, "plain_xterm"},
    {"rxvt", &plain_bytes, "plain_rxvt"},
    {"linux", &plain_bytes, "plain_linux"},
    {"xterm", &xterm_bytes, "xterm_VTE_tmux"},
    {"xterm", &dropped, "dropped_xterm"},
    {"rxvt", &dropped, "dropped_rxvt"},
    {"rxvt", &rxvt_bytes, "rxvt"},
    {"rxvt", &keypad_editing_bytes, "keypad_editing_rxvt"},
    {"st", &keypad_editing_bytes, "keypad_editing_st"},
    {"mlterm", &keypad_editing_bytes, "keypad_editing_mlterm"},
    {"linux", &linux_bytes, "linux_console"},
    {"xterm", &application_cursor_bytes, "application_cursor_keys", CursorKeys::application},
};

// Uses the row's own name, since the family repeats between rows and would give duplicate test
// names.
std::string family_case_name(const ::testing::TestParamInfo<FamilyCases>& info) { return test_name(info.param.name); }

INSTANTIATE_TEST_SUITE_P(Families, KeyDecoding, ::testing::ValuesIn(family_cases), family_case_name);

TEST(KeyDecoder, EscWaitSettlesOnlyWhatIsLeft) {
    // Esc, the wait runs out, then "[A": three keys, not Up.
    EXPECT_EQ(decode(default_terminal_profile(), {"\x1b"}), (Keys{{27, 0x01}}));
    KeyDecoder d;
    d.feed("\x1b");
    EXPECT_TRUE(d.pending());
    EXPECT_FALSE(d.has_key());
    // Turns the waiting Esc into a key and puts the decoder back at its start, so the bracket and
    // the A that follow are typed characters.
    d.timeout();
    d.feed("[A");
    Keys keys;
    while (d.has_key()) keys.push_back(d.take_key());
    EXPECT_EQ(keys, (Keys{{27, 0x01}, {'[', 0x1A}, {'A', 0x1E}}));
    // A sequence cut short by the wait is dropped; what follows is whole.
    d.feed("\x1b[1;5");
    d.timeout();
    // Has to be checked before the next feed: a new Esc breaks off an unfinished sequence anyway,
    // so the Left below could not show that the timeout dropped it.
    EXPECT_FALSE(d.pending());
    EXPECT_FALSE(d.has_key());
    d.feed("\x1b[D");
    ASSERT_TRUE(d.has_key());
    EXPECT_EQ(d.take_key(), (KeyPair{E0, 0x4B}));
}

// settle_when_quiet takes how long the input has been silent and returns how much longer to wait.
// With wait - 1 behind it, Esc needs 1 more and gives no key yet; at exactly wait it is settled
// and the result is -1. Longer silence also gives -1, not a negative remainder.
TEST(KeyDecoder, QuietLongEnoughSettlesWhatIsLeft) {
    // The cases are written in terms of the decoder's own constant, so they hold if the wait is
    // made longer or shorter.
    constexpr int wait = KeyDecoder::escape_wait_ms;
    const struct {
        const char* name;
        std::string bytes;
        int quiet_ms;
        int still_to_wait;  // -1: nothing waits
        Keys keys;
    } cases[] = {
        {"nothing pending", "a", 1000, -1, {{'a', 0x1E}}},
        {"Esc just typed", "\x1b", 0, wait, {}},
        {"Esc, almost", "\x1b", wait - 1, 1, {}},
        {"Esc, quiet enough", "\x1b", wait, -1, {{27, 0x01}}},
        {"Esc Esc", "\x1b\x1b", wait, -1, {{0, 0x01}}},
        {"Esc [", "\x1b[", wait + 10, -1, {{0, 0x1A}}},
        {"Esc O", "\x1bO", wait, -1, {{0, 0x18}}},
        {"Esc ]", "\x1b]", wait, -1, {{0, 0x1B}}},
        {"Esc P", "\x1bP", wait, -1, {{0, 0x19}}},
        {"an answer cut short", "\x1b]12;rg", wait, -1, {}},
        {"cut short", "\x1b[1;5", wait, -1, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        KeyDecoder d;
        d.feed(c.bytes);
        EXPECT_EQ(d.settle_when_quiet(c.quiet_ms), c.still_to_wait);
        // The return value and pending must agree: zero or more means that bytes are still held,
        // and -1 that none are.
        EXPECT_EQ(d.pending(), c.still_to_wait >= 0);
        Keys keys;
        while (d.has_key()) keys.push_back(d.take_key());
        EXPECT_EQ(keys, c.keys);
    }
}

TEST(KeyDecoder, ClearForgetsKeysAndPartSequences) {
    KeyDecoder d;
    d.feed("ab\x1b[1");
    EXPECT_TRUE(d.has_key());
    EXPECT_TRUE(d.pending());
    // Must drop both kinds of state at once: the finished keys a and b, and the unfinished \x1b[1.
    d.clear();
    EXPECT_FALSE(d.has_key());
    EXPECT_FALSE(d.pending());
    d.feed("5~");  // the rest of the forgotten sequence: plain keys now
    Keys keys;
    while (d.has_key()) keys.push_back(d.take_key());
    // Had the first part survived clear, it would have joined these bytes to \x1b[15~ and given
    // F5, {00,3F}.
    EXPECT_EQ(keys, (Keys{{'5', 0x06}, {'~', 0x29}}));
}

// The answer for row 1, column 2 has the very bytes of Shift-F3, so only the request tells them
// apart. A request covers one answer: the first is taken as the report, and the second is a key
// again.
TEST(KeyDecoder, CursorReportWhenAskedFor) {
    KeyDecoder d;
    d.expect_cursor_report();
    d.feed("x\x1b[1;2Ry\x1b[1;2R");
    const std::optional<CursorReport> r = d.take_cursor_report();
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->row, 1);
    EXPECT_EQ(r->column, 2);
    // Taking the report empties it, so a caller cannot act on the same answer twice.
    EXPECT_FALSE(d.take_cursor_report().has_value());
    // Keys around it are kept; once answered, the same bytes are Shift-F3.
    Keys keys;
    while (d.has_key()) keys.push_back(d.take_key());
    EXPECT_EQ(keys, (Keys{{'x', 0x2D}, {'y', 0x15}, {0, 0x56}}));
}

// A sequence that never ends must not use up memory, but it cannot simply be forgotten either: its
// remaining bytes would then show up as keys. The decoder has to go on discarding until a final
// byte comes.
TEST(KeyDecoder, LongJunkNeverGrowsTheBuffer) {
    KeyDecoder d;
    d.feed("\x1b[");
    for (int i = 0; i < 10000; ++i) {
        d.feed(";");
        // Checked after every byte, so a buffer that grows and is trimmed later would be caught as
        // well. The first excess ends the test.
        ASSERT_LE(d.pending_bytes(), KeyDecoder::max_sequence + 1);
    }
    // The tilde ends the junk and is dropped with it. If the decoder had gone back to its start
    // too early, the first key would be {7E,29} and not z.
    d.feed("~z");
    ASSERT_TRUE(d.has_key());
    EXPECT_EQ(d.take_key(), (KeyPair{'z', 0x2C}));
    EXPECT_FALSE(d.has_key());
}

// An answer is accepted with either ending, BEL or ST, and only if its number is 12, the one for
// the cursor colour. A text that is empty or has a semicolon in it gives no colour.
TEST(KeyDecoder, CursorColourWhenAskedFor) {
    const struct {
        const char* name;
        std::string bytes;
        std::optional<std::string> colour;
    } cases[] = {
        {"BEL", "x\x1b]12;rgb:aaaa/bbbb/cccc\ay", "rgb:aaaa/bbbb/cccc"},
        {"ST", "\x1b]12;#c0c0c0\x1b\\", "#c0c0c0"},
        {"another colour's answer", "\x1b]11;rgb:0/0/0\a", std::nullopt},
        // Sent back to the terminal later: only a plain colour text is kept.
        {"not a plain colour", "\x1b]12;rgb:1;2\a", std::nullopt},
        {"empty", "\x1b]12;\a", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        KeyDecoder d;
        // The request must be made before the answer is fed, since an answer that nobody expects
        // is thrown away as it is read.
        d.expect_cursor_colour();
        d.feed(c.bytes);
        EXPECT_EQ(d.take_cursor_colour(), c.colour);
    }
    // Unasked, the same answer is dropped and kept nowhere.
    KeyDecoder d;
    d.feed("\x1b]12;rgb:aaaa/bbbb/cccc\a");
    EXPECT_FALSE(d.take_cursor_colour().has_value());
    EXPECT_FALSE(d.has_key());
}

TEST(KeyDecoder, CursorShapeWhenAskedFor) {
    const struct {
        const char* name;
        std::string bytes;
        // Optional because 0 is a real answer, the terminal's own shape, and must differ from
        // having no answer.
        std::optional<int> shape;
    } cases[] = {
        {"steady block", "\x1bP1$r2 q\x1b\\", 2},
        {"the terminal's own", "\x1bP1$r0 q\x1b\\", 0},
        {"not known to the terminal", "\x1bP0$r\x1b\\", std::nullopt},
        {"no such shape", "\x1bP1$r9 q\x1b\\", std::nullopt},
        {"another setting's answer", "\x1bP1$r0m\x1b\\", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        KeyDecoder d;
        // What counts is a reply that begins with 1 and ends in a blank and q, with a known shape
        // between: 1$r2 q gives 2. A reply with 0 in front, shape 9, or the ending m gives none.
        d.expect_cursor_shape();
        d.feed(c.bytes);
        EXPECT_EQ(d.take_cursor_shape(), c.shape);
        // Even an answer that is refused is consumed whole, so the Esc and backslash that end it
        // do not turn into keys.
        EXPECT_FALSE(d.has_key());
    }
}

// A name counts with a suffix after a dash or dot, but not as a mere beginning: st-256color is st,
// while stupid is not and gets xterm. The empty name and unknown ones get xterm too.
TEST(KeyDecoder, ProfileFromTerm) {
    const struct {
        const char* term;
        // Needed because TERM can be screen inside tmux as well: the same name gives the screen
        // profile without this flag and the tmux profile with it.
        bool in_tmux;
        const char* profile;
    } cases[] = {
        {"xterm-256color", false, "xterm"}, {"xterm", false, "xterm"},        {"xterm-kitty", false, "xterm"},
        {"alacritty", false, "xterm"},      {"", false, "xterm"},             {"stupid", false, "xterm"},
        {"screen", false, "screen"},        {"screen.xterm-256color", false, "screen"},
        {"screen", true, "tmux"},           {"tmux-256color", true, "tmux"},  {"rxvt-unicode-256color", false, "rxvt"},
        {"rxvt", false, "rxvt"},            {"st-256color", false, "st"},     {"st", false, "st"},
        {"mlterm", false, "mlterm"},        {"linux", false, "linux"},        {"linux-16color", false, "linux"},
    };
    for (const auto& c : cases) EXPECT_EQ(terminal_profile(c.term, c.in_tmux).name, c.profile) << c.term;
}

}  // namespace
}  // namespace archours
