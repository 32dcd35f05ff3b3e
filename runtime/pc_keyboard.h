// The PC keyboard as the program reads it: key pairs {character, scan code}
// of an enhanced keyboard with the US layout, scan codes of set 1 as the
// keyboard service gives them. Every platform turns its own key events into
// these pairs; the line editor reads nothing else.
#pragma once

#include <array>
#include <cstdint>

namespace archours {

// A PC key: character code and scan code. Ctrl-Break is {0, 0}; extended
// keys carry 0 or (enhanced keyboard) 0xE0 as character code.
struct KeyPair {
    std::uint8_t character = 0;
    std::uint8_t scan = 0;
    friend bool operator==(const KeyPair&, const KeyPair&) = default;
};

namespace pc {

// Character codes that mark an extended key rather than a typed character.
inline constexpr std::uint8_t extended_mark = 0x00;
inline constexpr std::uint8_t grey_mark = 0xE0;      // the separate cursor keys
inline constexpr std::uint8_t enhanced_mark = 0xF0;  // also from the enhanced service

namespace scan {
// The main keys (see ascii_scan for the characters).
inline constexpr std::uint8_t esc = 0x01;
inline constexpr std::uint8_t digit_row = 0x02;  // 1 2 .. 0 - =
inline constexpr std::uint8_t key_2 = 0x03;      // Ctrl-2 (Ctrl-@) is {0, key_2}
inline constexpr std::uint8_t key_6 = 0x07;      // Ctrl-^
inline constexpr std::uint8_t minus = 0x0C;      // Ctrl-_
inline constexpr std::uint8_t backspace = 0x0E;
inline constexpr std::uint8_t tab = 0x0F;      // Shift-Tab is {0, tab}
inline constexpr std::uint8_t top_row = 0x10;  // q w .. ] : the first letter row
inline constexpr std::uint8_t left_bracket = 0x1A;
inline constexpr std::uint8_t right_bracket = 0x1B;  // Ctrl-]
inline constexpr std::uint8_t enter = 0x1C;
inline constexpr std::uint8_t home_row = 0x1E;   // a s .. `
inline constexpr std::uint8_t backslash = 0x2B;  // \ z x .. / : the last row; Ctrl-Backslash
inline constexpr std::uint8_t space = 0x39;

// The function keys: F1 to F10 count up from each of the first four, F11
// and F12 follow each of the last four.
inline constexpr std::uint8_t f1 = 0x3B;
inline constexpr std::uint8_t f10 = 0x44;
inline constexpr std::uint8_t shift_f1 = 0x54;
inline constexpr std::uint8_t ctrl_f1 = 0x5E;
inline constexpr std::uint8_t alt_f1 = 0x68;
inline constexpr std::uint8_t alt_f10 = 0x71;
inline constexpr std::uint8_t f11 = 0x85;
inline constexpr std::uint8_t f12 = 0x86;
inline constexpr std::uint8_t shift_f11 = 0x87;
inline constexpr std::uint8_t shift_f12 = 0x88;
inline constexpr std::uint8_t ctrl_f11 = 0x89;
inline constexpr std::uint8_t ctrl_f12 = 0x8A;
inline constexpr std::uint8_t alt_f11 = 0x8B;
inline constexpr std::uint8_t alt_f12 = 0x8C;

// The cursor keys; the keypad's digits share them (with Num Lock on, the
// character is the digit).
inline constexpr std::uint8_t home = 0x47;
inline constexpr std::uint8_t up = 0x48;
inline constexpr std::uint8_t page_up = 0x49;
inline constexpr std::uint8_t left = 0x4B;
inline constexpr std::uint8_t right = 0x4D;
inline constexpr std::uint8_t end = 0x4F;
inline constexpr std::uint8_t down = 0x50;
inline constexpr std::uint8_t page_down = 0x51;
inline constexpr std::uint8_t insert = 0x52;
inline constexpr std::uint8_t del = 0x53;  // also the keypad's point

// The keypad's own keys.
inline constexpr std::uint8_t keypad_star = 0x37;
inline constexpr std::uint8_t keypad_minus = 0x4A;
inline constexpr std::uint8_t keypad_5 = 0x4C;
inline constexpr std::uint8_t keypad_plus = 0x4E;
inline constexpr std::uint8_t keypad_enter = 0xE0;  // {13, keypad_enter}
inline constexpr std::uint8_t keypad_slash = 0xE0;  // {'/', keypad_slash}

// Ctrl with the cursor keys.
inline constexpr std::uint8_t ctrl_prtsc = 0x72;
inline constexpr std::uint8_t ctrl_left = 0x73;
inline constexpr std::uint8_t ctrl_right = 0x74;
inline constexpr std::uint8_t ctrl_end = 0x75;
inline constexpr std::uint8_t ctrl_page_down = 0x76;
inline constexpr std::uint8_t ctrl_home = 0x77;
inline constexpr std::uint8_t ctrl_page_up = 0x84;
inline constexpr std::uint8_t ctrl_up = 0x8D;
inline constexpr std::uint8_t ctrl_down = 0x91;
inline constexpr std::uint8_t ctrl_insert = 0x92;
inline constexpr std::uint8_t ctrl_del = 0x93;

// Alt with the digit row: Alt-1 to Alt-= (the letters keep their own codes).
inline constexpr std::uint8_t alt_1 = 0x78;
inline constexpr std::uint8_t alt_6 = 0x7D;
inline constexpr std::uint8_t alt_minus = 0x82;
inline constexpr std::uint8_t alt_equals = 0x83;

// Alt with the cursor keys and Tab.
inline constexpr std::uint8_t alt_home = 0x97;
inline constexpr std::uint8_t alt_up = 0x98;
inline constexpr std::uint8_t alt_page_up = 0x99;
inline constexpr std::uint8_t alt_left = 0x9B;
inline constexpr std::uint8_t alt_right = 0x9D;
inline constexpr std::uint8_t alt_end = 0x9F;
inline constexpr std::uint8_t alt_down = 0xA0;
inline constexpr std::uint8_t alt_page_down = 0xA1;
inline constexpr std::uint8_t alt_insert = 0xA2;
inline constexpr std::uint8_t alt_del = 0xA3;
inline constexpr std::uint8_t alt_tab = 0xA5;
}  // namespace scan

inline constexpr KeyPair ctrl_break{0, 0};

// A key with no character: function keys, Alt forms, Shift-Tab.
constexpr KeyPair extended(std::uint8_t scan) { return KeyPair{extended_mark, scan}; }
// One of the separate cursor keys, plain or with Ctrl.
constexpr KeyPair grey(std::uint8_t scan) { return KeyPair{grey_mark, scan}; }

namespace detail {
constexpr std::array<std::uint8_t, 128> make_ascii_scans() {
    std::array<std::uint8_t, 128> s{};
    const auto row = [&s](const char* plain, const char* shifted, std::uint8_t first) {
        for (int i = 0; plain[i] != '\0'; ++i) {
            s[static_cast<unsigned char>(plain[i])] = static_cast<std::uint8_t>(first + i);
            s[static_cast<unsigned char>(shifted[i])] = static_cast<std::uint8_t>(first + i);
        }
    };
    row("1234567890-=", "!@#$%^&*()_+", scan::digit_row);
    row("qwertyuiop[]", "QWERTYUIOP{}", scan::top_row);
    row("asdfghjkl;'`", "ASDFGHJKL:\"~", scan::home_row);
    row("\\zxcvbnm,./", "|ZXCVBNM<>?", scan::backslash);
    s[' '] = scan::space;
    return s;
}
inline constexpr std::array<std::uint8_t, 128> ascii_scans = make_ascii_scans();
}  // namespace detail

// Scan code of the key that types a printable ASCII character (shifted or
// not); 0 for anything else.
constexpr std::uint8_t ascii_scan(unsigned char c) { return c < 128 ? detail::ascii_scans[c] : 0; }

// Scan code of the letter key for Ctrl-A (1) to Ctrl-Z (26).
constexpr std::uint8_t control_scan(std::uint8_t code) {
    return ascii_scan(static_cast<unsigned char>('a' + code - 1));
}

}  // namespace pc
}  // namespace archours
