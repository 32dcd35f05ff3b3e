// Number text: a binary value as up to sixteen decimal digits, and a Single
// laid out in the one format every number is shown in.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/arithmetic/real_arithmetic.h"

namespace archours {

// The magnitude is 0.d1d2...dn x 10^decimal_exponent; for a value that is
// not finite, digits holds a five-character marker and the exponent is 1.
struct DecimalDigits {
    char sign = ' ';       // ' ' or '-'
    char digits[17] = {};  // 1 to 16 characters, NUL-terminated
    int digit_count = 0;
    std::int16_t decimal_exponent = 0;

    std::string_view text() const { return {digits, static_cast<std::size_t>(digit_count)}; }
};

// Never fails. Scales on the current arithmetic form.
DecimalDigits to_decimal_digits(double x);

// A number text, or a print item with its blank: at most 14 characters.
// The buffer has room beyond them for whole-word copies, and being larger
// than two registers it is returned in memory and filled in place.
struct NumberText {
    char chars[24] = {};
    std::uint8_t length = 0;

    std::string_view view() const { return {chars, length}; }
    std::string str() const { return std::string(view()); }
    friend bool operator==(const NumberText& a, const NumberText& b) { return a.view() == b.view(); }
};

// The sign place then the number (2 to 13 characters), without the blank.
NumberText format_single(Single x);
// The same with the seven digits by the extended chain alone, never by the
// one product of seven_digits_directly: what all_singles holds it against.
NumberText format_single_by_chain(Single x);

// A finite non-zero magnitude rounded to the seven digits its text shows:
// 0.ddddddd x 10^point, the digits as an integer of seven places.
struct RoundedDigits {
    std::uint32_t digits = 0;
    int point = 0;
};

// The digits the chain gives a Single's magnitude (its bits, finite and not
// zero), found with one product by single_unit_powers where it lies clear
// of the points where the rounding at the eighth digit turns; false where
// it does not (for no Single: all_singles counts them). format_single takes
// this way on both forms.
bool seven_digits_directly(std::uint32_t magnitude, RoundedDigits& out);

// Writes format_single(x) and one blank as one item at the cursor.
void print_single(Single x);

}  // namespace archours
