#include "console/number_text.h"

#include <array>
#include <bit>
#include <cassert>
#include <cstring>

#include "console/screen.h"
#include "runtime/arithmetic/decimal_conversion.h"

namespace archours {

namespace {

constexpr std::uint64_t digit_bias = 922;  // units of 2^-64

// The fraction is 72 bits (64 and 8 guard bits), held as two 36-bit halves
// so that ten times either half fits a 64-bit word.
constexpr int half_bits = 36;
constexpr std::uint64_t half_mask = (std::uint64_t{1} << half_bits) - 1;
constexpr int guard_bits = 8;

void set_marker(DecimalDigits& r, const char* marker) {
    std::memcpy(r.digits, marker, 5);
    r.digits[5] = '\0';
    r.digit_count = 5;
    r.decimal_exponent = 1;
}

// Exact: a Single widens to binary64 without loss, a not-a-number keeps its
// payload unquieted.
double widen(Single x) {
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(x);
    const std::uint64_t sign = std::uint64_t{bits >> 31} << 63;
    const std::uint32_t exponent = (bits >> 23) & 0xFFu;
    std::uint64_t fraction = bits & 0x7FFFFFu;
    std::uint64_t out;
    if (exponent == 0xFF) {
        out = sign | (std::uint64_t{0x7FF} << 52) | (fraction << 29);
    } else if (exponent != 0) {
        out = sign | (std::uint64_t{exponent - 127 + 1023} << 52) | (fraction << 29);
    } else if (fraction == 0) {
        out = sign;
    } else {
        // Subnormal Single: a normal binary64.
        const int lead = 63 - std::countl_zero(fraction);  // 0..22
        const std::uint64_t biased = static_cast<std::uint64_t>(lead - 149 + 1023);
        fraction = (fraction << (52 - lead)) & 0xFFFFFFFFFFFFFull;
        out = sign | (biased << 52) | fraction;
    }
    return std::bit_cast<double>(out);
}

// s + digit_bias as an exact fraction of 72 bits, and the decimal exponent
// that goes with s.
struct Fraction {
    std::uint64_t high;  // top 36 bits
    std::uint64_t low;   // bottom 36 bits
    int k;
};

// A finite non-zero magnitude, loaded into Extended, scaled below one and
// read as an exact fraction. The forms always run at 64-bit precision and
// round to nearest, the setting this conversion needs, so there is nothing
// to switch around it. Inlined: its result stays in registers on the hot
// path of format_single.
[[gnu::always_inline]] inline Fraction scaled_fraction(Extended magnitude) {
    const UnitScaled u = scale_into_unit(magnitude);
    // s lies in [0.1 - bias, near_one): exponent 16379 to 16382. Its exact
    // fraction takes at most three bits below 2^-64 into the guard.
    const int right = 16382 - u.s.exponent;
    assert(right >= 0 && right <= 3);
    const int left = guard_bits - right;
    Fraction f;
    f.high = u.s.significand >> (half_bits - left);
    f.low = ((u.s.significand << left) & half_mask) + (digit_bias << guard_bits);
    f.high += f.low >> half_bits;
    f.low &= half_mask;
    f.k = u.k;
    return f;
}

// Ten times the fraction, exactly; the integer part leaves as the digit.
unsigned next_digit(Fraction& f) {
    f.low = (f.low << 3) + (f.low << 1);
    f.high = (f.high << 3) + (f.high << 1) + (f.low >> half_bits);
    f.low &= half_mask;
    const unsigned digit = static_cast<unsigned>(f.high >> half_bits);
    f.high &= half_mask;
    return digit;
}

// "00" to "99", the first character in the low byte.
constexpr auto digit_pairs = [] {
    std::array<std::uint16_t, 100> pairs{};
    for (std::size_t i = 0; i < 100; ++i) pairs[i] = static_cast<std::uint16_t>(('0' + i / 10) | ('0' + i % 10) << 8);
    return pairs;
}();

// The seven digits of 10^6 <= r < 10^7 as characters with the first in the
// lowest byte, so that a store puts them in order: the first digit, then
// three pairs, all split off at once.
std::uint64_t seven_digit_chars(std::uint32_t r) {
    const std::uint32_t high = r / 10000, low = r % 10000;
    const std::uint64_t first = '0' + high / 100;
    return first | std::uint64_t{digit_pairs[high % 100]} << 8 | std::uint64_t{digit_pairs[low / 100]} << 24 |
           std::uint64_t{digit_pairs[low % 100]} << 40;
}

// Writes eight characters, the first in the lowest byte.
void store8(char* to, std::uint64_t chars) {
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(to, &chars, 8);
    } else {
        for (int i = 0; i < 8; ++i) to[i] = static_cast<char>(chars >> (8 * i));
    }
}

constexpr std::uint64_t eight_zeros = 0x3030303030303030;

}  // namespace

DecimalDigits to_decimal_digits(double x) {
    DecimalDigits r;
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(x);
    r.sign = (bits >> 63) ? '-' : ' ';
    const std::uint64_t magnitude = bits & ~(std::uint64_t{1} << 63);

    if (magnitude == 0) {
        r.sign = ' ';
        r.digits[0] = '0';
        r.digit_count = 1;
        r.decimal_exponent = 0;
        return r;
    }
    if ((magnitude >> 52) == 0x7FF) {
        const unsigned top16 = static_cast<unsigned>(bits >> 48);
        if ((bits & 0xFFFFFFFFFFFFull) != 0) {
            set_marker(r, "1#NAN");
        } else if ((top16 & 0xFu) == 0) {
            set_marker(r, "1#INF");
        } else if (top16 == 0xFFF8u) {
            set_marker(r, "1#IND");
        } else {
            set_marker(r, "1#NAN");
        }
        return r;
    }

    Fraction f = scaled_fraction(from_binary64(std::bit_cast<double>(magnitude)));
    for (int i = 0; i < 16; ++i) r.digits[i] = static_cast<char>('0' + next_digit(f));
    int n = 16;
    while (n > 1 && r.digits[n - 1] == '0') --n;
    r.digits[n] = '\0';
    r.digit_count = n;
    r.decimal_exponent = static_cast<std::int16_t>(f.k);
    return r;
}

namespace {

// Zero is the lone digit "0" with e = 0: the fixed form " 0". A marker's
// five characters lay out as five digits with k = 1: the first, the point,
// the other four.
void special_value_text(Single x, NumberText& out) {
    const DecimalDigits dd = to_decimal_digits(widen(x));
    out.chars[0] = dd.sign;
    out.chars[1] = dd.digits[0];
    if (dd.digit_count == 1) {
        out.length = 2;
    } else {
        out.chars[2] = '.';
        std::memcpy(out.chars + 3, dd.digits + 1, 4);
        out.length = 7;
    }
}

// The number rounded to seven significant digits: their characters as
// seven_digit_chars holds them, how many are left without the zeros at the end
// (n), and the places before the point (p).
struct SevenDigits {
    std::uint64_t chars;
    int n;
    int p;
};

// The text depends on the first eight of the sixteen digits only: seven
// kept and the one they are rounded by. Half up at the eighth digit is
// floor(f x 10^7 + 1/2), the eighth digit's step of the digit loop
// included: exact from the two halves (each product stays below 2^61).
// Before the carry: 10^7 may come out.
[[gnu::always_inline]] inline RoundedDigits digits_by_chain(std::uint32_t magnitude) {
    const Fraction f = scaled_fraction(load_single(std::bit_cast<Single>(magnitude)));
    const auto seven = static_cast<std::uint32_t>(
        (f.high * 10000000u + ((f.low * 10000000u) >> half_bits) + (std::uint64_t{1} << (half_bits - 1))) >> half_bits);
    return {seven, f.k};
}

// A 64-bit number times one below 2^32, exactly: the bits from 32 up, and
// the 32 below.
struct Product96 {
    std::uint64_t upper;
    std::uint32_t lower;
};

constexpr Product96 multiply_96(std::uint64_t a, std::uint32_t b) {
    const std::uint64_t low = (a & 0xFFFFFFFFu) * b;
    return {(a >> 32) * b + (low >> 32), static_cast<std::uint32_t>(low)};
}

// 1 - 2^-30 in units of 2^-64: from there up the one product takes the next
// k (see direct_digits).
constexpr std::uint64_t unit_limit = std::uint64_t{0} - (std::uint64_t{1} << 34);

// A Single's 24 significand bits, with its Extended exponent, times the
// table's 10^-k: w, as a fraction of 64 bits (cut), when it lies below
// unit_limit; false from there up.
[[gnu::always_inline]] inline bool unit_fraction(std::uint32_t bits, int exponent, int k, std::uint64_t& w) {
    assert(k >= lowest_single_k && k <= highest_single_k);
    const Extended& power = single_unit_powers[k - lowest_single_k];
    const Product96 p = multiply_96(power.significand, bits);
    // w x 2^64 is the product (below 2^88) over 2^shift: 19 to 27 for w
    // between 0.1 and 10, where the estimated k and the one above it lead.
    const int shift = 32788 - exponent - power.exponent;
    assert(shift >= 19 && shift <= 27);
    if ((p.upper >> (32 + shift)) != 0) return false;  // 1 or more
    w = (p.upper << (32 - shift)) | (p.lower >> shift);
    return w < unit_limit;
}

// The chain's digits by one product, before the carry: floor(y) for
// y = (w + bias) x 10^7 + 1/2, as the chain takes it of its s. That s lies
// within 6.01 x 2^-64 of the exact x x 10^-k (three table entries and three
// roundings at most), w within 2^-64 of it (one entry) and one unit of the
// cut: so within 8.01 x 2^-64 of s, and a y farther than 2^-32 from a whole
// number has the chain's floor. Near 1 the two may part on k: the chain
// takes the next one from s at 1 - 922 x 2^-64 up, this from w at
// 1 - 2^-30. Between, one has 10^7 at k (1 - 2^-30 is above
// 1 - 0.5 x 10^-7) and the other 10^6 at k + 1: the same after the carry.
[[gnu::always_inline]] inline bool direct_digits(std::uint32_t magnitude, RoundedDigits& out) {
    const Extended x = load_single(std::bit_cast<Single>(magnitude));
    const auto bits = static_cast<std::uint32_t>(x.significand >> 40);
    int k = estimated_decimal_exponent(x);
    std::uint64_t w;
    if (!unit_fraction(bits, x.exponent, k, w)) {
        ++k;  // the estimate one less than the decimal exponent
        if (!unit_fraction(bits, x.exponent, k, w)) return false;
    }
    // y = (w + bias) x 10^7 + 1/2 with 32 bits of fraction (the 32 below
    // them dropped); w below unit_limit leaves room for the bias.
    const std::uint64_t y = multiply_96(w + digit_bias, 10000000).upper + (std::uint64_t{1} << 31);
    if (static_cast<std::uint32_t>(y + 1) <= 1) return false;  // within 2^-32 of a whole number
    out = {static_cast<std::uint32_t>(y >> 32), k};
    return true;
}

// A carry through seven nines gives 1 one place up.
constexpr RoundedDigits carried(RoundedDigits r) {
    if (r.digits == 10000000) return {1000000, r.point + 1};
    return r;
}

// Both forms take the one product where it answers; format_single_by_chain
// keeps the chain alone, so that all_singles holds the one against the
// other for every Single.
template <bool chain_only>
[[gnu::always_inline]] inline SevenDigits seven_digits(std::uint32_t magnitude) {
    RoundedDigits r;
    if (chain_only || !direct_digits(magnitude, r)) r = digits_by_chain(magnitude);
    r = carried(r);
    const std::uint64_t chars = seven_digit_chars(r.digits);
    // Zeros at the end are dropped: n runs to the last digit that is not 0.
    const std::uint64_t nonzero = chars ^ (eight_zeros >> 8);
    return {chars, (63 - std::countl_zero(nonzero)) / 8 + 1, r.point};
}

// The layouts write behind the sign place and give the end of the text.
// Whole words are stored; what shows past the end is cleared afterwards.

// d.ddddddE+xx: the first digit, the others behind a point, the power of
// ten of the first digit.
[[gnu::always_inline]] inline char* exponent_form(char* o, const SevenDigits& d) {
    o[0] = static_cast<char>(d.chars);
    if (d.n > 1) {
        o[1] = '.';
        store8(o + 2, d.chars >> 8);
        o += d.n + 1;
    } else {
        o += 1;
    }
    const int exponent = d.p - 1;
    const std::uint32_t size = static_cast<std::uint32_t>(exponent < 0 ? -exponent : exponent);
    *o++ = 'E';
    *o++ = exponent < 0 ? '-' : '+';
    if (size >= 100) *o++ = static_cast<char>('0' + size / 100);
    *o++ = static_cast<char>('0' + size / 10 % 10);
    *o++ = static_cast<char>('0' + size % 10);
    return o;
}

// A fraction: ".000ddd" with no "0" before the point, or "dd.ddd".
[[gnu::always_inline]] inline char* fixed_with_point(char* o, const SevenDigits& d) {
    if (d.p <= 0) {
        *o++ = '.';
        store8(o, eight_zeros);
        o += -d.p;
        store8(o, d.chars);
        return o + d.n;
    }
    store8(o, d.chars);
    o[d.p] = '.';
    store8(o + d.p + 1, d.chars >> (8 * d.p));
    return o + d.n + 1;
}

// An integral value: the digits and the zeros up to the point, no point.
[[gnu::always_inline]] inline char* integral(char* o, const SevenDigits& d) {
    store8(o, d.chars);
    store8(o + d.n, eight_zeros);
    return o + d.p;
}

template <bool chain_only>
[[gnu::always_inline]] inline NumberText formatted(Single x) {
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(x);
    const std::uint32_t magnitude = bits & 0x7FFFFFFFu;
    NumberText out;  // one object for every way out, built in the caller's place
    if (magnitude == 0 || magnitude >= 0x7F800000u) {
        special_value_text(x, out);
        return out;
    }
    const SevenDigits d = seven_digits<chain_only>(magnitude);
    const int e = d.p - d.n;  // the power of ten of the last digit
    char* o = out.chars;
    *o++ = bits >> 31 ? '-' : ' ';
    if (e < -7 || d.p > 7) {  // e > 7 comes with p > 7
        o = exponent_form(o, d);
    } else if (d.p < d.n) {
        o = fixed_with_point(o, d);
    } else {
        o = integral(o, d);
    }
    // Nothing of the whole-word stores shows behind the text.
    store8(o, 0);
    out.length = static_cast<std::uint8_t>(o - out.chars);
    return out;
}

}  // namespace

NumberText format_single(Single x) { return formatted<false>(x); }

NumberText format_single_by_chain(Single x) { return formatted<true>(x); }

bool seven_digits_directly(std::uint32_t magnitude, RoundedDigits& out) {
    if (!direct_digits(magnitude, out)) return false;
    out = carried(out);
    return true;
}

void print_single(Single x) {
    NumberText item = format_single(x);
    item.chars[item.length++] = ' ';
    place_item(item.length);
    write_text(item.view());
}

}  // namespace archours
