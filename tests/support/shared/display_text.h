// The display's rows as text, for checks that read a screen back.
#pragma once

#include <string>

#include "runtime/platform.h"

namespace archours {

// The codes of one row, every column, blanks included.
inline std::string row_text(const CellDisplay& display, int row) {
    std::string text;
    for (int column = 1; column <= display.columns(); ++column)
        text += static_cast<char>(display.cell(row, column).code);
    return text;
}

}  // namespace archours
