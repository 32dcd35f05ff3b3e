// The console's cells and cursor: the display drawn into the window's
// visible area, only the cells that changed, or the notice when the window
// is too narrow.
#include "runtime/windows/console_platform.h"

#include <algorithm>

#include "runtime/cp437.h"

namespace archours {

// Bit 7 is blink in a PC attribute but a bright background to the console, so it is dropped on the
// way out: 0x9E is drawn as 0x1E.
WORD console_attribute(std::uint8_t pc) { return static_cast<WORD>(pc & 0x7F); }

// Only the console's flags above the low byte fall away here; bit 7 is kept, unlike in
// console_attribute().
std::uint8_t pc_attribute(WORD console) { return static_cast<std::uint8_t>(console & 0xFF); }

// The console wants the cursor's height as a percentage of the cell: an underline gives 100 / 8 =
// 12, a half block 50.
DWORD cursor_size(CursorShape shape, DWORD size_at_start) {
    switch (shape) {
    case CursorShape::underline: return 100 / 8;
    case CursorShape::half_block: return 100 / 2;
    case CursorShape::terminal_default: return size_at_start;
    }
    return size_at_start;
}

// Empty when there is no output or it is not a console screen buffer; callers then leave the
// screen alone.
std::optional<WindowsConsolePlatform::Window> WindowsConsolePlatform::window_of(HANDLE output) {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (output == nullptr || !GetConsoleScreenBufferInfo(output, &info)) return std::nullopt;
    Window w;
    w.left = info.srWindow.Left;
    w.top = info.srWindow.Top;
    // srWindow's edges are inclusive, hence the + 1: Left 0 and Right 79 make 80 columns.
    w.columns = std::max(1, info.srWindow.Right - info.srWindow.Left + 1);
    w.rows = std::max(1, info.srWindow.Bottom - info.srWindow.Top + 1);
    w.buffer_columns = info.dwSize.X;
    w.buffer_rows = info.dwSize.Y;
    return w;
}

void WindowsConsolePlatform::read_cells_at_start() {
    // The display's memory at start is what the console shows.
    const std::optional<Window> w = window_of(output_);
    if (!w) return;
    // The limit is the buffer's edge, not the window's, as in draw_cells(): with 300 buffer rows
    // and the window's top at 290, ten rows are read.
    const int rows = std::min(display_.rows(), w->buffer_rows - w->top);
    const int columns = std::min(display_.columns(), w->buffer_columns - w->left);
    std::vector<CHAR_INFO> cells(static_cast<std::size_t>(columns));
    for (int r = 1; r <= rows; ++r) {
        SMALL_RECT area{static_cast<SHORT>(w->left), static_cast<SHORT>(w->top + r - 1),
                        static_cast<SHORT>(w->left + columns - 1), static_cast<SHORT>(w->top + r - 1)};
        if (!ReadConsoleOutputW(output_, cells.data(), COORD{static_cast<SHORT>(columns), 1}, COORD{0, 0}, &area))
            return;
        for (int c = 1; c <= columns; ++c) {
            const CHAR_INFO& ci = cells[static_cast<std::size_t>(c - 1)];
            // A character that code page 437 lacks is taken as '?'. As front_ gets the same cell,
            // the console keeps showing the original until that cell changes.
            const Cell cell{unicode_to_cp437(ci.Char.UnicodeChar).value_or('?'), pc_attribute(ci.Attributes)};
            display_.set_cell(r, c, cell);
            front_.set(r, c, cell);
        }
    }
    // With the origin noted and the redraw request taken, the next present() does not draw again
    // what the console already shows.
    drawn_left_ = w->left;
    drawn_top_ = w->top;
    display_.take_full_redraw();
}

void WindowsConsolePlatform::present() {
    // Taken before the early returns. A request that comes while the window is too narrow still
    // has its effect, since too_narrow_ forces a full drawing once there is room.
    const bool full = display_.take_full_redraw();
    display_.take_scrolls();  // the changed cells say it all
    if (output_ == nullptr || handed_back_) return;
    const std::optional<Window> w = window_of(output_);
    if (!w) return;
    if (w->columns < narrowest_columns) {
        show_notice(*w);
        needs_present_ = false;
        return;
    }
    // What the notice covered is drawn again.
    if (full || too_narrow_ || w->left != drawn_left_ || w->top != drawn_top_) forget_shown();
    too_narrow_ = false;
    drawn_left_ = w->left;
    drawn_top_ = w->top;
    draw_cells(*w);
    if (display_.cursor_visible()) {
        place_cursor(*w, display_.cursor_row(), display_.cursor_column());
        show_console_cursor(true, cursor_size(display_.cursor_shape(), cursor_at_start_.dwSize));
    } else {
        // The console accepts only sizes from 1 to 100, even for a hidden cursor, so the last size
        // set is passed again, or the one at start when cursor_size_ is 0.
        show_console_cursor(false, cursor_size_ != 0 ? cursor_size_ : cursor_at_start_.dwSize);
    }
    needs_present_ = false;
}

void WindowsConsolePlatform::draw_cells(const Window& w) {
    const int rows = std::min(display_.rows(), w.buffer_rows - w.top);
    const int columns = std::min(display_.columns(), w.buffer_columns - w.left);
    for (int r = 1; r <= rows; ++r) {
        for (int c = 1; c <= columns;) {
            const int last = front_.changed_run_end(display_, r, c, columns);
            if (last >= c) draw_run(w, r, c, last);
            // Goes on behind the run, or one column further when nothing was drawn: a run 5 to 9
            // continues at 10, an unchanged column 5 at 6.
            c = std::max(c, last) + 1;
        }
    }
}

void WindowsConsolePlatform::show_notice(const Window& w) {
    // Drawn again only when the window has changed, or its buffer (a size
    // event) may have lost it.
    if (too_narrow_ && w == notice_window_ && !needs_present_) return;
    const std::vector<std::string_view> text = notice_rows(too_narrow_notice, w.columns);
    // The whole window: the notice, and blanks over the screen it replaces.
    std::vector<CHAR_INFO> cells(static_cast<std::size_t>(w.columns) * static_cast<std::size_t>(w.rows));
    for (std::size_t i = 0; i < cells.size(); ++i) {
        // The cells lie row after row: in a window 20 columns wide, cell 45 is row 2, column 5,
        // both from 0.
        const std::size_t r = i / static_cast<std::size_t>(w.columns), c = i % static_cast<std::size_t>(w.columns);
        const bool lettered = r < text.size() && c < text[r].size();
        cells[i].Char.UnicodeChar = static_cast<WCHAR>(lettered ? text[r][c] : ' ');
        cells[i].Attributes = console_attribute(0x07);
    }
    SMALL_RECT area{static_cast<SHORT>(w.left), static_cast<SHORT>(w.top), static_cast<SHORT>(w.left + w.columns - 1),
                    static_cast<SHORT>(w.top + w.rows - 1)};
    WriteConsoleOutputW(output_, cells.data(), COORD{static_cast<SHORT>(w.columns), static_cast<SHORT>(w.rows)},
                        COORD{0, 0}, &area);
    show_console_cursor(false, cursor_size_ != 0 ? cursor_size_ : cursor_at_start_.dwSize);
    // The notice has overwritten the display's cells, so front_ no longer tells what the console
    // shows.
    forget_shown();
    too_narrow_ = true;
    // leave_cursor_for_the_shell() needs this to put the cursor below the notice.
    notice_rows_ = static_cast<int>(text.size());
    notice_window_ = w;
}

void WindowsConsolePlatform::draw_run(const Window& w, int row, int first, int last) {
    CHAR_INFO cells[CellDisplay::max_columns];
    for (int c = first; c <= last; ++c) {
        const Cell cell = display_.cell(row, c);
        CHAR_INFO& ci = cells[c - first];
        // Code 0 is a blank on the PC, so it is sent as a space.
        ci.Char.UnicodeChar = static_cast<WCHAR>(cell.code == 0 ? U' ' : cp437_to_unicode(cell.code));
        ci.Attributes = console_attribute(cell.attr);
    }
    const SHORT y = static_cast<SHORT>(w.top + row - 1);
    SMALL_RECT area{static_cast<SHORT>(w.left + first - 1), y, static_cast<SHORT>(w.left + last - 1), y};
    if (!WriteConsoleOutputW(output_, cells, COORD{static_cast<SHORT>(last - first + 1), 1}, COORD{0, 0}, &area))
        return;
    // Noted only after a successful write: a run that failed still differs from front_ and is
    // tried again by the next present().
    for (int c = first; c <= last; ++c) front_.set(row, c, display_.cell(row, c));
}

void WindowsConsolePlatform::place_cursor(const Window& w, int row, int column) {
    // The pending column shows on the last one.
    const int x = w.left + std::clamp(column, 1, std::min(display_.columns(), w.buffer_columns - w.left)) - 1;
    // One row below the display is allowed, for the shell's cursor.
    const int y = w.top + std::clamp(row, 1, std::min(display_.rows() + 1, w.buffer_rows - w.top)) - 1;
    if (x == cursor_x_ && y == cursor_y_) return;
    // The position is remembered only when the console took it, so a failed move is not skipped
    // next time.
    if (SetConsoleCursorPosition(output_, COORD{static_cast<SHORT>(x), static_cast<SHORT>(y)})) {
        cursor_x_ = x;
        cursor_y_ = y;
    }
}

void WindowsConsolePlatform::show_console_cursor(bool visible, DWORD size) {
    if (cursor_shown_ == visible && size == cursor_size_) return;
    const CONSOLE_CURSOR_INFO info{size, visible ? TRUE : FALSE};
    if (SetConsoleCursorInfo(output_, &info)) {
        cursor_shown_ = visible;
        cursor_size_ = size;
    }
}

void WindowsConsolePlatform::bell() {
    if (output_ != nullptr) WriteConsoleW(output_, L"\a", 1, nullptr, nullptr);
}

void WindowsConsolePlatform::leave_cursor_for_the_shell(int row, int column) {
    const std::optional<Window> w = window_of(output_);
    if (!w) return;
    // What the shell writes next must not land on the frame's last text,
    // or on the notice.
    const int text = too_narrow_ ? notice_rows_ : display_.last_teletype_row();
    // With text down to row 10, a cursor on row 8 goes to row 11, column 1, while one on row 12
    // stays.
    if (too_narrow_ || (text > 0 && row <= text)) {
        row = text + 1;
        column = 1;
    }
    // Buffer rows count from 0: with the window's top at 275 of 300 rows, display row 25 is the
    // last, 299, and row 26 needs the scroll below.
    if (w->top + row - 1 < w->buffer_rows) {
        place_cursor(*w, std::min(row, display_.rows() + 1), column);
        return;
    }
    // Below the buffer's last row: the console scrolls a line in.
    place_cursor(*w, text, 1);
    DWORD written;
    WriteConsoleW(output_, L"\n", 1, &written, nullptr);
}

}  // namespace archours
