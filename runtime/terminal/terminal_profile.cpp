#include "runtime/terminal/terminal_profile.h"

#include <array>

#include "runtime/terminal/sequences.h"

namespace archours {

namespace {

namespace seq = terminal;

struct Row {
    std::string_view terms;  // TERM values, blank-separated; a trailing * matches any end
    TerminalProfile profile;
};

constexpr std::string_view bel = seq::bell_string_end;
constexpr std::string_view st = seq::string_terminator;
constexpr std::string_view shape_zero = seq::own_cursor_shape;

// Each row as measured in the terminal itself (docs/terminals.md, and the
// keys in terminal_keys.tsv). The keypad's application mode only where the
// terminal would otherwise send no editing keys at all (st's Ins, Del and
// Ctrl-End; mlterm's keypad Del), and only where, with it on, Num Lock still
// gives plain digits: else a keypad key could not be told from a digit.
constexpr TerminalProfile xterm_like = {
    .name = "xterm",
    .application_cursor_keys = true,
    .application_keypad = false,
    .keypad_codes = KeypadCodes::digits,
    .rxvt_function_keys = false,
    .cursor_colouring = CursorColouring::resettable,
    .unanswered_cursor_colour = "",
    .string_end = bel,
    .thin_cursors_shown = true,
    .sets_cursor_shape = true,
    .asks_cursor_shape = true,
    .own_cursor_shape = shape_zero,
    .erase_paints = true,
};

// The same with the fields that differ.
constexpr TerminalProfile like_xterm(std::string_view name, auto change) {
    TerminalProfile p = xterm_like;
    p.name = name;
    change(p);
    return p;
}

constexpr std::array<Row, 7> rows = {{
    // xterm and every terminal that calls itself after it: VTE, konsole,
    // kitty, alacritty, PuTTY (TERM=xterm, whose keypad sends the same bytes
    // for 7 and Home in application mode).
    {"", xterm_like},
    // The console knows no OSC 12 (it would show the text) and its keypad in
    // application mode sends letters whatever Num Lock.
    {"linux linux-*", like_xterm("linux",
                                 [](TerminalProfile& p) {
                                     p.cursor_colouring = CursorColouring::none;
                                     p.asks_cursor_shape = false;
                                 })},
    // rxvt-unicode knows no OSC 112 and answers no colour request; as
    // installed, its cursor has the text's colour, black, which is unseen
    // on the program's black unless set. DECSCUSR 0 makes it blink; its own
    // is a steady block.
    {"rxvt* urxvt*", like_xterm("rxvt",
                                [](TerminalProfile& p) {
                                    p.application_keypad = true;
                                    p.keypad_codes = KeypadCodes::editing_keys;
                                    p.rxvt_function_keys = true;
                                    p.cursor_colouring = CursorColouring::ask_and_set;
                                    p.unanswered_cursor_colour = "rgb:0000/0000/0000";
                                    p.own_cursor_shape = seq::steady_block;
                                })},
    // st: no OSC 112, but it answers OSC 12 ?; Ins, Del and Ctrl-End only
    // in keypad application mode.
    {"st st-*", like_xterm("st",
                           [](TerminalProfile& p) {
                               p.application_keypad = true;
                               p.keypad_codes = KeypadCodes::editing_keys;
                               p.cursor_colouring = CursorColouring::ask_and_set;
                           })},
    // mlterm drops the sequence after an OSC ended by BEL, and draws an
    // underline cursor in its own colour, unseen on black; its keypad Del
    // sends nothing unless in application mode.
    {"mlterm*", like_xterm("mlterm",
                           [](TerminalProfile& p) {
                               p.application_keypad = true;
                               p.keypad_codes = KeypadCodes::editing_keys;
                               p.string_end = st;
                               p.thin_cursors_shown = false;
                           })},
    // GNU screen erases to the default background. It hands the cursor's
    // shape to the terminal it runs in, whose own it neither knows nor
    // answers for, and ignores DECSCUSR 0: the shape is left alone there.
    {"screen*", like_xterm("screen",
                           [](TerminalProfile& p) {
                               p.erase_paints = false;
                               p.sets_cursor_shape = false;
                               p.asks_cursor_shape = false;
                           })},
    // tmux re-encodes the keys for the pane's modes: its keypad Enter is a
    // line feed unless the keypad is in application mode; its digits stay
    // digits whatever Num Lock.
    {"tmux*", like_xterm("tmux", [](TerminalProfile& p) { p.application_keypad = true; })},
}};

bool term_matches(std::string_view pattern, std::string_view term) {
    if (pattern.ends_with('*')) return term.starts_with(pattern.substr(0, pattern.size() - 1));
    return term == pattern;
}

bool row_matches(std::string_view terms, std::string_view term) {
    while (!terms.empty()) {
        const std::size_t blank = terms.find(' ');
        if (term_matches(terms.substr(0, blank), term)) return true;
        if (blank == std::string_view::npos) break;
        terms.remove_prefix(blank + 1);
    }
    return false;
}

constexpr std::array<TerminalProfile, rows.size()> profiles_of_rows() {
    std::array<TerminalProfile, rows.size()> p{};
    for (std::size_t i = 0; i < rows.size(); ++i) p[i] = rows[i].profile;
    return p;
}
constexpr std::array<TerminalProfile, rows.size()> profiles = profiles_of_rows();

}  // namespace

std::span<const TerminalProfile> terminal_profiles() { return profiles; }

const TerminalProfile& default_terminal_profile() { return profiles[0]; }

const TerminalProfile* find_terminal_profile(std::string_view name) {
    for (const TerminalProfile& p : profiles) {
        if (p.name == name) return &p;
    }
    return nullptr;
}

const TerminalProfile& terminal_profile(std::string_view term, bool in_tmux) {
    if (in_tmux && term.starts_with("screen")) return *find_terminal_profile("tmux");
    for (std::size_t i = 1; i < rows.size(); ++i) {
        if (row_matches(rows[i].terms, term)) return profiles[i];
    }
    return default_terminal_profile();
}

std::string program_key_modes(const TerminalProfile& p) {
    std::string out;
    if (p.application_cursor_keys) out += seq::program_cursor_keys;
    if (p.application_keypad) out += seq::program_keypad;
    return out;
}

std::string own_key_modes(const TerminalProfile& p) {
    std::string out;
    if (p.application_cursor_keys) out += seq::own_cursor_keys;
    if (p.application_keypad) out += seq::own_keypad;
    return out;
}

}  // namespace archours
