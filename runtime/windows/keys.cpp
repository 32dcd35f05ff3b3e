// Console key events as PC key pairs: the enhanced keyboard service's
// {character, scan code} for each key and Shift, Ctrl or Alt with it.
#include <cctype>

#include "runtime/cp437.h"
#include "runtime/windows/console_platform.h"

namespace archours {
namespace {

namespace scan = pc::scan;

// The separate cursor keys (and the keypad's, with Num Lock off).
struct CursorKey {
    WORD vk;
    std::uint8_t plain, ctrl, alt;
};
constexpr CursorKey cursor_keys[] = {
    {VK_HOME, scan::home, scan::ctrl_home, scan::alt_home},
    {VK_UP, scan::up, scan::ctrl_up, scan::alt_up},
    {VK_PRIOR, scan::page_up, scan::ctrl_page_up, scan::alt_page_up},
    {VK_LEFT, scan::left, scan::ctrl_left, scan::alt_left},
    {VK_RIGHT, scan::right, scan::ctrl_right, scan::alt_right},
    {VK_END, scan::end, scan::ctrl_end, scan::alt_end},
    {VK_DOWN, scan::down, scan::ctrl_down, scan::alt_down},
    {VK_NEXT, scan::page_down, scan::ctrl_page_down, scan::alt_page_down},
    {VK_INSERT, scan::insert, scan::ctrl_insert, scan::alt_insert},
    {VK_DELETE, scan::del, scan::ctrl_del, scan::alt_del},
};

// Ctrl-Break's pair, which only the control handler gives: here it marks a
// key that has no pair and is dropped.
constexpr KeyPair no_pair = pc::ctrl_break;

struct Modifiers {
    bool shift, ctrl, alt;
};

Modifiers modifiers_of(DWORD state) {
    const bool ctrl = state & (LEFT_CTRL_PRESSED | RIGHT_CTRL_PRESSED);
    const bool alt = state & (LEFT_ALT_PRESSED | RIGHT_ALT_PRESSED);
    return {(state & SHIFT_PRESSED) != 0, ctrl, alt};
}

bool lone_modifier(WORD vk) {
    switch (vk) {
    case VK_SHIFT: case VK_CONTROL: case VK_MENU: case VK_CAPITAL: case VK_NUMLOCK: case VK_SCROLL:
    case VK_LWIN: case VK_RWIN: case VK_APPS:
        return true;
    default:
        return false;
    }
}

std::optional<KeyPair> cursor_key(const KEY_EVENT_RECORD& e, Modifiers m) {
    for (const CursorKey& k : cursor_keys) {
        if (k.vk != e.wVirtualKeyCode) continue;
        const bool grey = e.dwControlKeyState & ENHANCED_KEY;
        // Alt with the keypad composes a character code, given at Alt's release.
        if (m.alt) return grey ? std::optional(pc::extended(k.alt)) : std::nullopt;
        const std::uint8_t code = m.ctrl ? k.ctrl : k.plain;
        return grey ? pc::grey(code) : pc::extended(code);
    }
    return std::nullopt;
}

std::optional<KeyPair> function_key(WORD vk, Modifiers m) {
    if (vk >= VK_F1 && vk <= VK_F10) {
        const int n = vk - VK_F1;
        const std::uint8_t first = m.alt ? scan::alt_f1 : m.ctrl ? scan::ctrl_f1 : m.shift ? scan::shift_f1 : scan::f1;
        return pc::extended(static_cast<std::uint8_t>(first + n));
    }
    if (vk == VK_F11 || vk == VK_F12) {
        const int n = vk - VK_F11;
        const std::uint8_t first = m.alt ? scan::alt_f11 : m.ctrl ? scan::ctrl_f11 : m.shift ? scan::shift_f11 : scan::f11;
        return pc::extended(static_cast<std::uint8_t>(first + n));
    }
    return std::nullopt;
}

// Keys whose pair the character alone does not give.
std::optional<KeyPair> control_key(const KEY_EVENT_RECORD& e, Modifiers m) {
    const bool keypad = e.dwControlKeyState & ENHANCED_KEY;
    switch (e.wVirtualKeyCode) {
    case VK_TAB:
        if (m.alt) return pc::extended(scan::alt_tab);
        if (m.ctrl) return no_pair;
        if (m.shift) return pc::extended(scan::tab);
        return KeyPair{9, scan::tab};
    case VK_RETURN: {
        if (m.alt) return no_pair;
        const std::uint8_t s = keypad ? scan::keypad_enter : scan::enter;
        return KeyPair{static_cast<std::uint8_t>(m.ctrl ? 10 : 13), s};
    }
    case VK_ESCAPE:
        return m.alt ? pc::extended(scan::esc) : KeyPair{27, scan::esc};
    case VK_BACK:
        if (m.alt) return pc::extended(scan::backspace);
        return KeyPair{static_cast<std::uint8_t>(m.ctrl ? 127 : 8), scan::backspace};
    case VK_CLEAR:  // the keypad's 5 with Num Lock off
        return pc::extended(scan::keypad_5);
    case VK_CANCEL:  // Ctrl-Break: the control handler's
        return no_pair;
    default:
        break;
    }
    if (m.ctrl && !m.alt) {
        // US layout, as the scan code table.
        switch (e.wVirtualKeyCode) {
        case '2': return pc::extended(scan::key_2);
        case '6': return KeyPair{0x1E, scan::key_6};
        case VK_OEM_MINUS: return KeyPair{0x1F, scan::minus};
        default: break;
        }
    }
    return std::nullopt;
}

// The character a key types, without Alt: what the console gives, or for
// the letters and digits the key itself.
unsigned char base_character(const KEY_EVENT_RECORD& e) {
    const WORD vk = e.wVirtualKeyCode;
    if (vk >= 'A' && vk <= 'Z') return static_cast<unsigned char>(vk - 'A' + 'a');
    if (vk >= '0' && vk <= '9') return static_cast<unsigned char>(vk);
    const wchar_t c = e.uChar.UnicodeChar;
    return c < 128 ? static_cast<unsigned char>(std::tolower(c)) : 0;
}

std::optional<KeyPair> alt_key(const KEY_EVENT_RECORD& e) {
    if (e.wVirtualKeyCode >= VK_NUMPAD0 && e.wVirtualKeyCode <= VK_NUMPAD9) return std::nullopt;  // composing
    const unsigned char c = base_character(e);
    if (c == ' ') return KeyPair{' ', scan::space};
    const std::uint8_t s = pc::ascii_scan(c);
    if (s == 0) return std::nullopt;
    if (s >= scan::digit_row && s <= scan::digit_row + 11) {
        return pc::extended(static_cast<std::uint8_t>(scan::alt_1 + (s - scan::digit_row)));
    }
    return pc::extended(s);
}

std::optional<KeyPair> character_key(const KEY_EVENT_RECORD& e, Modifiers m) {
    wchar_t c = e.uChar.UnicodeChar;
    if (c == 0 && m.ctrl && e.wVirtualKeyCode >= 'A' && e.wVirtualKeyCode <= 'Z') {
        c = static_cast<wchar_t>(e.wVirtualKeyCode - 'A' + 1);
    }
    if (c == 0) return std::nullopt;
    // The control codes come as themselves, not as their glyphs.
    const std::optional<std::uint8_t> code =
        c < 32 || c == 127 ? std::optional(static_cast<std::uint8_t>(c)) : unicode_to_cp437(c);
    if (!code) return std::nullopt;
    std::uint8_t s = static_cast<std::uint8_t>(e.wVirtualScanCode);
    if (s == 0) s = *code >= 1 && *code <= 26 ? pc::control_scan(*code) : pc::ascii_scan(*code);
    return KeyPair{*code, s};
}

}  // namespace

std::optional<KeyPair> pc_key(const KEY_EVENT_RECORD& e) {
    const Modifiers m = modifiers_of(e.dwControlKeyState);
    if (!e.bKeyDown) {
        // Alt and keypad digits: the character comes with Alt's release.
        if (e.wVirtualKeyCode == VK_MENU && e.uChar.UnicodeChar != 0) {
            return character_key(e, Modifiers{false, false, false});
        }
        return std::nullopt;
    }
    if (lone_modifier(e.wVirtualKeyCode)) return std::nullopt;
    std::optional<KeyPair> key = cursor_key(e, m);
    if (!key) key = function_key(e.wVirtualKeyCode, m);
    if (!key) key = control_key(e, m);
    if (key) {
        if (*key == no_pair) return std::nullopt;
        return key;
    }
    // Right Alt with Ctrl is AltGr: a character of the layout.
    const bool alt_gr = m.alt && m.ctrl && e.uChar.UnicodeChar >= 32;
    if (m.alt && !alt_gr) return alt_key(e);
    return character_key(e, m);
}

}  // namespace archours
