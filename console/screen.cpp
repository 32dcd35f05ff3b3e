// The text screen. The cells are the display's own memory; while standard
// output is redirected, the characters go there instead.
#include "console/screen.h"

#include <algorithm>
#include <string>

#include "runtime/frame.h"
#include "runtime/platform.h"

namespace archours {

// The one state that the functions below share. `column` follows the display and `out_column` the
// redirected stream; place_item picks between them by `redirected`.
ScreenState screen;

namespace {

CellDisplay& display() { return platform().display(); }

// Bits 0 to 3 hold the foreground, bits 4 to 6 the background, and a foreground of 16 or more sets
// bit 7. Foreground 20 on background 1 gives 4 + 0x10 + 0x80 = 0x94.
std::uint8_t attribute_of(int foreground, int background) {
    return static_cast<std::uint8_t>((foreground & 0x0F) | ((background & 0x07) << 4) | (foreground >= 16 ? 0x80 : 0));
}

void first_use() {
    if (screen.first_use_done) return;
    // Set before the work, because scroll_view below calls first_use again and would otherwise
    // recurse without end.
    screen.first_use_done = true;
    if (screen.needs_mode_change) {
        display().set_mode(screen.width, screen.height);
        screen.row = 1;
        screen.column = 1;
    }
    // The display already shows the standard palette: nothing to load.
    if (screen.scroll_at_first_use) scroll_view();
}

// The display cursor is hidden while output is written and kept at the
// screen cursor, so that the frame's own output lands there.
void touch_display() {
    first_use();
    display().hide_cursor();
}

enum class Destination { screen, standard_output, nowhere };

// Echo meant for the display goes there although output is redirected, and is dropped when input
// is redirected as well. In the other cases `redirected` alone decides.
Destination destination() {
    if (screen.echo_mode && screen.screen_echo) {
        return screen.redirected && frame.input_redirected ? Destination::nowhere : Destination::screen;
    }
    return screen.redirected ? Destination::standard_output : Destination::screen;
}

// The line end on the display: column 1 of the next row, scrolling at the
// bottom of the viewport.
void advance_row() {
    touch_display();
    screen.column = 1;
    if (screen.row < screen.view_bottom) {
        ++screen.row;
    } else {
        screen.row = screen.view_bottom;
        scroll_view();
    }
}

// One character into the cell at the cursor, wrapping from the pending column.
void write_character_cell(std::uint8_t code) {
    touch_display();
    // The wrap waits for the next character: one written in column 80 of 80 leaves the column at
    // 81. A line end that follows then moves down one row, not two.
    if (screen.column > screen.width) advance_row();
    display().set_cell(screen.row, screen.column, Cell{code, screen.text_attr});
    ++screen.column;
}

// Echo mode shows a 255 only when it comes twice in a row.
bool swallowed_255(std::uint8_t code) {
    if (!screen.echo_mode) return false;
    if (code != 255) {
        screen.pending_255 = false;
        return false;
    }
    // The flag turns over with each 255, so of three in a row the first is held back, the second
    // shown and the third held back again.
    screen.pending_255 = !screen.pending_255;
    return screen.pending_255;
}

// Outside echo mode 13 and 10 each end a line by themselves; in echo mode 10 is written as a
// character.
bool ends_line(std::uint8_t code) { return code == 13 || (code == 10 && !screen.echo_mode); }

// The bytes one character sends to a redirected standard output.
void append_stream_character(std::string& out, std::uint8_t code) {
    if (ends_line(code)) {
        out += "\r\n";
        screen.out_column = 1;
        return;
    }
    out += static_cast<char>(code);
    // Control codes go into the stream but are not counted as taking up a column.
    if (code >= 32) ++screen.out_column;
}

// Capped rather than cut to 16 bits: 65540 would otherwise become 4 and seem to fit on the line in
// place_item.
std::uint16_t length_of(std::string_view text) {
    return static_cast<std::uint16_t>(std::min<std::size_t>(text.size(), 0xFFFF));
}

}  // namespace

// Only reads the display; a mode change or scroll that is due is noted in the state and carried
// out by first_use. Fields not set here return to their defaults, which also ends echo mode.
void take_over_screen() {
    const CellDisplay& d = display();
    ScreenState s;
    // A width other than 40 becomes 80, so a display of 120 columns is marked for a mode change.
    s.width = d.columns() == 40 ? 40 : 80;
    s.height = static_cast<std::uint8_t>(text_rows_for(d.rows()));
    s.view_top = 1;
    s.view_bottom = static_cast<std::uint8_t>(s.height - 1);
    s.needs_mode_change = d.columns() != s.width || d.rows() != s.height;
    if (s.needs_mode_change) {
        s.row = 1;
        s.column = 1;
    } else {
        s.row = static_cast<std::uint8_t>(std::clamp(d.cursor_row(), 1, int{s.height}));
        s.column = static_cast<std::uint8_t>(std::clamp(d.cursor_column(), 1, int{s.width}));
        // The bottom row lies outside the viewport. On 25 rows a cursor found on row 25 is put on
        // row 24, with one scroll owed to make room.
        if (s.row == s.height) {
            s.row = s.view_bottom;
            s.scroll_at_first_use = true;
        }
    }
    s.redirected = screen.redirected;  // decided by the frame before anything is written
    screen = s;
}

void clear_screen() {
    touch_display();
    display().blank(screen.view_top, screen.view_bottom, screen.fill_attr);
    // The row below the viewport needs a call of its own, as the first one stops at view_bottom.
    display().blank(screen.height, screen.height, screen.fill_attr);
    screen.row = screen.view_top;
    screen.column = 1;
    place_display_cursor();
}

void set_color(int foreground) {
    first_use();
    if (foreground < 0 || foreground > 31) raise_error(error_illegal_function_call);
    screen.foreground = static_cast<std::uint8_t>(foreground);
    // The fill takes the same attribute, so rows blanked by later scrolling or clearing get the
    // new colours.
    screen.text_attr = screen.fill_attr = attribute_of(screen.foreground, screen.background);
}

// Starts a new line when the item would not fit on the current one. At width 80 and column 61, 20
// characters stay (60 + 20 = 80) and 21 move on. A length of 256 or more counts as not fitting,
// but at column 1 an item stays where it is, since a new line would gain nothing.
void place_item(std::uint16_t length) {
    const int c = screen.redirected ? screen.out_column : screen.column;
    if (length < 256 && (c - 1) + length <= screen.width) return;
    if (c == 1) return;
    end_line();
}

void print_text(std::string_view text) {
    place_item(length_of(text));
    write_text(text);
}

void print_line(std::string_view text) {
    print_text(text);
    end_line();
}

void write_text(std::string_view text) {
    if (text.empty()) return;
    const bool fits = (screen.column - 1) + text.size() <= screen.width;
    const bool printable =
        std::none_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 32; });
    // Under these conditions no wrap, line end or 255 pair can occur, so the cells are set
    // directly and the cursor is placed once at the end. Text starting at the pending column does
    // not fit and takes the slower way.
    if (!screen.redirected && !screen.echo_mode && fits && printable) {
        touch_display();
        for (const char c : text) {
            display().set_cell(screen.row, screen.column, Cell{static_cast<std::uint8_t>(c), screen.text_attr});
            ++screen.column;
        }
        place_display_cursor();
        return;
    }
    // The whole text is gathered first and goes out in one write.
    if (destination() == Destination::standard_output) {
        std::string out;
        for (const char c : text) {
            const auto code = static_cast<std::uint8_t>(c);
            if (!swallowed_255(code)) append_stream_character(out, code);
        }
        write_standard_output(out);
        return;
    }
    for (const char c : text) put_char(static_cast<std::uint8_t>(c));
}

void put_char(std::uint8_t code) {
    // Comes before the choice of destination, so the pairing of 255s advances even when the echo
    // goes nowhere.
    if (swallowed_255(code)) return;
    switch (destination()) {
    case Destination::nowhere: return;
    case Destination::standard_output: {
        std::string out;
        append_stream_character(out, code);
        write_standard_output(out);
        return;
    }
    case Destination::screen:
        if (ends_line(code)) {
            advance_row();
        } else {
            write_character_cell(code);
        }
        place_display_cursor();
        return;
    }
}

void end_line() {
    if (destination() == Destination::standard_output) {
        screen.out_column = 1;
        write_standard_output("\r\n");
        return;
    }
    if (destination() == Destination::nowhere) return;
    end_line_on_screen();
}

void end_line_on_screen() {
    advance_row();
    place_display_cursor();
}

void scroll_view() {
    first_use();
    display().scroll_up(screen.view_top, screen.view_bottom, screen.fill_attr);
}

// From the pending column the step lands on the last column, where the latest character stands.
// From column 1 it goes to the end of the row above, and at row 1, column 1 it stays.
void step_back() {
    if (screen.column > screen.width) {
        screen.column = screen.width;
    } else if (screen.column > 1) {
        --screen.column;
    } else if (screen.row > 1) {
        --screen.row;
        screen.column = screen.width;
    }
    place_display_cursor();
}

// Changes the state alone, not the display. With 25 rows, row 10 becomes 11, row 24 stays, and row
// 25 becomes 24.
void follow_frame_line_end() {
    screen.column = 1;
    if (screen.row < screen.view_bottom) {
        ++screen.row;
    } else if (screen.row >= screen.height) {
        screen.row = screen.view_bottom;
    }
}

void place_display_cursor() { display().set_cursor(screen.row, screen.column); }

void begin_echo(EchoTarget target) {
    screen.echo_mode = true;
    screen.screen_echo = target == EchoTarget::display;
    screen.pending_255 = false;
}

// Also the frame's abandon_output hook, so a line given up halfway leaves no echo state behind.
void end_echo() {
    screen.echo_mode = false;
    screen.screen_echo = false;
    screen.pending_255 = false;
}

namespace {

void set_output_redirected(bool redirected) { screen.redirected = redirected; }
bool output_redirected() { return screen.redirected; }

CursorPlace hand_back_cursor() {
    // Before first use this code has neither moved nor hidden the display cursor, so there is
    // nothing to restore; the position is returned either way.
    if (screen.first_use_done) {
        display().set_cursor(screen.row, screen.column);
        display().show_cursor(CursorShape::terminal_default);
    }
    return {screen.row, screen.column};
}

constexpr ScreenHooks hooks{
    .set_output_redirected = set_output_redirected,
    .output_redirected = output_redirected,
    .take_over = take_over_screen,
    .follow_line_end = follow_frame_line_end,
    .abandon_output = end_echo,
    .hand_back_cursor = hand_back_cursor,
};

}  // namespace

const ScreenHooks& screen_hooks() { return hooks; }

}  // namespace archours
