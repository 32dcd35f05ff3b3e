// What a device shows of a display's cells, as far as known: the copy each
// renderer compares the display with, so that only what changed is drawn.
// Rows and columns count from 1, as the display's do.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>

#include "runtime/platform.h"

namespace archours {

class FrontBuffer {
public:
    // Whether the device is known to show `cell` there.
    bool shows(int row, int column, Cell cell) const {
        const std::size_t i = index(row, column);
        return known_[i] && shown_[i] == cell;
    }
    bool known(int row, int column) const { return known_[index(row, column)]; }
    Cell at(int row, int column) const { return shown_[index(row, column)]; }

    // The device now shows `cell` in `count` cells from `column` on.
    void set(int row, int column, Cell cell, int count = 1) {
        const std::size_t i = index(row, column);
        std::fill_n(shown_.begin() + static_cast<std::ptrdiff_t>(i), count, cell);
        std::fill_n(known_.begin() + static_cast<std::ptrdiff_t>(i), count, true);
    }
    void forget_rows(int from, int to) {
        for (int r = from; r <= to; ++r)
            std::fill_n(known_.begin() + static_cast<std::ptrdiff_t>(index(r, 1)), row_cells, false);
    }
    void forget_all() { known_.fill(false); }
    // Row `from` is now shown on row `to` (the device scrolled).
    void move_row(int from, int to) {
        std::copy_n(shown_.begin() + static_cast<std::ptrdiff_t>(index(from, 1)), row_cells,
                    shown_.begin() + static_cast<std::ptrdiff_t>(index(to, 1)));
        std::copy_n(known_.begin() + static_cast<std::ptrdiff_t>(index(from, 1)), row_cells,
                    known_.begin() + static_cast<std::ptrdiff_t>(index(to, 1)));
    }

    // The last column of the run of cells from `first` up to `last` on
    // display row `row` that `d` has otherwise than shown (first - 1 when
    // the cell at `first` is shown already).
    int changed_run_end(const CellDisplay& d, int row, int first, int last) const {
        int end = first - 1;
        while (end < last && !shows(row, end + 1, d.cell(row, end + 1))) ++end;
        return end;
    }

private:
    static constexpr int row_cells = CellDisplay::max_columns;
    static constexpr std::size_t index(int row, int column) {
        return static_cast<std::size_t>((row - 1) * row_cells + (column - 1));
    }

    std::array<Cell, CellDisplay::max_columns * CellDisplay::max_rows> shown_{};
    std::array<bool, CellDisplay::max_columns * CellDisplay::max_rows> known_{};
};

}  // namespace archours
