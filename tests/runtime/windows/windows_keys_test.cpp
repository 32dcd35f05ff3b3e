// The Windows console platform's tables: key events to PC key pairs, PC
// attributes to console attributes, cursor shapes to sizes, window sizes to
// text modes, the too-narrow notice to a window's rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <ostream>
#include <string_view>
#include <vector>

#include "case_name.h"
#include "runtime/windows/console_platform.h"

namespace archours {
namespace {

namespace scan = pc::scan;

// Ctrl and Alt stand for the left-hand keys here; the AltGr case spells out the right Alt itself.
// ENHANCED_KEY is no modifier but the console's mark for the grey keys, which share scan codes
// with the keypad.
constexpr DWORD ctrl = LEFT_CTRL_PRESSED, alt = LEFT_ALT_PRESSED, shift = SHIFT_PRESSED, grey = ENHANCED_KEY;

// A character of 0 stands for a key that types nothing. The defaults give a plain key press, so
// only the cases about modifiers, lock states or releases need the last arguments.
KEY_EVENT_RECORD event(WORD vk, WORD scan_code, wchar_t character, DWORD state = 0, bool down = true) {
    KEY_EVENT_RECORD e{};
    e.bKeyDown = down ? TRUE : FALSE;
    e.wRepeatCount = 1;
    e.wVirtualKeyCode = vk;
    e.wVirtualScanCode = scan_code;
    e.uChar.UnicodeChar = character;
    e.dwControlKeyState = state;
    return e;
}

struct KeyCase {
    const char* name;
    KEY_EVENT_RECORD event;
    // Empty when the event must be swallowed without a pair.
    std::optional<KeyPair> pair;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in KeyCase's namespace.
// Without it a failure would print the struct's raw bytes.
void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }

class KeyTable : public ::testing::TestWithParam<KeyCase> {};

TEST_P(KeyTable, PairAsTheEnhancedKeyboardServiceGivesIt) {
    const KeyCase& c = GetParam();
    const std::optional<KeyPair> got = pc_key(c.event);
    // Fatal on purpose: once both sides agree on having a pair, a filled got guarantees that
    // c.pair can be dereferenced below.
    ASSERT_EQ(got.has_value(), c.pair.has_value());
    if (got) {
        EXPECT_EQ(got->character, c.pair->character);
        EXPECT_EQ(got->scan, c.pair->scan);
    }
}

constexpr std::optional<KeyPair> none = std::nullopt;

// Several cases differ from a neighbour in one input, to pin down what decides. VK_LEFT with scan
// code 0x4B gives the grey pair with the enhanced mark, the extended pair without it, and nothing
// with Alt but no mark. Alt with X gives an extended pair although the event carries a character,
// yet right Alt with left Ctrl, which is how AltGr arrives, gives the character '@'. A release
// gives nothing for a letter, but for Alt it delivers the composed code. Where the event has no
// scan code, 'x' gets 0x2D, the code the X key carries in the Alt case.
INSTANTIATE_TEST_SUITE_P(
    Keys, KeyTable,
    ::testing::Values(
        // Typed characters, with the scan code the event carries.
        KeyCase{"letter", event('A', 0x1E, L'a'), KeyPair{'a', 0x1E}},
        KeyCase{"shifted_letter", event('A', 0x1E, L'A', shift), KeyPair{'A', 0x1E}},
        KeyCase{"keypad_digit", event(VK_NUMPAD4, 0x4B, L'4', NUMLOCK_ON), KeyPair{'4', 0x4B}},
        KeyCase{"code_page_437_letter", event(0xDE, 0x28, L'\u00E9'), KeyPair{0x82, 0x28}},
        KeyCase{"no_scan_code_given", event(0, 0, L'x'), KeyPair{'x', 0x2D}},
        KeyCase{"outside_code_page_437", event(0, 0, L'\u20AC'), none},
        KeyCase{"key_up", event('A', 0x1E, L'a', 0, false), none},
        // The control keys.
        KeyCase{"enter", event(VK_RETURN, 0x1C, L'\r'), KeyPair{13, scan::enter}},
        KeyCase{"ctrl_enter", event(VK_RETURN, 0x1C, L'\n', ctrl), KeyPair{10, scan::enter}},
        KeyCase{"keypad_enter", event(VK_RETURN, 0x1C, L'\r', grey), KeyPair{13, scan::keypad_enter}},
        KeyCase{"esc", event(VK_ESCAPE, 0x01, 27), KeyPair{27, scan::esc}},
        KeyCase{"backspace", event(VK_BACK, 0x0E, 8), KeyPair{8, scan::backspace}},
        KeyCase{"ctrl_backspace", event(VK_BACK, 0x0E, 127, ctrl), KeyPair{127, scan::backspace}},
        KeyCase{"tab", event(VK_TAB, 0x0F, 9), KeyPair{9, scan::tab}},
        KeyCase{"shift_tab", event(VK_TAB, 0x0F, 9, shift), pc::extended(scan::tab)},
        KeyCase{"alt_tab", event(VK_TAB, 0x0F, 9, alt), pc::extended(scan::alt_tab)},
        KeyCase{"ctrl_c", event('C', 0x2E, 3, ctrl), KeyPair{3, 0x2E}},
        KeyCase{"ctrl_letter_without_character", event('B', 0x30, 0, ctrl), KeyPair{2, 0x30}},
        KeyCase{"ctrl_2", event('2', 0x03, 0, ctrl), pc::extended(scan::key_2)},
        KeyCase{"ctrl_6", event('6', 0x07, 0, ctrl), KeyPair{0x1E, scan::key_6}},
        KeyCase{"ctrl_minus", event(VK_OEM_MINUS, 0x0C, 0, ctrl), KeyPair{0x1F, scan::minus}},
        KeyCase{"ctrl_right_bracket", event(VK_OEM_6, 0x1B, 0x1D, ctrl), KeyPair{0x1D, scan::right_bracket}},
        KeyCase{"ctrl_break_is_the_handler_s", event(VK_CANCEL, 0x46, 0, ctrl), none},
        // The cursor keys: the grey ones marked, the keypad's not.
        KeyCase{"grey_left", event(VK_LEFT, 0x4B, 0, grey), pc::grey(scan::left)},
        KeyCase{"keypad_left", event(VK_LEFT, 0x4B, 0), pc::extended(scan::left)},
        KeyCase{"grey_home", event(VK_HOME, 0x47, 0, grey), pc::grey(scan::home)},
        KeyCase{"grey_end", event(VK_END, 0x4F, 0, grey), pc::grey(scan::end)},
        KeyCase{"grey_insert", event(VK_INSERT, 0x52, 0, grey), pc::grey(scan::insert)},
        KeyCase{"grey_delete", event(VK_DELETE, 0x53, 0, grey), pc::grey(scan::del)},
        KeyCase{"shift_grey_right", event(VK_RIGHT, 0x4D, 0, grey | shift), pc::grey(scan::right)},
        KeyCase{"ctrl_left", event(VK_LEFT, 0x4B, 0, grey | ctrl), pc::grey(scan::ctrl_left)},
        KeyCase{"ctrl_right", event(VK_RIGHT, 0x4D, 0, grey | ctrl), pc::grey(scan::ctrl_right)},
        KeyCase{"ctrl_end", event(VK_END, 0x4F, 0, grey | ctrl), pc::grey(scan::ctrl_end)},
        KeyCase{"ctrl_home", event(VK_HOME, 0x47, 0, grey | ctrl), pc::grey(scan::ctrl_home)},
        KeyCase{"ctrl_page_up", event(VK_PRIOR, 0x49, 0, grey | ctrl), pc::grey(scan::ctrl_page_up)},
        KeyCase{"ctrl_page_down", event(VK_NEXT, 0x51, 0, grey | ctrl), pc::grey(scan::ctrl_page_down)},
        KeyCase{"ctrl_keypad_left", event(VK_LEFT, 0x4B, 0, ctrl), pc::extended(scan::ctrl_left)},
        KeyCase{"alt_grey_up", event(VK_UP, 0x48, 0, grey | alt), pc::extended(scan::alt_up)},
        // Alt with the keypad composes a code, given at Alt's release.
        KeyCase{"alt_keypad_digit", event(VK_NUMPAD2, 0x50, 0, alt | NUMLOCK_ON), none},
        KeyCase{"alt_keypad_left", event(VK_LEFT, 0x4B, 0, alt), none},
        KeyCase{"alt_released_with_code", event(VK_MENU, 0x38, L'\u00FF', 0, false), KeyPair{0x98, 0x38}},
        KeyCase{"alt_released_without", event(VK_MENU, 0x38, 0, 0, false), none},
        // The function keys.
        KeyCase{"f1", event(VK_F1, 0x3B, 0), pc::extended(scan::f1)},
        KeyCase{"f10", event(VK_F10, 0x44, 0), pc::extended(scan::f10)},
        KeyCase{"shift_f2", event(VK_F2, 0x3C, 0, shift), pc::extended(scan::shift_f1 + 1)},
        KeyCase{"ctrl_f3", event(VK_F3, 0x3D, 0, ctrl), pc::extended(scan::ctrl_f1 + 2)},
        KeyCase{"alt_f10", event(VK_F10, 0x44, 0, alt), pc::extended(scan::alt_f10)},
        KeyCase{"f11", event(VK_F11, 0x57, 0), pc::extended(scan::f11)},
        KeyCase{"f12", event(VK_F12, 0x58, 0), pc::extended(scan::f12)},
        KeyCase{"shift_f11", event(VK_F11, 0x57, 0, shift), pc::extended(scan::shift_f11)},
        KeyCase{"ctrl_f12", event(VK_F12, 0x58, 0, ctrl), pc::extended(scan::ctrl_f12)},
        KeyCase{"alt_f12", event(VK_F12, 0x58, 0, alt), pc::extended(scan::alt_f12)},
        // Alt with a key.
        KeyCase{"alt_letter", event('X', 0x2D, L'x', alt), pc::extended(0x2D)},
        KeyCase{"alt_letter_without_character", event('Q', 0x10, 0, alt), pc::extended(scan::top_row)},
        KeyCase{"alt_1", event('1', 0x02, L'1', alt), pc::extended(scan::alt_1)},
        KeyCase{"alt_6", event('6', 0x07, L'6', alt), pc::extended(scan::alt_6)},
        KeyCase{"alt_equals", event(VK_OEM_PLUS, 0x0D, L'=', alt), pc::extended(scan::alt_equals)},
        KeyCase{"alt_gr_character", event('Q', 0x10, L'@', RIGHT_ALT_PRESSED | LEFT_CTRL_PRESSED), KeyPair{'@', 0x10}},
        // What gives no pair.
        KeyCase{"shift_alone", event(VK_SHIFT, 0x2A, 0, shift), none},
        KeyCase{"ctrl_alone", event(VK_CONTROL, 0x1D, 0, ctrl), none},
        KeyCase{"caps_lock", event(VK_CAPITAL, 0x3A, 0), none},
        KeyCase{"ctrl_tab", event(VK_TAB, 0x0F, 0, ctrl), none}),
    testing::case_name<KeyCase>);

// Both sides use the same bit positions: blue 1, green 2, red 4, intensity 8, and the background
// colours four bits higher. Only the top bit is treated differently: blink on the PC, background
// intensity on the console. So 0x8F comes out as 0x0F and 0xC4 as 0x44, rather than with a bright
// background.
TEST(ConsoleAttribute, ColourBitsAreThePcsAndBlinkIsDropped) {
    const struct {
        std::uint8_t pc;
        WORD console;
    } cases[] = {
        {0x07, FOREGROUND_RED | FOREGROUND_GREEN | FOREGROUND_BLUE},
        {0x0E, FOREGROUND_RED | FOREGROUND_GREEN | FOREGROUND_INTENSITY},
        {0x09, FOREGROUND_BLUE | FOREGROUND_INTENSITY},
        {0x1F, BACKGROUND_BLUE | FOREGROUND_RED | FOREGROUND_GREEN | FOREGROUND_BLUE | FOREGROUND_INTENSITY},
        {0x70, BACKGROUND_RED | BACKGROUND_GREEN | BACKGROUND_BLUE},
        {0x80, 0},
        {0x8F, FOREGROUND_RED | FOREGROUND_GREEN | FOREGROUND_BLUE | FOREGROUND_INTENSITY},
        {0xC4, BACKGROUND_RED | FOREGROUND_RED},
    };
    // The cast makes the message show a number; a std::uint8_t would be streamed as a character.
    for (const auto& c : cases) EXPECT_EQ(console_attribute(c.pc), c.console) << "PC attribute " << int(c.pc);
}

// The way back keeps the top bit: background intensity 0x80, red background 0x40 and blue 0x01
// read as 0xC1. The two conversions are thus not inverses, since 0xC1 written to the console would
// become 0x41. The underscore flag lies above the low byte and drops out.
TEST(ConsoleAttribute, ReadBackAsThePcByte) {
    EXPECT_EQ(pc_attribute(FOREGROUND_RED | FOREGROUND_GREEN | FOREGROUND_INTENSITY), 0x0E);
    EXPECT_EQ(pc_attribute(BACKGROUND_INTENSITY | BACKGROUND_RED | FOREGROUND_BLUE), 0xC1);
    EXPECT_EQ(pc_attribute(COMMON_LVB_UNDERSCORE | FOREGROUND_GREEN), 0x02)
        << "the console's own flags are not colours";
}

// Sizes are percentages of the cell's height, as the console counts them. The second argument is
// the size found at start and matters only for terminal_default, which returns it unchanged; the
// two PC shapes ignore it.
TEST(CursorSize, ThePcShapesAndTheOneFoundAtStart) {
    EXPECT_EQ(cursor_size(CursorShape::underline, 25), 12u);
    EXPECT_EQ(cursor_size(CursorShape::half_block, 25), 50u);
    EXPECT_EQ(cursor_size(CursorShape::terminal_default, 25), 25u);
    EXPECT_EQ(cursor_size(CursorShape::terminal_default, 100), 100u);
}

// Columns round down to a mode that fits: 120 gives 80, and 79 gives 40. Rows do not round down:
// 43 and 50 are taken only when matched exactly, and 30 or even 9001 falls back to 25.
TEST(TextMode, FromTheWindowsSize) {
    EXPECT_EQ(text_columns_for(80), 80);
    EXPECT_EQ(text_columns_for(120), 80);
    EXPECT_EQ(text_columns_for(79), 40);
    EXPECT_EQ(text_columns_for(40), 40);
    EXPECT_EQ(text_rows_for(25), 25);
    EXPECT_EQ(text_rows_for(43), 43);
    EXPECT_EQ(text_rows_for(50), 50);
    EXPECT_EQ(text_rows_for(30), 25);
    EXPECT_EQ(text_rows_for(9001), 25);
}

// The notice is 48 characters long, so 48 columns hold it whole and 47 push the last word down. At
// 5 columns "archours" is cut into "archo" and "urs", and "needs" starts a new row because "urs
// needs" would take 9. "of at" fills its row exactly, which checks that the space between words is
// counted once and that a full row is allowed.
TEST(NoticeRows, BrokenBetweenWordsAndWithinAWordTooLongForARow) {
    using Rows = std::vector<std::string_view>;
    const struct {
        int columns;
        Rows rows;
    } cases[] = {
        {48, {"archours needs a terminal of at least 40 columns"}},
        {47, {"archours needs a terminal of at least 40", "columns"}},
        {28, {"archours needs a terminal of", "at least 40 columns"}},  // a word ends at the row's end
        {5, {"archo", "urs", "needs", "a", "termi", "nal", "of at", "least", "40", "colum", "ns"}},
    };
    for (const auto& c : cases) EXPECT_EQ(notice_rows(too_narrow_notice, c.columns), c.rows) << c.columns << " columns";
    // No room at all: a character a row, the spaces between words dropped.
    const Rows one = notice_rows(too_narrow_notice, 0);
    // The notice has 9 words and so 8 spaces, which leaves 40 rows of one character. The expected
    // count is worked out from the text, so rewording the notice does not break this part.
    const auto spaces = std::count(too_narrow_notice.begin(), too_narrow_notice.end(), ' ');
    EXPECT_EQ(one.size(), too_narrow_notice.size() - static_cast<std::size_t>(spaces));
    // Needed beside the count, which alone would also accept an empty row made up for by a longer
    // one.
    EXPECT_TRUE(std::all_of(one.begin(), one.end(), [](std::string_view r) { return r.size() == 1; }));
}

// Capitals apply to the part before the equals sign and the value keeps its case, as "Yes" and the
// path show.
TEST(Environment, NamesInCapitalsValuesAsTheyAre) {
    EXPECT_EQ(environment_entry(L"no87=Yes"), "NO87=Yes");
    EXPECT_EQ(environment_entry(L"Path=C:\\a;b"), "PATH=C:\\a;b");
    // Windows keeps each drive's current directory in entries whose names begin with an equals
    // sign. The leading sign must not be taken as the end of an empty name, and the entry comes
    // through whole.
    EXPECT_EQ(environment_entry(L"=C:=C:\\x"), "=C:=C:\\x");
    // The é in the name stays small: its capital would be 0x90. Capitalising therefore leaves this
    // letter alone, and name and value give the same byte.
    EXPECT_EQ(environment_entry(L"N\u00e9=\u00e9"), "N\x82=\x82");  // é is 0x82 in code page 437
    // A character that code page 437 lacks becomes a question mark here, so the entry survives,
    // whereas a typed one gives no key pair at all.
    EXPECT_EQ(environment_entry(L"A=\u4e00"), "A=?");
}

}  // namespace
}  // namespace archours
