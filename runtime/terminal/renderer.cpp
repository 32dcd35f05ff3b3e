#include "runtime/terminal/renderer.h"

#include <algorithm>

#include "runtime/cp437.h"
#include "runtime/terminal/sequences.h"

namespace archours {

namespace {

namespace seq = terminal;

struct Rgb {
    int r, g, b;
};
constexpr Rgb vga[16] = {
    {0, 0, 0},     {0, 0, 170},     {0, 170, 0},    {0, 170, 170},   {170, 0, 0},   {170, 0, 170},
    {170, 85, 0},  {170, 170, 170}, {85, 85, 85},   {85, 85, 255},   {85, 255, 85}, {85, 255, 255},
    {255, 85, 85}, {255, 85, 255},  {255, 255, 85}, {255, 255, 255},
};
// PC colour order (blue first) to ANSI order (red first).
constexpr int ansi_of[8] = {0, 4, 2, 6, 1, 5, 3, 7};

void append_number(std::string& out, int n) { out += std::to_string(n); }

void append_colour(std::string& out, ColourMode mode, int colour, bool background) {
    if (mode == ColourMode::truecolor) {
        const Rgb& c = vga[colour];
        out += background ? seq::pen_rgb_background : seq::pen_rgb_foreground;
        append_number(out, c.r);
        out += ';';
        append_number(out, c.g);
        out += ';';
        append_number(out, c.b);
    } else if (background) {
        append_number(out, seq::pen_background + ansi_of[colour & 7]);
    } else {
        append_number(out, (colour & 8 ? seq::pen_bright_foreground : seq::pen_foreground) + ansi_of[colour & 7]);
    }
}

// The cursor from where it is (row 0: unknown) to `row`, `column`, in the
// fewest bytes: along the row when it only moves right.
void append_move(int from_row, int from_column, int row, int column, std::string& out) {
    if (from_row == row && from_column == column) return;
    out += seq::csi;
    if (from_row == row && from_column > 0 && column > from_column) {
        if (column - from_column > 1) append_number(out, column - from_column);
        out += seq::cursor_forward;
        return;
    }
    if (row != 1 || column != 1) {
        append_number(out, row);
        if (column != 1) {
            out += ';';
            append_number(out, column);
        }
    }
    out += seq::cursor_to;
}

bool blank_code(std::uint8_t code) { return code == ' ' || code == 0; }

bool same_background(int a, int b) { return ((a ^ b) & 0x70) == 0; }

// A glyph the terminal is sure to give one column.
bool narrow_code(std::uint8_t code) { return code >= 0x20 && code < 0x7F; }

constexpr int cursor_shape_number(CursorShape s, bool thin_shown) {
    switch (s) {
    case CursorShape::underline: return thin_shown ? seq::shape_blinking_underline : seq::shape_blinking_block;
    case CursorShape::half_block: return seq::shape_blinking_block;
    case CursorShape::terminal_default: return seq::shape_own;
    }
    return seq::shape_own;
}

}  // namespace

TerminalRenderer::TerminalRenderer(ColourMode mode, int terminal_rows, int terminal_columns,
                                   const TerminalProfile& profile)
    : mode_(mode), profile_(&profile) {
    resize(terminal_rows, terminal_columns);
}

void TerminalRenderer::set_own_cursor_colour(std::string colour) { own_cursor_colour_ = std::move(colour); }

void TerminalRenderer::set_own_cursor_shape(int shape) {
    own_cursor_shape_ = std::string(seq::csi) + std::to_string(shape) + std::string(seq::cursor_shape);
}

void TerminalRenderer::append_own_cursor_shape(std::string& out) const {
    out += own_cursor_shape_.empty() ? profile_->own_cursor_shape : own_cursor_shape_;
}

bool TerminalRenderer::colours_cursor() const {
    if (mode_ == ColourMode::none) return false;
    switch (profile_->cursor_colouring) {
    case CursorColouring::none: return false;
    case CursorColouring::resettable: return true;
    case CursorColouring::ask_and_set: return !own_cursor_colour_.empty();
    }
    return false;
}

void TerminalRenderer::resize(int terminal_rows, int terminal_columns) {
    term_rows_ = std::max(1, terminal_rows);
    term_cols_ = std::max(1, terminal_columns);
    full_ = true;
    forget_cursor();
    cursor_shown_.reset();
}

void TerminalRenderer::resumed() {
    full_ = true;
    forget_cursor();
    cursor_shown_ = true;
    shape_ = seq::shape_own;
    cursor_colour_ = -1;
    keys_set_ = false;
}

void TerminalRenderer::take_keys(std::string& out) {
    keys_taken_ = true;
    append_program_keys(out);
}

void TerminalRenderer::append_program_keys(std::string& out) {
    out += program_key_modes(*profile_);
    keys_set_ = true;
}

void TerminalRenderer::append_own_cursor_colour(std::string& out) const {
    if (profile_->cursor_colouring == CursorColouring::ask_and_set) {
        out += seq::cursor_colour;
        out += own_cursor_colour_;
    } else {
        out += seq::own_cursor_colour;
    }
    out += profile_->string_end;
}

void TerminalRenderer::forget_cursor() {
    cursor_row_ = cursor_column_ = 0;
    attr_ = -1;
}

void TerminalRenderer::hide_cursor(std::string& out) {
    if (cursor_shown_ == false || typing_in_place_) return;
    out += seq::hide_cursor;
    cursor_shown_ = false;
}

void TerminalRenderer::place(int row, int column, std::string& out) {
    append_move(cursor_row_, cursor_column_, row, column, out);
    cursor_row_ = row;
    cursor_column_ = column;
}

void TerminalRenderer::set_attribute(std::uint8_t attr, std::string& out) {
    if (attr_ == attr || mode_ == ColourMode::none) return;
    const int fg = attr & 0x0F, bg = (attr >> 4) & 0x07;
    const bool blink = attr & 0x80;
    out += seq::csi;
    if (attr_ >= 0 && ((attr_ ^ attr) & 0x80) == 0) {
        // Only what differs.
        const bool fg_differs = (attr_ & 0x0F) != fg;
        if (fg_differs) append_colour(out, mode_, fg, false);
        if (((attr_ >> 4) & 0x07) != bg) {
            if (fg_differs) out += ';';
            append_colour(out, mode_, bg, true);
        }
    } else {
        append_number(out, seq::pen_plain);
        out += ';';
        if (blink) {
            append_number(out, seq::pen_blink);
            out += ';';
        }
        append_colour(out, mode_, fg, false);
        out += ';';
        append_colour(out, mode_, bg, true);
    }
    out += seq::pen;
    attr_ = attr;
}

void TerminalRenderer::forget_rows(int from, int to) { front_.forget_rows(display_row(from), display_row(to)); }

void TerminalRenderer::scroll(const CellDisplay& d, const CellDisplay::Scroll& s, int count, std::string& out) {
    const int shown_rows = std::min(term_rows_, d.rows());
    const int top = std::max(terminal_row(s.top), 1);
    const int bottom = std::min(terminal_row(s.bottom), shown_rows);
    if (bottom < top) return;
    const int height = bottom - top + 1;
    if (height < 2 || count >= height) {
        forget_rows(top, bottom);
        return;
    }
    // The terminal moves the rows itself within a scrolling region; the
    // rows that come in are drawn by the comparison that follows.
    hide_cursor(out);
    out += seq::csi;
    append_number(out, top);
    out += ';';
    append_number(out, bottom);
    out += seq::scrolling_rows;
    forget_cursor();
    place(bottom, 1, out);
    for (int i = 0; i < count; ++i) out += seq::line_feed;
    out += seq::whole_screen_scrolls;
    forget_cursor();
    for (int r = top; r <= bottom - count; ++r) front_.move_row(display_row(r + count), display_row(r));
    forget_rows(bottom - count + 1, bottom);
}

// Scrolls of the same rows in a row are done as one.
void TerminalRenderer::scroll_all(const CellDisplay& d, const std::vector<CellDisplay::Scroll>& scrolls,
                                  std::string& out) {
    for (std::size_t i = 0; i < scrolls.size();) {
        std::size_t j = i + 1;
        while (j < scrolls.size() && scrolls[j].top == scrolls[i].top && scrolls[j].bottom == scrolls[i].bottom) ++j;
        scroll(d, scrolls[i], static_cast<int>(j - i), out);
        i = j;
    }
}

// When the terminal is shorter than the screen, the rows around the
// cursor are the ones shown.
void TerminalRenderer::follow_cursor(const CellDisplay& d) {
    const int rows = std::min(term_rows_, d.rows());
    int offset = offset_;
    const int cursor = std::clamp(d.cursor_row(), 1, d.rows());
    if (cursor - offset < 1) offset = cursor - 1;
    if (cursor - offset > rows) offset = cursor - rows;
    offset = std::clamp(offset, 0, d.rows() - rows);
    if (offset != offset_) {
        offset_ = offset;
        full_ = true;
    }
}

// The background most blanks of the display have, in the attribute of one
// of them: the one erase of the terminal paints it.
std::uint8_t TerminalRenderer::commonest_blank(const CellDisplay& d, int rows, int columns) const {
    int count[8] = {};
    for (int r = 1; r <= rows; ++r) {
        for (int c = 1; c <= columns; ++c) {
            const Cell cell = d.cell(display_row(r), c);
            if (blank_code(cell.code)) ++count[(cell.attr >> 4) & 7];
        }
    }
    const int background = static_cast<int>(std::max_element(count, count + 8) - count);
    for (int r = 1; r <= rows; ++r) {
        for (int c = 1; c <= columns; ++c) {
            const Cell cell = d.cell(display_row(r), c);
            if (blank_code(cell.code) && ((cell.attr >> 4) & 7) == background) return cell.attr;
        }
    }
    return static_cast<std::uint8_t>(0x07 | background << 4);
}

// Everything blank, in the colours of most of the display's blanks where
// the terminal paints what it erases: then only the rest is drawn.
void TerminalRenderer::clear_terminal(const CellDisplay& d, int rows, int columns, std::string& out) {
    hide_cursor(out);
    attr_ = -1;
    const bool painted = profile_->erase_paints && mode_ != ColourMode::none;
    const std::uint8_t blank = commonest_blank(d, rows, columns);
    if (painted) {
        set_attribute(blank, out);
    } else {
        out += seq::plain_pen;
    }
    out += seq::cursor_home;
    out += seq::erase_screen;
    cursor_row_ = cursor_column_ = 1;
    front_.forget_all();
    if (painted || mode_ == ColourMode::none) {
        for (int r = 1; r <= rows; ++r) front_.set(display_row(r), 1, Cell{' ', blank}, CellDisplay::max_columns);
    }
    full_ = false;
}

// What the terminal shows of a cell: of a blank only its background (its
// foreground shows nowhere but in a cursor drawn over it, where the
// terminal takes no cursor colour); with no colour at all, only the glyph.
bool TerminalRenderer::looks_shown(const CellDisplay& d, int row, int column) const {
    if (!front_.known(row, column)) return false;
    const Cell want = d.cell(row, column), shown = front_.at(row, column);
    if (shown == want) return true;
    const bool blanks = blank_code(want.code) && blank_code(shown.code);
    if (mode_ == ColourMode::none) return blanks || shown.code == want.code;
    const bool under_cursor =
        !colours_cursor() && d.cursor_visible() && d.cursor_row() == row && d.cursor_column() == column;
    return blanks && !under_cursor && same_background(want.attr, shown.attr);
}

// One run of plain characters typed where the terminal's cursor stands, that
// leaves it where the display's cursor is: written with the cursor shown,
// as a terminal echoes a key.
bool TerminalRenderer::typed_in_place(const CellDisplay& d, int rows, int columns) const {
    if (cursor_shown_ != true || !d.cursor_visible() || cursor_row_ <= 0) return false;
    int run_row = 0, first = 0, last = 0;
    for (int r = 1; r <= rows; ++r) {
        for (int c = 1; c <= columns; ++c) {
            if (looks_shown(d, display_row(r), c)) continue;
            if (run_row != 0 && (r != run_row || c != last + 1)) return false;
            if (run_row == 0) run_row = r, first = c;
            last = c;
        }
    }
    if (run_row == 0 || run_row != cursor_row_ || first != cursor_column_ || last >= term_cols_) return false;
    for (int c = first; c <= last; ++c) {
        if (!narrow_code(d.cell(display_row(run_row), c).code)) return false;
    }
    return terminal_row(d.cursor_row()) == run_row && d.cursor_column() == last + 1;
}

// A short gap of cells shown already in the pen's colours is no dearer
// written again than stepped over, and reads as text in a log.
void TerminalRenderer::rewrite_gap(int row, int column, std::string& out) {
    if (cursor_row_ != row || cursor_column_ <= 0 || column <= cursor_column_ || column - cursor_column_ > 4) return;
    const int shown_row = display_row(row);
    for (int k = cursor_column_; k < column; ++k) {
        const Cell shown = front_.at(shown_row, k);
        const bool pen_shows_it = mode_ == ColourMode::none || shown.attr == attr_ ||
                                  (blank_code(shown.code) && same_background(shown.attr, attr_));
        if (!front_.known(shown_row, k) || !pen_shows_it || !narrow_code(shown.code)) return;
    }
    for (int k = cursor_column_; k < column; ++k) out += static_cast<char>(front_.at(shown_row, k).code);
    cursor_column_ = column;
}

// Erases the run of blanks that starts at `column` when that is shorter
// than writing it; `column` then is its last cell.
bool TerminalRenderer::erase_run(const CellDisplay& d, int row, int& column, int columns, std::string& out) {
    const Cell cell = d.cell(display_row(row), column);
    if (!profile_->erase_paints || !blank_code(cell.code)) return false;
    int run = 1;
    for (; column + run <= columns; ++run) {
        const Cell next = d.cell(display_row(row), column + run);
        if (!blank_code(next.code) || !same_background(next.attr, cell.attr)) break;
    }
    // Erasing leaves the cursor where it is: when more follows on the row,
    // stepping past the run costs as much again.
    const int sequence = 3 + (run >= 10 ? 2 : 1);
    const int cost = column + run > columns ? sequence : 2 * sequence;
    if (run <= cost) return false;
    out += seq::csi;
    append_number(out, run);
    out += seq::erase_cells;
    front_.set(display_row(row), column, cell, run);
    column += run - 1;
    return true;
}

void TerminalRenderer::draw_row(const CellDisplay& d, int row, int columns, std::string& out) {
    for (int c = 1; c <= columns; ++c) {
        const Cell cell = d.cell(display_row(row), c);
        if (looks_shown(d, display_row(row), c)) continue;
        hide_cursor(out);
        rewrite_gap(row, c, out);
        place(row, c, out);
        // A blank needs only the pen's background.
        if (!(blank_code(cell.code) && attr_ >= 0 && same_background(attr_, cell.attr))) set_attribute(cell.attr, out);
        if (erase_run(d, row, c, columns, out)) continue;
        append_cp437_utf8(out, cell.code);
        front_.set(display_row(row), c, cell);
        // Past the last column the terminal waits to wrap; and the width
        // a terminal gives a non-ASCII glyph is its own affair.
        if (narrow_code(cell.code) && c < term_cols_) {
            ++cursor_column_;
        } else {
            cursor_row_ = cursor_column_ = 0;
        }
    }
}

void TerminalRenderer::show_cursor(const CellDisplay& d, std::string& out) {
    if (!d.cursor_visible()) {
        hide_cursor(out);
        return;
    }
    const int shown_rows = std::min(term_rows_, d.rows());
    place(std::clamp(terminal_row(std::clamp(d.cursor_row(), 1, d.rows())), 1, shown_rows),
          std::min(std::clamp(d.cursor_column(), 1, d.columns()), term_cols_), out);
    colour_cursor(d, out);
    const int shape = cursor_shape_number(d.cursor_shape(), profile_->thin_cursors_shown);
    if (shape != shape_ && profile_->sets_cursor_shape) {
        // The terminal's own is what it had at start, which DECSCUSR 0 is
        // not everywhere (xterm, rxvt-unicode: a blinking block).
        if (shape == seq::shape_own) {
            append_own_cursor_shape(out);
        } else {
            out += seq::csi;
            append_number(out, shape);
            out += seq::cursor_shape;
        }
        shape_ = shape;
        shaped_ = true;
    }
    if (cursor_shown_ != true) {
        out += seq::show_cursor;
        cursor_shown_ = true;
    }
}

// The PC's cursor takes the colour of the text in its cell.
void TerminalRenderer::colour_cursor(const CellDisplay& d, std::string& out) {
    if (!colours_cursor()) return;
    const int row = std::clamp(d.cursor_row(), 1, d.rows()), column = std::clamp(d.cursor_column(), 1, d.columns());
    const int colour = d.cell(row, column).attr & 0x0F;
    if (colour == cursor_colour_) return;
    static constexpr char hex[] = "0123456789abcdef";
    const Rgb& c = vga[colour];
    out += seq::cursor_colour;
    const int parts[] = {c.r, c.g, c.b};
    for (int i = 0; i < 3; ++i) {
        out += i == 0 ? "rgb:" : "/";
        out += hex[parts[i] >> 4];
        out += hex[parts[i] & 15];
    }
    out += profile_->string_end;
    cursor_colour_ = colour;
    coloured_ = true;
}

// Once, until the terminal is wide enough again: then all is drawn anew.
void TerminalRenderer::show_notice(std::string& out) {
    if (!notice_shown_) {
        hide_cursor(out);
        out += seq::plain_pen;
        out += seq::cursor_home;
        out += seq::erase_screen;
        attr_ = -1;
        front_.forget_all();
        const std::vector<std::string_view> rows = notice_rows(too_narrow_notice, term_cols_);
        for (std::size_t r = 0; r < rows.size() && static_cast<int>(r) < term_rows_; ++r) {
            if (r > 0) out += seq::new_line;
            out += rows[r];
        }
        forget_cursor();
        notice_shown_ = true;
    }
    hide_cursor(out);
    full_ = true;
}

void TerminalRenderer::render(CellDisplay& d, std::string& out) {
    if (keys_taken_ && !keys_set_) append_program_keys(out);
    if (too_narrow()) {
        show_notice(out);
        return;
    }
    notice_shown_ = false;
    const std::vector<CellDisplay::Scroll> scrolls = d.take_scrolls();
    if (d.take_full_redraw()) full_ = true;
    follow_cursor(d);
    const int rows = std::min(term_rows_, d.rows());
    const int columns = std::min(term_cols_, d.columns());
    if (full_) {
        clear_terminal(d, rows, columns, out);
    } else {
        scroll_all(d, scrolls, out);
    }
    typing_in_place_ = typed_in_place(d, rows, columns);
    for (int r = 1; r <= rows; ++r) draw_row(d, r, columns, out);
    typing_in_place_ = false;
    show_cursor(d, out);
}

TerminalRenderer::ShellSpot TerminalRenderer::shell_spot(int row, int column, int below_row) const {
    // The display's size is no longer known here; the shown rows are.
    ShellSpot spot{std::clamp(row - offset_, 1, term_rows_), std::clamp(column, 1, term_cols_), false};
    const int text = below_row - offset_;
    if (below_row > 0 && spot.row <= text) {
        // What the shell writes next must not land on that text.
        spot.column = 1;
        spot.scroll = text >= term_rows_;
        spot.row = spot.scroll ? term_rows_ : text + 1;
    }
    return spot;
}

// The one builder of the bytes that put the terminal back. `cut_short`: a
// write may have stopped midway, so the open sequence is cancelled and
// nothing the renderer knows of the terminal is taken as so.
void TerminalRenderer::append_leaving(int row, int column, int below_row, bool cut_short, std::string& out) const {
    if (cut_short) {
        out += seq::cancel;
        out += seq::whole_screen_scrolls;
    }
    // The keys before the strings: a terminal may drop what follows one.
    if (cut_short || attr_ != -1) out += seq::plain_pen;
    if (keys_taken_) out += own_key_modes(*profile_);
    if (cut_short ? shaped_ : shape_ != seq::shape_own) append_own_cursor_shape(out);
    if (cut_short ? coloured_ : cursor_colour_ != -1) append_own_cursor_colour(out);
    const ShellSpot spot = shell_spot(row, column, below_row);
    int from_row = cut_short ? 0 : cursor_row_, from_column = cut_short ? 0 : cursor_column_;
    if (spot.scroll) {
        append_move(from_row, from_column, term_rows_, 1, out);
        out += seq::new_line;  // the terminal scrolls; the cursor stays on its last row
        from_row = term_rows_;
        from_column = 1;
    }
    append_move(from_row, from_column, spot.row, spot.column, out);
    if (cut_short || cursor_shown_ != true) out += seq::show_cursor;
}

void TerminalRenderer::hand_back(int row, int column, int below_row, std::string& out) {
    append_leaving(row, column, below_row, false, out);
    const ShellSpot spot = shell_spot(row, column, below_row);
    attr_ = -1;
    shape_ = seq::shape_own;
    cursor_colour_ = -1;
    keys_taken_ = keys_set_ = false;
    cursor_row_ = spot.row;
    cursor_column_ = spot.column;
    cursor_shown_ = true;
}

std::string TerminalRenderer::leaving_bytes(int row, int column, int below_row) const {
    std::string out;
    append_leaving(row, column, below_row, true, out);
    return out;
}

}  // namespace archours
