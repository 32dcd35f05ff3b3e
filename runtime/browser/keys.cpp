/*
 * Turns one browser key event into the character and scan code pair a PC keyboard would give, or
 * into nothing. The entry point tries the cases in a fixed order: Meta, Pause, the keypad without
 * a character, cursor keys, function keys, named control keys, and last the keys that type. The
 * first match wins, and the named keys are found in small constant tables by linear search.
 * Nothing is stored between calls, so the result depends on the event alone.
 */
#include "runtime/browser/keys.h"

#include <array>

#include "runtime/cp437.h"

namespace archours {
namespace {

namespace scan = pc::scan;

// The cursor keys: plain, with Ctrl, with Alt.
struct CursorKey {
    // Compared with the physical code for the separate keys, but with the event's key name for the
    // keypad, as the two sets of names are spelled alike.
    std::string_view name;
    std::uint8_t plain, ctrl, alt;
};
constexpr std::array<CursorKey, 10> cursor_keys{{
    {"Home", scan::home, scan::ctrl_home, scan::alt_home},
    {"ArrowUp", scan::up, scan::ctrl_up, scan::alt_up},
    {"PageUp", scan::page_up, scan::ctrl_page_up, scan::alt_page_up},
    {"ArrowLeft", scan::left, scan::ctrl_left, scan::alt_left},
    {"ArrowRight", scan::right, scan::ctrl_right, scan::alt_right},
    {"End", scan::end, scan::ctrl_end, scan::alt_end},
    {"ArrowDown", scan::down, scan::ctrl_down, scan::alt_down},
    {"PageDown", scan::page_down, scan::ctrl_page_down, scan::alt_page_down},
    {"Insert", scan::insert, scan::ctrl_insert, scan::alt_insert},
    {"Delete", scan::del, scan::ctrl_del, scan::alt_del},
}};

// The keys that type, by the character a US keyboard has on them.
struct TypingKey {
    std::string_view code;
    // The unshifted character, used to find the scan code and the Alt pair, not as what the key
    // types.
    char us;
};
constexpr std::array<TypingKey, 12> punctuation_keys{{
    {"Minus", '-'}, {"Equal", '='}, {"BracketLeft", '['}, {"BracketRight", ']'},
    {"Backslash", '\\'}, {"Semicolon", ';'}, {"Quote", '\''}, {"Backquote", '`'},
    {"Comma", ','}, {"Period", '.'}, {"Slash", '/'}, {"Space", ' '},
}};

// The keypad: its digits share the cursor keys' scan codes.
struct KeypadKey {
    std::string_view code;
    std::uint8_t scan;
};
constexpr std::array<KeypadKey, 15> keypad_keys{{
    {"Numpad0", scan::insert}, {"Numpad1", scan::end}, {"Numpad2", scan::down},
    {"Numpad3", scan::page_down}, {"Numpad4", scan::left}, {"Numpad5", scan::keypad_5},
    {"Numpad6", scan::right}, {"Numpad7", scan::home}, {"Numpad8", scan::up},
    {"Numpad9", scan::page_up}, {"NumpadDecimal", scan::del}, {"NumpadMultiply", scan::keypad_star},
    {"NumpadSubtract", scan::keypad_minus}, {"NumpadAdd", scan::keypad_plus},
    {"NumpadDivide", scan::keypad_slash},
}};

bool has(unsigned modifiers, unsigned bit) { return (modifiers & bit) != 0; }

// The US character on a main key, or 0.
char us_character(std::string_view code) {
    // The length is tested first, so that code[3] exists; "KeyQ" gives 'q'.
    if (code.size() == 4 && code.starts_with("Key") && code[3] >= 'A' && code[3] <= 'Z') {
        return static_cast<char>(code[3] - 'A' + 'a');
    }
    if (code.size() == 6 && code.starts_with("Digit") && code[5] >= '0' && code[5] <= '9') return code[5];
    for (const TypingKey& k : punctuation_keys) {
        if (k.code == code) return k.us;
    }
    return 0;
}

// The physical key decides the scan code, whatever the layout types with it. 0 means the code is
// empty or not in the tables, and the callers then take a scan code from the character.
std::uint8_t scan_of(std::string_view code) {
    if (const char us = us_character(code)) return pc::ascii_scan(static_cast<unsigned char>(us));
    for (const KeypadKey& k : keypad_keys) {
        if (k.code == code) return k.scan;
    }
    return 0;
}

// The pointer is into the constant table, so it stays valid; null means the name is no cursor key.
const CursorKey* cursor_key(std::string_view name) {
    for (const CursorKey& k : cursor_keys) {
        if (k.name == name) return &k;
    }
    return nullptr;
}

// The separate cursor keys carry the grey mark; the keypad's (Num Lock off)
// the plain extended mark; Alt gives its own codes on either.
std::optional<KeyPair> cursor_pair(const CursorKey& k, unsigned modifiers, std::uint8_t mark) {
    // Alt wins over Ctrl, and the mark passed in is then not used.
    if (has(modifiers, browser_alt)) return pc::extended(k.alt);
    // Shift changes nothing here: a shifted arrow gives the same pair as a plain one.
    return KeyPair{mark, has(modifiers, browser_ctrl) ? k.ctrl : k.plain};
}

std::optional<KeyPair> function_key(std::string_view name, unsigned modifiers) {
    // Lets through only an F with one or two more characters, so the number below stays under 100.
    if (name.size() < 2 || name.size() > 3 || name[0] != 'F') return std::nullopt;
    int n = 0;
    for (char c : name.substr(1)) {
        if (c < '0' || c > '9') return std::nullopt;
        // "F12" gives 1, then 1 * 10 + 2 = 12.
        n = n * 10 + (c - '0');
    }
    if (n < 1 || n > 12) return std::nullopt;
    if (n <= 10) {
        // With several modifiers held, Alt comes before Ctrl and Ctrl before Shift.
        const std::uint8_t base = has(modifiers, browser_alt)    ? scan::alt_f1
                                  : has(modifiers, browser_ctrl)  ? scan::ctrl_f1
                                  : has(modifiers, browser_shift) ? scan::shift_f1
                                                                  : scan::f1;
        // Counts on the ten scan codes of each set being consecutive: F3 is the base plus 2.
        return pc::extended(static_cast<std::uint8_t>(base + n - 1));
    }
    const bool f12 = n == 12;
    // F11 and F12 have scan codes of their own, outside the runs of ten, with the same order of
    // modifiers.
    const std::uint8_t s = has(modifiers, browser_alt)    ? (f12 ? scan::alt_f12 : scan::alt_f11)
                           : has(modifiers, browser_ctrl)  ? (f12 ? scan::ctrl_f12 : scan::ctrl_f11)
                           : has(modifiers, browser_shift) ? (f12 ? scan::shift_f12 : scan::shift_f11)
                                                           : (f12 ? scan::f12 : scan::f11);
    return pc::extended(s);
}

std::optional<KeyPair> control_key(std::string_view name, unsigned modifiers) {
    const bool ctrl = has(modifiers, browser_ctrl);
    // Ctrl turns the carriage return, 13, into a line feed, 10.
    if (name == "Enter") return KeyPair{std::uint8_t(ctrl ? 10 : 13), scan::enter};
    if (name == "NumpadEnter") return KeyPair{std::uint8_t(ctrl ? 10 : 13), scan::keypad_enter};
    if (name == "Escape") return KeyPair{27, scan::esc};
    if (name == "Backspace") {
        if (has(modifiers, browser_alt)) return pc::extended(scan::backspace);
        return KeyPair{std::uint8_t(ctrl ? 127 : 8), scan::backspace};
    }
    if (name == "Tab") {
        if (has(modifiers, browser_alt)) return pc::extended(scan::alt_tab);
        // Shift-Tab has no character of its own, so it goes out as an extended key; plain Tab is
        // character 9.
        return has(modifiers, browser_shift) ? pc::extended(scan::tab) : KeyPair{9, scan::tab};
    }
    return std::nullopt;
}

// Ctrl with a typing key: the letters give 1 to 26, a few others their own
// control codes; Ctrl-2 is the one with no character.
std::optional<KeyPair> ctrl_character(char32_t c, std::uint8_t key_scan) {
    // With Shift or Caps Lock the letter arrives as a capital; Ctrl gives the same code for both
    // cases.
    if (c >= 'A' && c <= 'Z') c = c - 'A' + 'a';
    if (c >= 'a' && c <= 'z') {
        const auto code = static_cast<std::uint8_t>(c - 'a' + 1);
        // Ctrl-C is 'c' - 'a' + 1 = 3. The scan code comes from the key pressed if that is known,
        // else from the control code.
        return KeyPair{code, key_scan ? key_scan : pc::control_scan(code)};
    }
    switch (c) {
    // These go by the character typed, shifted or not, and carry the scan code of its US key even
    // if another layout has it elsewhere.
    case '[': case '{': return KeyPair{27, scan::left_bracket};
    case '\\': case '|': return KeyPair{28, scan::backslash};
    case ']': case '}': return KeyPair{29, scan::right_bracket};
    case '6': case '^': return KeyPair{30, scan::key_6};
    case '-': case '_': return KeyPair{31, scan::minus};
    case '2': case '@': return pc::extended(scan::key_2);
    default: return std::nullopt;
    }
}

// Alt with a letter or with the digit row: extended keys.
std::optional<KeyPair> alt_character(std::string_view code) {
    // Alt goes by the physical key, not the character, so a layout that types something else there
    // still gives the US key's Alt code.
    const char us = us_character(code);
    if (us >= 'a' && us <= 'z') return pc::extended(pc::ascii_scan(static_cast<unsigned char>(us)));
    constexpr std::string_view digit_row = "1234567890-=";
    const auto at = digit_row.find(us);
    if (us == 0 || at == std::string_view::npos) return std::nullopt;
    // The order of digit_row is that of the consecutive Alt scan codes: '1' adds 0, '0' adds 9 and
    // '=' adds 11.
    return pc::extended(static_cast<std::uint8_t>(scan::alt_1 + at));
}

std::optional<KeyPair> character_key(const BrowserKey& key) {
    const unsigned m = key.modifiers;
    // AltGr (reported by some systems as Ctrl and Alt together) only types.
    const bool alt_graph = has(m, browser_alt_graph) || (has(m, browser_ctrl) && has(m, browser_alt));
    const std::uint8_t key_scan = scan_of(key.code);
    // Alt and Ctrl are settled before the code page lookup, so a character outside the code page
    // can still give a pair here.
    if (!alt_graph && has(m, browser_alt)) return alt_character(key.code);
    if (!alt_graph && has(m, browser_ctrl)) return ctrl_character(key.character, key_scan);
    const std::optional<std::uint8_t> code = unicode_to_cp437(key.character);
    if (!code) return std::nullopt;
    // Without a known physical key, the scan code is that of the key which types this character.
    const std::uint8_t s = key_scan ? key_scan : pc::ascii_scan(static_cast<unsigned char>(*code));
    return KeyPair{*code, s};
}

}  // namespace

std::optional<KeyPair> pc_key_for(const BrowserKey& key) {
    const unsigned m = key.modifiers;
    if (has(m, browser_meta)) return std::nullopt;  // the browser's and the system's own
    // An event without a physical code is looked up by its key name instead.
    const std::string_view name = key.code.empty() ? key.key : key.code;
    if (name == "Pause" || key.key == "Pause" || key.key == "Cancel") return pc::ctrl_break;
    // No character means the keypad key acts as a cursor key, named in key.key. With Num Lock on,
    // Numpad4 brings '4' and goes on to character_key, which pairs it with the scan code of the
    // left arrow.
    if (key.character == 0 && name.starts_with("Numpad")) {
        if (const CursorKey* k = cursor_key(key.key)) {
            if (has(m, browser_alt)) return std::nullopt;  // the PC's Alt-keypad entry is not kept
            return cursor_pair(*k, m, pc::extended_mark);
        }
    }
    if (const CursorKey* k = cursor_key(name)) return cursor_pair(*k, m, pc::grey_mark);
    if (auto f = function_key(name, m)) return f;
    // Enter, Tab and the like arrive by name, without a character, so they have to be matched
    // before the character test.
    if (auto c = control_key(name, m)) return c;
    if (key.character != 0) return character_key(key);
    return std::nullopt;
}

}  // namespace archours
