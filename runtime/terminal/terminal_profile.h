// How terminals differ, as data: one row a family, found by TERM. The key
// decoder reads how the family's keys arrive, the renderer which modes it
// sets and how it puts each back, the platform which answers to ask for.
// A terminal is added by adding a row here and its recorded keys to
// tests/runtime/terminal/terminal_keys.tsv.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace archours {

// What SS3 p..y and SS3 n mean from a keypad in application mode.
enum class KeypadCodes {
    digits,        // the digits and point (the keypad's editing keys send CSI)
    editing_keys,  // the editing keys: with Num Lock on, the terminal sends plain digits
};

// How the cursor's colour is set while the program runs and put back.
enum class CursorColouring {
    none,         // left as the terminal has it
    resettable,   // OSC 12 sets it, OSC 112 puts the terminal's own back
    ask_and_set,  // no OSC 112: asked at start (OSC 12 ?) and set back to
                  // the answer, or to the profile's unanswered colour
};

struct TerminalProfile {
    std::string_view name;
    bool application_cursor_keys;  // DECCKM while the program runs
    bool application_keypad;       // DECKPAM likewise
    KeypadCodes keypad_codes;
    bool rxvt_function_keys;  // CSI 25~ and up are Shift-F3.., $ ^ @ mark Shift, Ctrl, Ctrl+Shift
    CursorColouring cursor_colouring;
    // ask_and_set, when the terminal does not answer: the colour its cursor
    // has as installed; empty: none is set.
    std::string_view unanswered_cursor_colour;
    std::string_view string_end;        // what ends an OSC it is sent
    bool thin_cursors_shown;            // an underline cursor can be seen; else every cursor is a block
    bool sets_cursor_shape;             // the cursor's shape follows the mode (DECSCUSR)
    bool asks_cursor_shape;             // the shape at start is asked (DECRQSS) and put back
    std::string_view own_cursor_shape;  // puts the cursor's shape back when no answer came
    bool erase_paints;                  // erased cells take the current background
};

// The rows, the default (the xterm family) first.
std::span<const TerminalProfile> terminal_profiles();
const TerminalProfile& default_terminal_profile();
const TerminalProfile* find_terminal_profile(std::string_view name);

// The row for a value of TERM; `in_tmux`: TMUX is set (tmux may call
// itself screen).
const TerminalProfile& terminal_profile(std::string_view term, bool in_tmux = false);

// What puts the keys in the family's modes, and what puts them back.
std::string program_key_modes(const TerminalProfile& p);
std::string own_key_modes(const TerminalProfile& p);

}  // namespace archours
