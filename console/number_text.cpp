#include "console/number_text.h"

#include <bit>
#include <cassert>
#include <cstring>

#include "console/screen.h"
#include "runtime/real_arithmetic_soft.h"

namespace archours {

// Generated from the exact powers by integer arithmetic; the tests recompute
// every entry with their own big integers.
const Extended powers_of_ten[2][power_levels][power_digits] = {
    {
        // 10^1 .. 10^7
        {{false, 0x4002, 0xA000000000000000}, {false, 0x4005, 0xC800000000000000},
         {false, 0x4008, 0xFA00000000000000}, {false, 0x400C, 0x9C40000000000000},
         {false, 0x400F, 0xC350000000000000}, {false, 0x4012, 0xF424000000000000},
         {false, 0x4016, 0x9896800000000000}},
        // 10^8 .. 10^56
        {{false, 0x4019, 0xBEBC200000000000}, {false, 0x4034, 0x8E1BC9BF04000000},
         {false, 0x404E, 0xD3C21BCECCEDA100}, {false, 0x4069, 0x9DC5ADA82B70B59E},
         {false, 0x4083, 0xEB194F8E1AE525FD}, {false, 0x409E, 0xAF298D050E4395D7},
         {false, 0x40B9, 0x82818F1281ED44A0}},
        // 10^64 .. 10^320
        {{false, 0x40D3, 0xC2781F49FFCFA6D5}, {false, 0x41A8, 0x93BA47C980E98CE0},
         {false, 0x427C, 0xE070F78D3927556B}, {false, 0x4351, 0xAA7EEBFB9DF9DE8E},
         {false, 0x4426, 0x81842F29F2CCE376}, {}, {}},
    },
    {
        // 10^-1 .. 10^-7
        {{false, 0x3FFB, 0xCCCCCCCCCCCCCCCD}, {false, 0x3FF8, 0xA3D70A3D70A3D70A},
         {false, 0x3FF5, 0x83126E978D4FDF3B}, {false, 0x3FF1, 0xD1B71758E219652C},
         {false, 0x3FEE, 0xA7C5AC471B478423}, {false, 0x3FEB, 0x8637BD05AF6C69B6},
         {false, 0x3FE7, 0xD6BF94D5E57A42BC}},
        // 10^-8 .. 10^-56
        {{false, 0x3FE4, 0xABCC77118461CEFD}, {false, 0x3FC9, 0xE69594BEC44DE15B},
         {false, 0x3FAF, 0x9ABE14CD44753B53}, {false, 0x3F94, 0xCFB11EAD453994BA},
         {false, 0x3F7A, 0x8B61313BBABCE2C6}, {false, 0x3F5F, 0xBB127C53B17EC159},
         {false, 0x3F44, 0xFB158592BE068D2F}},
        // 10^-64 .. 10^-320
        {{false, 0x3F2A, 0xA87FEA27A539E9A5}, {false, 0x3E55, 0xDDD0467C64BCE4A1},
         {false, 0x3D81, 0x91FF83775423CC06}, {false, 0x3CAC, 0xC0314325637A193A},
         {false, 0x3BD7, 0xFD00B897478238D1}, {}, {}},
    },
};

namespace {

// 1 - 922 * 2^-64: at or above it, s plus the bias would reach 1.
constexpr Extended near_one{false, 16382, 0xFFFFFFFFFFFFFC66};
constexpr const Extended& one_tenth = powers_of_ten[1][0][0];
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

// Both are positive and finite, so the order of (exponent, significand) is
// the order of the values.
bool not_below_near_one(const Extended& s) {
    if (s.exponent != near_one.exponent) return s.exponent > near_one.exponent;
    return s.significand >= near_one.significand;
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

// A finite non-zero Single magnitude as Extended: what widening it to
// binary64 and loading that gives, without the detour.
Extended extended_magnitude(std::uint32_t magnitude) {
    const std::uint32_t exponent = magnitude >> 23;
    const std::uint64_t fraction = magnitude & 0x7FFFFFu;
    if (exponent != 0) {
        return {false, static_cast<std::uint16_t>(exponent - 127 + 16383), (fraction | 0x800000u) << 40};
    }
    const int shift = std::countl_zero(fraction);
    return {false, static_cast<std::uint16_t>(16383 - 149 + 63 - shift), fraction << shift};
}

}  // namespace

namespace {

// One product of the scaling on the current form. On the software form two
// normal operands take that form's own multiply inline, and a fault sends
// them the checked way, which computes it again and raises it.
[[gnu::always_inline]] inline Extended scaling_product(Extended a, Extended b, bool software) {
    if (software && soft::is_normal(a) && soft::is_normal(b)) {
        unsigned faults = fault_none;
        const Extended r =
            soft::multiply_finite(a.sign != b.sign, a.exponent, a.significand, b.exponent, b.significand, faults);
        if (faults == fault_none) return r;
    }
    return multiply(a, b);
}

bool on_software_form() { return &current_arithmetic() == &software_arithmetic; }

}  // namespace

Extended scale_by_power_of_ten(Extended s, int m) {
    assert(m >= -346 && m <= 346);
    const bool software = on_software_form();
    const auto& table = powers_of_ten[m < 0 ? 1 : 0];
    unsigned rest = static_cast<unsigned>(m < 0 ? -m : m);
    for (int level = 0; level < power_levels; ++level, rest >>= 3) {
        const unsigned d = rest & 7u;
        if (d != 0) s = scaling_product(s, table[level][d - 1], software);
    }
    return s;
}

namespace {

// s + digit_bias as an exact fraction of 72 bits, and the decimal exponent
// that goes with s.
struct Fraction {
    std::uint64_t high;  // top 36 bits
    std::uint64_t low;   // bottom 36 bits
    int k;
};

// Steps 5 to 8 for a finite non-zero magnitude, loaded into Extended. The
// forms always run at 64-bit precision and round to nearest, the setting
// this conversion needs, so there is nothing to switch around it.
// Inlined: its result stays in registers on the hot path of format_single.
[[gnu::always_inline]] inline Fraction scaled_fraction(Extended s) {
    // log10 of the value from its exponent and its top eight significand
    // bits: k is the decimal exponent or one less.
    const std::int64_t e = s.exponent;
    const std::int64_t t = static_cast<std::int64_t>(s.significand >> 56);
    const std::int64_t q = 19728 * e + 77 * (e >> 8) + 154 * t - 323162868;
    int k = static_cast<int>(q >> 16);  // floor

    s = scale_by_power_of_ten(s, -k);
    if (not_below_near_one(s)) {
        s = scaling_product(s, one_tenth, on_software_form());
        ++k;
    }

    // s now lies in [0.1 - bias, near_one): exponent 16379 to 16382. Its
    // exact fraction takes at most three bits below 2^-64 into the guard.
    const int right = 16382 - s.exponent;
    assert(right >= 0 && right <= 3);
    const int left = guard_bits - right;
    Fraction f;
    f.high = s.significand >> (half_bits - left);
    f.low = ((s.significand << left) & half_mask) + (digit_bias << guard_bits);
    f.high += f.low >> half_bits;
    f.low &= half_mask;
    f.k = k;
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

// The eight digits of r < 10^8, leading zeros included, as characters with
// the first in the lowest byte, so that a store puts them in order. Lanes of
// one word split r into halves, quarters and digits; no lane overflows.
std::uint64_t eight_digits(std::uint32_t r) {
    std::uint64_t v = (r / 10000) | std::uint64_t{r % 10000} << 32;
    const std::uint64_t hundreds = ((v * 5243) >> 19) & 0x0000007F0000007Full;  // v / 100, exact below 43699
    v = hundreds | (v - hundreds * 100) << 16;
    const std::uint64_t tens = ((v * 103) >> 10) & 0x000F000F000F000Full;  // v / 10, exact below 179
    v = tens | (v - tens * 10) << 8;
    return v | 0x3030303030303030ull;
}

// Writes eight characters held as by eight_digits.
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

NumberText format_single(Single x) {
    NumberText out;  // one object for every way out, built in the caller's place
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(x);
    const std::uint32_t magnitude = bits & 0x7FFFFFFFu;
    if (magnitude == 0 || magnitude >= 0x7F800000u) {
        const double wide = widen(x);
        // Zero is the lone digit "0" with e = 0: the fixed form " 0". A
        // marker's five characters lay out as five digits with k = 1: the
        // first, the point, the other four.
        const DecimalDigits dd = to_decimal_digits(wide);
        out.chars[0] = dd.sign;
        out.chars[1] = dd.digits[0];
        if (dd.digit_count == 1) {
            out.length = 2;
        } else {
            out.chars[2] = '.';
            std::memcpy(out.chars + 3, dd.digits + 1, 4);
            out.length = 7;
        }
        return out;
    }

    // The text depends on the first eight of the sixteen digits only: seven
    // kept and the one they are rounded by.
    Fraction f = scaled_fraction(extended_magnitude(magnitude));
    // The same eight digits as eight steps of the digit loop, read off at
    // once: the integer part of f x 10^8, exact from the two halves (each
    // product stays below 2^63).
    const std::uint32_t eight = static_cast<std::uint32_t>(
        (f.high * 100000000u + ((f.low * 100000000u) >> half_bits)) >> half_bits);

    // Half up at the eighth digit; a carry through seven nines gives 1 one
    // place up.
    std::uint32_t seven = (eight + 5) / 10;
    int p = f.k;  // places before the point
    if (seven == 10000000) {
        seven = 1000000;
        ++p;
    }
    const std::uint64_t digits = eight_digits(seven) >> 8;  // seven digits
    // Zeros at the end are dropped: n runs to the last digit that is not 0.
    const std::uint64_t nonzero = digits ^ (eight_zeros >> 8);
    const int n = (63 - std::countl_zero(nonzero)) / 8 + 1;
    const int e = p - n;  // the power of ten of the last digit

    char* o = out.chars;
    *o++ = bits >> 31 ? '-' : ' ';
    if (e < -7 || p > 7) {  // e > 7 comes with p > 7
        o[0] = static_cast<char>(digits);
        if (n > 1) {
            o[1] = '.';
            store8(o + 2, digits >> 8);
            o += n + 1;
        } else {
            o += 1;
        }
        const int exponent = p - 1;
        const std::uint32_t size = static_cast<std::uint32_t>(exponent < 0 ? -exponent : exponent);
        *o++ = 'E';
        *o++ = exponent < 0 ? '-' : '+';
        if (size >= 100) *o++ = static_cast<char>('0' + size / 100);
        *o++ = static_cast<char>('0' + size / 10 % 10);
        *o++ = static_cast<char>('0' + size % 10);
    } else if (p <= 0) {
        *o++ = '.';
        store8(o, eight_zeros);
        o += -p;
        store8(o, digits);
        o += n;
    } else if (p < n) {
        store8(o, digits);
        o[p] = '.';
        store8(o + p + 1, digits >> (8 * p));
        o += n + 1;
    } else {
        store8(o, digits);
        store8(o + n, eight_zeros);
        o += p;
    }
    // Nothing of the whole-word stores shows behind the text.
    store8(o, 0);
    out.length = static_cast<std::uint8_t>(o - out.chars);
    return out;
}

void print_single(Single x) {
    NumberText item = format_single(x);
    item.chars[item.length++] = ' ';
    place_item(item.length);
    write_text(item.view());
}

}  // namespace archours
