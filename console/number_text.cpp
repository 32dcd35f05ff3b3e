#include "console/number_text.h"

#include <bit>
#include <cassert>
#include <cstring>

#include "console/screen.h"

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

}  // namespace

Extended scale_by_power_of_ten(Extended s, int m) {
    assert(m >= -346 && m <= 346);
    const auto& table = powers_of_ten[m < 0 ? 1 : 0];
    unsigned rest = static_cast<unsigned>(m < 0 ? -m : m);
    for (int level = 0; level < power_levels; ++level, rest >>= 3) {
        const unsigned d = rest & 7u;
        if (d != 0) s = multiply(s, table[level][d - 1]);
    }
    return s;
}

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

    // The forms always run at 64-bit precision and round to nearest, which is
    // the setting this conversion needs; there is nothing to switch.

    // log10 of the value from its exponent and its top eight significand
    // bits: k is the decimal exponent or one less.
    Extended s = from_binary64(std::bit_cast<double>(magnitude));
    const std::int64_t e = s.exponent;
    const std::int64_t t = static_cast<std::int64_t>(s.significand >> 56);
    const std::int64_t q = 19728 * e + 77 * (e >> 8) + 154 * t - 323162868;
    int k = static_cast<int>(q >> 16);  // floor

    s = scale_by_power_of_ten(s, -k);
    if (not_below_near_one(s)) {
        s = multiply(s, one_tenth);
        ++k;
    }

    // s now lies in [0.1 - bias, near_one): exponent 16379 to 16382. Its
    // exact fraction takes at most three bits below 2^-64 into the guard.
    const int right = 16382 - s.exponent;
    assert(right >= 0 && right <= 3);
    const int left = guard_bits - right;
    std::uint64_t high = s.significand >> (half_bits - left);
    std::uint64_t low = ((s.significand << left) & half_mask) + (digit_bias << guard_bits);
    high += low >> half_bits;
    low &= half_mask;

    for (int i = 0; i < 16; ++i) {
        low = (low << 3) + (low << 1);
        high = (high << 3) + (high << 1) + (low >> half_bits);
        low &= half_mask;
        r.digits[i] = static_cast<char>('0' + (high >> half_bits));
        high &= half_mask;
    }
    int n = 16;
    while (n > 1 && r.digits[n - 1] == '0') --n;
    r.digits[n] = '\0';
    r.digit_count = n;
    r.decimal_exponent = static_cast<std::int16_t>(k);
    return r;
}

NumberText format_single(Single x) {
    const DecimalDigits dd = to_decimal_digits(widen(x));
    char d[16];
    int n = dd.digit_count;
    std::memcpy(d, dd.digits, 16);
    int e = dd.decimal_exponent - n;
    if (n == 1 && d[0] == '0') e = 0;

    // Half up on the digit string, by the eighth digit alone.
    if (n > 7) {
        e += n - 7;
        const char eighth = d[7];
        n = 7;
        if (eighth >= '5') {
            while (n > 0 && d[n - 1] == '9') {
                --n;
                ++e;
            }
            if (n == 0) {
                d[0] = '1';
                n = 1;
            } else {
                ++d[n - 1];
            }
        }
    }
    while (n > 1 && d[n - 1] == '0') {
        --n;
        ++e;
    }
    const int p = e + n;

    NumberText out;
    char* o = out.chars;
    *o++ = dd.sign;
    if (e < -7 || e > 7 || p > 7) {
        *o++ = d[0];
        if (n > 1) {
            *o++ = '.';
            std::memcpy(o, d + 1, static_cast<std::size_t>(n - 1));
            o += n - 1;
        }
        int exponent = p - 1;
        *o++ = 'E';
        *o++ = exponent < 0 ? '-' : '+';
        if (exponent < 0) exponent = -exponent;
        if (exponent >= 100) *o++ = static_cast<char>('0' + exponent / 100);
        *o++ = static_cast<char>('0' + exponent / 10 % 10);
        *o++ = static_cast<char>('0' + exponent % 10);
    } else if (p <= 0) {
        *o++ = '.';
        std::memset(o, '0', static_cast<std::size_t>(-p));
        o += -p;
        std::memcpy(o, d, static_cast<std::size_t>(n));
        o += n;
    } else if (p < n) {
        std::memcpy(o, d, static_cast<std::size_t>(p));
        o += p;
        *o++ = '.';
        std::memcpy(o, d + p, static_cast<std::size_t>(n - p));
        o += n - p;
    } else {
        std::memcpy(o, d, static_cast<std::size_t>(n));
        o += n;
        std::memset(o, '0', static_cast<std::size_t>(p - n));
        o += p - n;
    }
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
