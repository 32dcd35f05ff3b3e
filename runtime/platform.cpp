// The display's memory, shared by every platform, and the platform in use.
#include "runtime/platform.h"

#include <algorithm>
#include <utility>

namespace archours {

CellDisplay::CellDisplay(int columns, int rows) { set_mode(columns, rows); }

// The rows are views into the caller's text, so that text must outlive them. An empty notice gives
// no rows.
std::vector<std::string_view> notice_rows(std::string_view notice, int columns) {
    std::vector<std::string_view> rows;
    const std::size_t width = static_cast<std::size_t>(std::max(columns, 1));
    while (!notice.empty()) {
        // Searching from index width, one past the row, lets a word end exactly at the edge: at
        // width 20, "terminal of at least 40 columns" has a space at index 20 and gives the full
        // row "terminal of at least".
        std::size_t cut = notice.size() <= width ? notice.size() : notice.rfind(' ', width);
        // With no usable space the word is split at the width; the cut is then at least 1, so the
        // loop always advances.
        if (cut == 0 || cut == std::string_view::npos) cut = std::min(width, notice.size());
        rows.push_back(notice.substr(0, cut));
        notice.remove_prefix(cut);
        if (!notice.empty() && notice.front() == ' ') notice.remove_prefix(1);
    }
    return rows;
}

void CellDisplay::set_mode(int columns, int rows) {
    columns_ = std::clamp(columns, 1, max_columns);
    rows_ = std::clamp(rows, 1, max_rows);
    cells_.fill(Cell{});
    cursor_row_ = 1;
    cursor_column_ = 1;
    scrolls_.clear();
    // Earlier scrolls mean nothing for the blanked cells, so they are dropped and a full redraw is
    // asked for instead.
    full_redraw_ = true;
    teletype_row_ = 0;
}

void CellDisplay::scroll_up(int top, int bottom, std::uint8_t attr) {
    // Going from the top down, each row is read before it is overwritten.
    for (int row = top; row < bottom; ++row) {
        for (int column = 1; column <= columns_; ++column) {
            set_cell(row, column, cell(row + 1, column));
        }
    }
    for (int column = 1; column <= columns_; ++column) set_cell(bottom, column, Cell{' ', attr});
    scrolls_.push_back(Scroll{top, bottom, attr});
    // The tracked row moves with its text: at top it has scrolled away, below that it goes up one,
    // so 25 becomes 24.
    if (teletype_row_ == top) {
        teletype_row_ = 0;
    } else if (teletype_row_ > top && teletype_row_ <= bottom) {
        --teletype_row_;
    }
}

void CellDisplay::blank(int top, int bottom, std::uint8_t attr) {
    for (int row = top; row <= bottom; ++row) {
        for (int column = 1; column <= columns_; ++column) set_cell(row, column, Cell{' ', attr});
    }
    if (teletype_row_ >= top && teletype_row_ <= bottom) teletype_row_ = 0;
}

void CellDisplay::teletype(std::uint8_t code) {
    // set_cursor checks no range, so the overdue wrap and scroll are done before any cell is
    // touched.
    if (cursor_column_ > columns_) {  // left at the pending column by the screen
        cursor_column_ = 1;
        ++cursor_row_;
    }
    if (cursor_row_ > rows_) {
        scroll_up(1, rows_, 0x07);
        cursor_row_ = rows_;
    }
    switch (code) {
    case 7: return;
    case 8:
        if (cursor_column_ > 1) --cursor_column_;
        return;
    case 13: cursor_column_ = 1; return;
    // Breaks rather than returns, so that the scroll check below still runs.
    case 10: ++cursor_row_; break;
    default: {
        Cell c = cell(cursor_row_, cursor_column_);
        c.code = code;
        set_cell(cursor_row_, cursor_column_, c);
        teletype_row_ = cursor_row_;
        // The wrap is immediate: a character in the last column of the last row scrolls the screen
        // at once.
        if (++cursor_column_ > columns_) {
            cursor_column_ = 1;
            ++cursor_row_;
        }
        break;
    }
    }
    if (cursor_row_ > rows_) {
        scroll_up(1, rows_, 0x07);
        cursor_row_ = rows_;
    }
}

std::vector<CellDisplay::Scroll> CellDisplay::take_scrolls() { return std::exchange(scrolls_, {}); }

bool CellDisplay::take_full_redraw() { return std::exchange(full_redraw_, false); }

namespace {
// Not owned here; set_platform must run before platform() dereferences it.
Platform* current = nullptr;
bool lines_asked = false;
}  // namespace

void ask_for_line_dialogue() { lines_asked = true; }
bool line_dialogue_asked() { return lines_asked; }

Platform& platform() { return *current; }
void set_platform(Platform* p) { current = p; }

int text_columns_for(int display_columns) { return display_columns >= 80 ? 80 : 40; }

int text_rows_for(int display_rows) { return display_rows == 43 || display_rows == 50 ? display_rows : 25; }

}  // namespace archours
