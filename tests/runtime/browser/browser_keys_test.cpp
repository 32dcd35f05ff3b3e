// A web page's key events against the PC key pairs the line editor reads.
#include "runtime/browser/keys.h"

#include <gtest/gtest.h>

#include <optional>

namespace archours {
namespace {

namespace scan = pc::scan;

// Short names so that the rows below can combine modifiers with |, as in ctrl | shift. The
// AltGraph and Meta bits occur in one row each and keep their full names.
constexpr unsigned shift = browser_shift, ctrl = browser_ctrl, alt = browser_alt;

// One row of the table: a key event as the page reports it and the pair expected for it. The key's
// braces hold the physical key's name, the character, the key's text and the modifier bits. Keys
// that type nothing, such as Enter or ArrowLeft, have 0 as their character.
struct Case {
    // Added to every check's message, because the suite is instantiated without a name generator
    // and its tests are just numbered.
    const char* what;
    BrowserKey key;
    // Empty means that no pair at all may come back, as for F13, Shift alone or the euro sign.
    std::optional<KeyPair> pair;
};

// Each row becomes a test of its own, so a failed ASSERT in one row does not keep the others from
// running.
class BrowserKeys : public ::testing::TestWithParam<Case> {};

TEST_P(BrowserKeys, GiveThePcPair) {
    const Case& c = GetParam();
    const std::optional<KeyPair> got = pc_key_for(c.key);
    // This has to be an ASSERT: it ends the test when just one side has a pair, so the checks
    // below never dereference an empty optional.
    ASSERT_EQ(got.has_value(), c.pair.has_value()) << c.what;
    // With both sides empty there is nothing left to compare and the row passes.
    if (got) {
        // The casts make a failure print plain numbers, such as 130 for the 0x82 of an accented e.
        EXPECT_EQ(int(got->character), int(c.pair->character)) << c.what;
        EXPECT_EQ(int(got->scan), int(c.pair->scan)) << c.what;
    }
}

// Some rows fix which rule wins. AltGr arrives with the Ctrl and Alt bits set as well, yet must
// still give its character. Ctrl keeps the low five bits of a letter, so c (0x63) and C (0x43)
// both give 3 and Shift makes no difference. Numpad4 has the scan code of Left in both Num Lock
// states, but as an arrow it expects pc::extended where the separate arrow key expects pc::grey.
// An event without a physical key is judged by its text, and Home then counts as the separate key.
INSTANTIATE_TEST_SUITE_P(
    Cases, BrowserKeys,
    ::testing::Values(
        // Typing: the character from the key's text, the scan code from the physical key.
        Case{"digit", {"Digit1", U'1', "1", 0}, KeyPair{'1', 0x02}},
        Case{"shifted letter", {"KeyA", U'A', "A", shift}, KeyPair{'A', 0x1E}},
        Case{"a French keyboard's A (the US Q key)", {"KeyQ", U'a', "a", 0}, KeyPair{'a', 0x10}},
        Case{"space", {"Space", U' ', " ", 0}, KeyPair{' ', scan::space}},
        Case{"keypad digit, Num Lock on", {"Numpad4", U'4', "4", 0}, KeyPair{'4', scan::left}},
        Case{"keypad point", {"NumpadDecimal", U'.', ".", 0}, KeyPair{'.', scan::del}},
        Case{"accented letter in code page 437", {"KeyE", U'\u00E9', "\u00E9", 0}, KeyPair{0x82, 0x12}},
        Case{"AltGr character", {"KeyQ", U'@', "@", browser_alt_graph | ctrl | alt}, KeyPair{'@', 0x10}},
        Case{"character outside code page 437", {"KeyE", U'\u20AC', "\u20AC", 0}, std::nullopt},
        // The editing keys.
        Case{"Enter", {"Enter", 0, "Enter", 0}, KeyPair{13, scan::enter}},
        Case{"Ctrl-Enter", {"Enter", 0, "Enter", ctrl}, KeyPair{10, scan::enter}},
        Case{"keypad Enter", {"NumpadEnter", 0, "Enter", 0}, KeyPair{13, scan::keypad_enter}},
        Case{"Backspace", {"Backspace", 0, "Backspace", 0}, KeyPair{8, scan::backspace}},
        Case{"Ctrl-Backspace", {"Backspace", 0, "Backspace", ctrl}, KeyPair{127, scan::backspace}},
        Case{"Tab", {"Tab", 0, "Tab", 0}, KeyPair{9, scan::tab}},
        Case{"Shift-Tab", {"Tab", 0, "Tab", shift}, pc::extended(scan::tab)},
        Case{"Esc", {"Escape", 0, "Escape", 0}, KeyPair{27, scan::esc}},
        Case{"Left", {"ArrowLeft", 0, "ArrowLeft", 0}, pc::grey(scan::left)},
        Case{"Shift-Left", {"ArrowLeft", 0, "ArrowLeft", shift}, pc::grey(scan::left)},
        Case{"Ctrl-Left", {"ArrowLeft", 0, "ArrowLeft", ctrl}, pc::grey(scan::ctrl_left)},
        Case{"Ctrl-Right", {"ArrowRight", 0, "ArrowRight", ctrl}, pc::grey(scan::ctrl_right)},
        Case{"Alt-Left", {"ArrowLeft", 0, "ArrowLeft", alt}, pc::extended(scan::alt_left)},
        Case{"Home", {"Home", 0, "Home", 0}, pc::grey(scan::home)},
        Case{"Ctrl-End", {"End", 0, "End", ctrl}, pc::grey(scan::ctrl_end)},
        Case{"Ins", {"Insert", 0, "Insert", 0}, pc::grey(scan::insert)},
        Case{"Del", {"Delete", 0, "Delete", 0}, pc::grey(scan::del)},
        Case{"keypad Left, Num Lock off", {"Numpad4", 0, "ArrowLeft", 0}, pc::extended(scan::left)},
        Case{"keypad Ctrl-Left", {"Numpad4", 0, "ArrowLeft", ctrl}, pc::extended(scan::ctrl_left)},
        Case{"no physical key given", {"", 0, "Home", 0}, pc::grey(scan::home)},
        // Ctrl and Alt with the typing keys.
        Case{"Ctrl-C", {"KeyC", U'c', "c", ctrl}, KeyPair{3, 0x2E}},
        Case{"Ctrl-Shift-C", {"KeyC", U'C', "C", ctrl | shift}, KeyPair{3, 0x2E}},
        Case{"Ctrl-[", {"BracketLeft", U'[', "[", ctrl}, KeyPair{27, scan::left_bracket}},
        Case{"Ctrl-Backslash", {"Backslash", U'\\', "\\", ctrl}, KeyPair{28, scan::backslash}},
        Case{"Ctrl-]", {"BracketRight", U']', "]", ctrl}, KeyPair{29, scan::right_bracket}},
        Case{"Ctrl-^", {"Digit6", U'^', "^", ctrl | shift}, KeyPair{30, scan::key_6}},
        Case{"Ctrl-_", {"Minus", U'_', "_", ctrl | shift}, KeyPair{31, scan::minus}},
        Case{"Ctrl-2", {"Digit2", U'2', "2", ctrl}, pc::extended(scan::key_2)},
        Case{"Ctrl with a key that has no control code", {"Comma", U',', ",", ctrl}, std::nullopt},
        Case{"Alt-X", {"KeyX", U'x', "x", alt}, pc::extended(0x2D)},
        Case{"Alt-1", {"Digit1", U'1', "1", alt}, pc::extended(scan::alt_1)},
        Case{"Alt-=", {"Equal", U'=', "=", alt}, pc::extended(scan::alt_equals)},
        // Function keys, with Shift, Ctrl and Alt.
        Case{"F1", {"F1", 0, "F1", 0}, pc::extended(scan::f1)},
        Case{"F10", {"F10", 0, "F10", 0}, pc::extended(scan::f10)},
        Case{"Shift-F1", {"F1", 0, "F1", shift}, pc::extended(scan::shift_f1)},
        Case{"Ctrl-F1", {"F1", 0, "F1", ctrl}, pc::extended(scan::ctrl_f1)},
        Case{"Alt-F10", {"F10", 0, "F10", alt}, pc::extended(scan::alt_f10)},
        Case{"F11", {"F11", 0, "F11", 0}, pc::extended(scan::f11)},
        Case{"Ctrl-F12", {"F12", 0, "F12", ctrl}, pc::extended(scan::ctrl_f12)},
        Case{"F13 is no PC key", {"F13", 0, "F13", 0}, std::nullopt},
        // Break, and what is left to the browser.
        Case{"Pause", {"Pause", 0, "Pause", 0}, pc::ctrl_break},
        Case{"Ctrl-Pause", {"Pause", 0, "Cancel", ctrl}, pc::ctrl_break},
        Case{"Shift alone", {"ShiftLeft", 0, "Shift", shift}, std::nullopt},
        Case{"Meta with a letter", {"KeyC", U'c', "c", browser_meta}, std::nullopt}));

}  // namespace
}  // namespace archours
