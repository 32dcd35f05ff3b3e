// The line editor: one typed line of at most 255 characters, edited in place
// at the cursor, from the keyboard or from a redirected standard input.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "runtime/platform.h"

namespace archours {

inline constexpr std::uint16_t max_line_length = 255;
inline constexpr std::uint8_t batch_capacity = 16;

struct EditState {
    std::array<std::uint8_t, max_line_length + 1> line{};  // then a zero byte
    std::uint16_t length = 0;
    std::uint16_t cursor = 0;
    bool insert_mode = false;
    std::array<std::uint8_t, batch_capacity> batch{};  // typed, not yet in the line
    std::uint8_t batch_count = 0;
    bool done = false;
    // The one thing kept from line to line: whether the last byte read from
    // a redirected standard input was a 13, so that the 10 of a 13 10 pair
    // does not end the next line too.
    bool stdin_after_13 = false;
};

extern EditState edit;

// What a key (or a byte of standard input) stands for.
enum class KeyKind : std::uint8_t {
    typed,         // `code` is the character
    editing,       // `code` is one of the sixteen editing codes
    refused,       // the warning sound, nothing else
    function_key,  // F1 to F12: nothing at all, but a batch is put in first
    dropped,       // as if never pressed
};

struct KeyAction {
    KeyKind kind;
    std::uint8_t code = 0;
    friend bool operator==(const KeyAction&, const KeyAction&) = default;
};

// The editing codes.
enum : std::uint8_t {
    code_word_left = 0x02,
    code_break = 0x03,
    code_erase_to_end = 0x05,
    code_word_right = 0x06,
    code_backspace = 0x08,
    code_tab = 0x09,
    code_line_feed = 0x0A,  // Ctrl-J, Ctrl-Enter: nothing but insert mode off
    code_start_of_line = 0x0B,
    code_accept = 0x0D,
    code_end_of_line = 0x0E,
    code_insert_toggle = 0x12,
    code_ctrl_t = 0x14,  // nothing at all
    code_erase_line = 0x15,
    code_right = 0x1C,
    code_left = 0x1D,
    code_delete = 0x7F,
};

KeyAction translate_key(KeyPair key, bool enhanced_keyboard);
// A byte of a redirected standard input; `after_13` tells a 10 that
// follows a 13 (a line feed: nothing) from one alone (a line end).
KeyAction translate_stdin_byte(std::uint8_t byte, bool after_13);

// Reads and edits one line at the cursor and returns it (0 to 255
// characters). Does not return after a break or at the end of a redirected
// standard input (run-time error 62).
std::string edit_line();

}  // namespace archours
