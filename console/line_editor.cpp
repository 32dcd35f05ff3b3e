// The line editor. The line's place on the screen is not stored: the cursor
// is moved cell by cell, relying on the line's cells following each other
// from the cell where the line began.
#include "console/line_editor.h"

#include <cstring>

#include "console/screen.h"
#include "runtime/frame.h"
#include "runtime/pc_keyboard.h"

namespace archours {

EditState edit;

namespace {

// ---- Keys to codes ----

constexpr KeyAction typed(std::uint8_t c) { return {KeyKind::typed, c}; }
constexpr KeyAction editing(std::uint8_t c) { return {KeyKind::editing, c}; }
constexpr KeyAction refused{KeyKind::refused};
constexpr KeyAction function_key{KeyKind::function_key};
constexpr KeyAction dropped{KeyKind::dropped};

bool within(std::uint8_t v, std::uint8_t low, std::uint8_t high) { return v >= low && v <= high; }

namespace scan = pc::scan;

// Scan code of a letter key.
constexpr std::uint8_t letter(char c) { return pc::ascii_scan(static_cast<unsigned char>(c)); }

bool is_function_key(std::uint8_t s) { return within(s, scan::f1, scan::f10) || s == scan::f11 || s == scan::f12; }

// Extended keys that sound the warning: shifted function keys, Alt with a
// letter or a digit or - or =, Ctrl-2, Shift-Tab, PgUp, PgDn, Ctrl-PrtSc
// and Ctrl-PgUp.
bool is_refused_scan(std::uint8_t s) {
    const bool modified_function = within(s, scan::shift_f1, scan::alt_f10) || within(s, scan::shift_f11, scan::alt_f12);
    const bool alt_letter = within(s, letter('q'), letter('p')) || within(s, letter('a'), letter('l')) ||
                            within(s, letter('z'), letter('m'));
    return modified_function || alt_letter || within(s, scan::alt_1, scan::alt_equals) || s == scan::key_2 ||
           s == scan::tab || s == scan::page_up || s == scan::page_down || s == scan::ctrl_prtsc ||
           s == scan::ctrl_page_up;
}

KeyAction extended_key(std::uint8_t s) {
    switch (s) {
    case scan::home: return editing(code_start_of_line);
    case scan::end: return editing(code_end_of_line);
    case scan::left: return editing(code_left);
    case scan::right: return editing(code_right);
    case scan::ctrl_left: return editing(code_word_left);
    case scan::ctrl_right: return editing(code_word_right);
    case scan::ctrl_end: return editing(code_erase_to_end);
    case scan::insert: return editing(code_insert_toggle);
    case scan::del: return editing(code_delete);
    case scan::up: case scan::down: case scan::ctrl_home: case scan::ctrl_page_down:
        return refused;  // codes without a command
    default: break;
    }
    if (is_function_key(s)) return function_key;
    if (is_refused_scan(s)) return refused;
    return dropped;
}

// Character codes 1 to 31: the editing codes are these very codes, so a
// Ctrl key with a command carries it out (Ctrl-B is word left). Those with
// none are typed as characters (Ctrl-A, D, O, P, Q, S and V to Z), all but
// Ctrl-G (7, the bell's code), Ctrl-L (12), Ctrl-^ (30) and Ctrl-_ (31),
// which are refused as the old program refused them; 12, 30 and 31 are the
// codes of Ctrl-Home, Up and Down, refused above as well.
KeyAction control_key(std::uint8_t c) {
    switch (c) {
    case 1: case 4: case 15: case 16: case 17: case 19:
    case 22: case 23: case 24: case 25: case 26:
        return typed(c);
    case 27: return editing(code_erase_line);
    case 7: case 12: case 30: case 31: return refused;
    default: return editing(c);
    }
}

KeyAction character_key(std::uint8_t c) { return c < 32 ? control_key(c) : typed(c); }

// ---- The screen side ----

// The line's characters by the editor's signed positions.
std::uint8_t* line_at(int index) { return edit.line.data() + index; }
std::uint8_t char_at(int index) { return *line_at(index); }

// With neither stream the console the line has no place on the screen.
bool line_on_screen() { return !(frame.input_redirected && screen.redirected); }

void step_back_cells(int count) {
    if (!line_on_screen()) return;
    for (; count > 0; --count) step_back();
}

// Echo mode shows a 255 only as a pair.
void echo(std::uint8_t code) {
    put_char(code);
    if (code == 255) put_char(code);
}

void warn() { write_standard_output("\a"); }

// The cursor never waits at the pending column: the character under it is
// written, which wraps (and scrolls), and the cursor steps back onto it.
void apply_right_edge_rule() {
    if (screen.column != screen.width + 1) return;
    echo(edit.cursor < edit.length ? edit.line[edit.cursor] : ' ');
    step_back_cells(1);
}

// The line changed from index `from`; the cursor stood at `old_cursor` and
// the line was `old_length` long before.
void redraw(int from, int old_cursor, int old_length) {
    step_back_cells(old_cursor - from);
    for (int i = from; i < edit.length; ++i) echo(char_at(i));
    const int removed = old_length - edit.length;
    for (int i = 0; i < removed; ++i) put_char(' ');
    step_back_cells(removed);
    const int after_cursor = edit.length - edit.cursor;
    if (after_cursor > 0) {
        step_back_cells(after_cursor);
    } else {
        apply_right_edge_rule();
    }
}

// ---- Changing the line ----

void set_length(int length) {
    edit.length = static_cast<std::uint16_t>(length);
    *line_at(length) = 0;
}

// A whole insertion goes in or, when the line would pass 255, none of it.
void put_into_line(const std::uint8_t* chars, int count) {
    const int c = edit.cursor, n = edit.length;
    if (edit.insert_mode) {
        if (n + count > max_line_length) return warn();
        std::memmove(line_at(c + count), line_at(c), static_cast<std::size_t>(n - c));
        set_length(n + count);
    } else {
        const int reach = c + count - n;
        if (reach > 0 && n + reach > max_line_length) return warn();
        if (reach > 0) set_length(n + reach);
    }
    std::memcpy(line_at(c), chars, static_cast<std::size_t>(count));
    edit.cursor = static_cast<std::uint16_t>(c + count);
    redraw(c, c, n);
}

void flush_batch() {
    if (edit.batch_count == 0) return;
    const int count = edit.batch_count;
    edit.batch_count = 0;
    put_into_line(edit.batch.data(), count);
}

void add_to_batch(std::uint8_t c) {
    if (edit.batch_count == batch_capacity) flush_batch();
    edit.batch[edit.batch_count++] = c;
}

void remove_at(int index) {
    std::memmove(line_at(index), line_at(index + 1), static_cast<std::size_t>(edit.length - index - 1));
    set_length(edit.length - 1);
}

// ---- The commands ----

bool is_word_character(std::uint8_t c) {
    return within(c, '0', '9') || within(c, 'A', 'Z') || within(c, 'a', 'z');
}

void move_left() {
    if (edit.cursor == 0) return;
    step_back_cells(1);
    --edit.cursor;
}

void move_right() {
    if (edit.cursor >= edit.length) return;
    echo(edit.line[edit.cursor]);
    ++edit.cursor;
    apply_right_edge_rule();
}

void word_left() {
    int i = edit.cursor;
    while (i > 0 && !is_word_character(char_at(i - 1))) --i;
    while (i > 0 && is_word_character(char_at(i - 1))) --i;
    while (edit.cursor > i) move_left();
}

void word_right() {
    int i = edit.cursor;
    while (i < edit.length && is_word_character(char_at(i))) ++i;
    while (i < edit.length && !is_word_character(char_at(i))) ++i;
    while (edit.cursor < i) move_right();
}

void move_to(int cursor) {
    const int c = edit.cursor;
    edit.cursor = static_cast<std::uint16_t>(cursor);
    redraw(c, c, edit.length);
}

void start_of_line() { move_to(0); }
void end_of_line() { move_to(edit.length); }

void erase_to_end() {
    const int c = edit.cursor, n = edit.length;
    set_length(c);
    redraw(c, c, n);
}

void erase_line() {
    const int c = edit.cursor, n = edit.length;
    edit.cursor = 0;
    set_length(0);
    redraw(0, c, n);
}

// Right: over the next character, or at the end a blank as if typed.
void right_or_blank() {
    if (edit.cursor < edit.length) return move_right();
    add_to_batch(' ');
}

void backspace() {
    const int c = edit.cursor, n = edit.length;
    if (c > 0) {
        remove_at(c - 1);
        edit.cursor = static_cast<std::uint16_t>(c - 1);
        redraw(c - 1, c, n);
    } else if (n > 0) {
        remove_at(0);
        redraw(0, 0, n);
    }
}

void tab() {
    static constexpr std::uint8_t blanks[8] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
    put_into_line(blanks, 8 - edit.cursor % 8);
}

void delete_character() {
    const int c = edit.cursor, n = edit.length;
    if (c >= n) return;
    remove_at(c);
    redraw(c, c, n);
}

// Echo mode stays on for the two moves, but their echo goes where the
// screen's text goes: with standard output redirected, the rest of the line
// and then the whole line go there. The screen cursor is put back.
void accept() {
    begin_echo(EchoTarget::screen_output);
    const std::uint8_t row = screen.row, column = screen.column;
    if (screen.redirected) start_of_line();
    end_of_line();
    edit.done = true;
    screen.row = row;
    screen.column = column;
    if (line_on_screen()) place_display_cursor();
    end_echo();
}

[[noreturn]] void break_line() {
    end_echo();
    end_of_line();
    break_program();
}

[[noreturn]] void input_ended() {
    flush_batch();
    end_echo();
    end_of_line();
    raise_error(error_input_past_end);
}

// Insert mode lasts through the commands that edit in place (backspace,
// tab, delete), its own toggle and Ctrl-T; every other command ends it.
bool turns_insert_off(std::uint8_t code) {
    return code != code_backspace && code != code_tab && code != code_insert_toggle &&
           code != code_ctrl_t && code != code_delete;
}

void run_command(std::uint8_t code) {
    if (turns_insert_off(code)) edit.insert_mode = false;
    switch (code) {
    case code_word_left: return word_left();
    case code_break: return break_line();
    case code_erase_to_end: return erase_to_end();
    case code_word_right: return word_right();
    case code_start_of_line: return start_of_line();
    case code_accept: return accept();
    case code_end_of_line: return end_of_line();
    case code_erase_line: return erase_line();
    case code_right: return right_or_blank();
    case code_left: return move_left();
    case code_backspace: return backspace();
    case code_tab: return tab();
    case code_insert_toggle: edit.insert_mode = !edit.insert_mode; return;
    case code_delete: return delete_character();
    default: return;  // line feed, Ctrl-T
    }
}

void act_on(KeyAction action) {
    if (action.kind == KeyKind::typed) return add_to_batch(action.code);
    flush_batch();
    if (action.kind == KeyKind::editing) {
        run_command(action.code);
    } else if (action.kind == KeyKind::refused) {
        warn();
    }
}

// ---- Where the keys come from ----

CellDisplay& display() { return platform().display(); }

void show_cursor() {
    if (!line_on_screen()) return;
    display().set_cursor(screen.row, screen.column);
    display().show_cursor(edit.insert_mode ? CursorShape::half_block : CursorShape::underline);
}

void hide_cursor() {
    if (line_on_screen()) display().hide_cursor();
}

KeyAction next_key() {
    for (;;) {
        show_cursor();
        const KeyPair key = platform().read_key();
        hide_cursor();
        const KeyAction action = translate_key(key, platform().enhanced_keyboard());
        if (action.kind != KeyKind::dropped) return action;
    }
}

KeyAction next_stdin_byte() {
    show_cursor();
    const int byte = read_standard_input_byte();
    hide_cursor();
    if (byte == stdin_end) input_ended();
    const KeyAction action = translate_stdin_byte(static_cast<std::uint8_t>(byte), edit.stdin_after_13);
    edit.stdin_after_13 = byte == 13;
    return action;
}

void start_line() {
    const bool after_13 = edit.stdin_after_13;
    edit = EditState{};
    edit.stdin_after_13 = after_13;
    begin_echo(EchoTarget::display);
    apply_right_edge_rule();
    hide_cursor();
}

}  // namespace

KeyAction translate_key(KeyPair key, bool enhanced_keyboard) {
    if (key == pc::ctrl_break) return editing(code_break);
    const bool extended = key.character == pc::extended_mark ||
                          (enhanced_keyboard && (key.character == pc::grey_mark || key.character == pc::enhanced_mark));
    if (extended) return extended_key(key.scan);
    // The one character the old program's keyboard never let through: 253
    // cannot be typed (from a redirected standard input it can).
    if (key.character == 253) return dropped;
    return character_key(key.character);
}

KeyAction translate_stdin_byte(std::uint8_t byte, bool after_13) {
    // A zero byte cannot be a character of the line, which ends in one (as
    // the old program's did): it is typed as 254, as the old program typed it.
    if (byte == 0) return typed(254);
    if (byte == 10) return editing(after_13 ? code_line_feed : code_accept);
    return character_key(byte);
}

std::string edit_line() {
    start_line();
    while (!edit.done) {
        if (!frame.input_redirected && edit.batch_count > 0 && !platform().key_waiting()) flush_batch();
        act_on(frame.input_redirected ? next_stdin_byte() : next_key());
    }
    return std::string(edit.line.begin(), edit.line.begin() + edit.length);
}

}  // namespace archours
