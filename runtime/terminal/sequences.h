// Every control byte and escape sequence the runtime sends a terminal, each
// named once. Any VT100-like terminal (xterm, VTE, tmux, screen, the Linux
// console) knows them all.
//
// CSI is Esc [. A sequence with numbers is CSI, the numbers in decimal
// separated by ';', then its final bytes; a number left out counts as 1
// (as 0 for the pen and the cursor shape).
#pragma once

#include <string_view>

namespace archours::terminal {

// Single control bytes.
inline constexpr std::string_view bell = "\a";        // BEL: the warning sound
inline constexpr std::string_view line_feed = "\n";   // LF: one row down, scrolling at the region's bottom
inline constexpr std::string_view new_line = "\r\n";  // CR LF: column 1 of the next row, scrolling at the bottom
inline constexpr std::string_view cancel = "\x18";    // CAN: ends a sequence that a cut-off write left open

inline constexpr std::string_view csi = "\x1b[";

// Fixed sequences.
inline constexpr std::string_view hide_cursor = "\x1b[?25l";        // DECTCEM off: the cursor is not shown
inline constexpr std::string_view show_cursor = "\x1b[?25h";        // DECTCEM on: the cursor is shown
inline constexpr std::string_view plain_pen = "\x1b[0m";            // SGR 0: the terminal's own colours, no blink
inline constexpr std::string_view cursor_home = "\x1b[H";           // CUP: cursor to row 1, column 1
inline constexpr std::string_view erase_screen = "\x1b[2J";         // ED 2: every cell blank; the cursor stays
inline constexpr std::string_view whole_screen_scrolls = "\x1b[r";  // DECSTBM: no scrolling region; cursor home
inline constexpr std::string_view own_cursor_shape = "\x1b[0 q";    // DECSCUSR 0: the terminal's own cursor shape
inline constexpr std::string_view steady_block = "\x1b[2 q";        // DECSCUSR 2: where 0 would blink
inline constexpr std::string_view ask_cursor_position = "\x1b[6n";  // DSR 6: the terminal answers CSI row;column R
// DECCKM on: the cursor keys in application mode, as full-screen programs
// set them (terminfo's smkx); only with the mode known can an arrow be told
// from Ctrl with it (PuTTY). DECKPAM: the keypad in application mode, the
// rest of smkx, without which some terminals send no editing keys at all
// (st); which terminals get which is in terminal_profile.cpp.
inline constexpr std::string_view program_cursor_keys = "\x1b[?1h";
inline constexpr std::string_view program_keypad = "\x1b=";
// DECCKM off and DECKPNM: both as a terminal starts (terminfo's rmkx).
inline constexpr std::string_view own_cursor_keys = "\x1b[?1l";
inline constexpr std::string_view own_keypad = "\x1b>";
// OSC 12: the cursor's colour, "rgb:RR/GG/BB" in hex, then a string end;
// for terminals that draw the cursor in their own foreground, which may be
// the black of the cells. With "?" the terminal answers OSC 12 ; colour.
// OSC 112: the terminal's own again.
inline constexpr std::string_view cursor_colour = "\x1b]12;";
inline constexpr std::string_view ask_cursor_colour = "\x1b]12;?";
inline constexpr std::string_view own_cursor_colour = "\x1b]112";
// DECRQSS for DECSCUSR: the terminal answers DCS 1 $ r n SP q ST with the
// shape it has now (xterm's own is a steady block, which DECSCUSR 0 is not).
inline constexpr std::string_view ask_cursor_shape = "\x1bP$q q\x1b\\";
inline constexpr std::string_view bell_string_end = "\a";        // BEL: older terminals know no ST
inline constexpr std::string_view string_terminator = "\x1b\\";  // ST

// Final bytes of the sequences with numbers.
inline constexpr char cursor_to = 'H';       // CSI row;column H (CUP): cursor to that cell
inline constexpr char cursor_forward = 'C';  // CSI n C (CUF): cursor n columns right
inline constexpr char erase_cells = 'X';     // CSI n X (ECH): n cells from the cursor blank; the cursor stays
inline constexpr char scrolling_rows = 'r';  // CSI top;bottom r (DECSTBM): only these rows scroll; cursor home
inline constexpr char pen = 'm';             // CSI n;... m (SGR): colours and blink, by the numbers below
inline constexpr std::string_view cursor_shape = " q";  // CSI n SP q (DECSCUSR): the cursor's shape, below

// SGR numbers.
inline constexpr int pen_plain = 0;                              // the terminal's own colours, no blink
inline constexpr int pen_blink = 5;                              // blinking
inline constexpr int pen_foreground = 30;                        // 30..37: foreground, ANSI colours 0..7
inline constexpr int pen_bright_foreground = 90;                 // 90..97: foreground, ANSI colours 8..15
inline constexpr int pen_background = 40;                        // 40..47: background, ANSI colours 0..7
inline constexpr std::string_view pen_rgb_foreground = "38;2;";  // then red;green;blue, 0..255 each
inline constexpr std::string_view pen_rgb_background = "48;2;";  // the same for the background

// DECSCUSR numbers.
inline constexpr int shape_own = 0;  // the terminal's own
inline constexpr int shape_blinking_block = 1;
inline constexpr int shape_blinking_underline = 3;

}  // namespace archours::terminal
