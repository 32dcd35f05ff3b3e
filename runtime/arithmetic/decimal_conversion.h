// The arithmetic of decimal numbers: the tabled powers of ten, scaling by
// them on the current arithmetic form, a binary value brought below one for
// its digits, and a typed decimal turned into binary64. The console reads
// the digits and the grammar; the products are made here.
#pragma once

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <iterator>

#include "runtime/arithmetic/real_arithmetic.h"

namespace archours {

// powers_of_ten[0] holds 10^(d*8^L), powers_of_ten[1] holds 10^-(d*8^L), at
// [L][d-1], each the Extended nearest the exact power. Level 2 has d = 1..5
// only; its last two slots are zero and never read.
inline constexpr int power_levels = 3;
inline constexpr int power_digits = 7;
inline constexpr int level_two_digits = 5;
extern const Extended powers_of_ten[2][power_levels][power_digits];

// Calls each(table, level, slot) for the entries powers_of_ten[table][level]
// [slot] whose product is 10^power, level 0 first.
template <typename Each>
inline void for_each_power_of_ten(int power, Each each) {
    const int table = power < 0 ? 1 : 0;
    unsigned rest = static_cast<unsigned>(power < 0 ? -power : power);
    for (int level = 0; level < power_levels; ++level, rest >>= 3) {
        if (const unsigned d = rest & 7u; d != 0) each(table, level, static_cast<int>(d - 1));
    }
}

// value x 10^power through the octal digits of |power|, level 0 first, each
// product on the current form (rounded to Extended). Needs |power| <= 346;
// faults of the products are run-time errors as for any multiply.
Extended scale_by_power_of_ten(Extended value, int power);

// A finite non-zero magnitude as s x 10^k with s below 1 - 922 x 2^-64 and
// at least 0.1 less 922 x 2^-64: k estimated from the binary exponent, s
// scaled by 10^-k, and once by one tenth more when it came out too large.
struct UnitScaled {
    Extended s;
    int k;
};
inline UnitScaled scale_into_unit(Extended magnitude);

// The k that scale_into_unit starts from: log10 of the value from its
// exponent and its top eight significand bits, the decimal exponent or one
// less.
constexpr int estimated_decimal_exponent(const Extended& s) {
    const std::int64_t e = s.exponent;
    const std::int64_t t = static_cast<std::int64_t>(s.significand >> 56);
    const std::int64_t q = 19728 * e + 77 * (e >> 8) + 154 * t - 323162868;
    return static_cast<int>(q >> 16);  // floor
}

// single_unit_powers[k - lowest_single_k] holds 10^-k, the Extended nearest
// the exact power, for every k that scale_into_unit takes for a Single's
// magnitude: the estimate, from -44 at the smallest subnormal to 39 at the
// largest Single, and one more. The number text's one product.
inline constexpr int lowest_single_k = -44, highest_single_k = 40;
extern const Extended single_unit_powers[highest_single_k - lowest_single_k + 1];

// A typed decimal, digits x 10^exponent with a sign, as binary64: its first
// 18 significant digits scaled by the powers_of_ten products in extended precision
// and rounded to binary64 (the sign set afterwards, so a negative value too
// small gives -0), or settled by one binary64 operation where that gives
// the same bits. No digits at all, or only zeros, give +0. Never raises.
struct Binary64 {
    double value = 0;
    bool too_large = false;       // the product reached the largest binary64
    bool inside_single = false;   // settled directly: between 1e-22 and 2^53 x 1e22
};

namespace decimal_detail {

// The powers of ten that binary64 holds exactly.
inline constexpr double exact_powers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                          1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                          1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
inline constexpr int exact_power_limit = 22;

// Half the distance from d (positive, normal) to its neighbour above or below.
inline double half_gap(double d, bool above) {
    const auto bits = std::bit_cast<std::uint64_t>(d);
    const std::uint64_t exponent = bits >> 52;
    const double ulp = std::bit_cast<double>((exponent - 52) << 52);
    const bool power_of_two = (bits & 0xFFFFFFFFFFFFFull) == 0;
    return !above && power_of_two ? ulp / 4 : ulp / 2;
}

// 1 - 922 * 2^-64: at or above it, s plus the digits' bias would reach 1.
inline constexpr Extended near_one{false, 16382, 0xFFFFFFFFFFFFFC66};

// Positive finite values: the order of (exponent, significand) is theirs.
constexpr bool not_below(const Extended& a, const Extended& b) {
    if (a.exponent != b.exponent) return a.exponent > b.exponent;
    return a.significand >= b.significand;
}

}  // namespace decimal_detail

// M x 10^k for 10^17 <= M < 10^18 and -346 <= k <= 314 by the products in
// extended, then rounded to binary64; false when the product reaches the
// largest binary64.
bool binary64_by_chain(std::uint64_t m, int k, double& magnitude);

// The same for any digits x 10^e: the first 18 significant ones, padded to
// M, and k clamped.
bool binary64_of_digits(std::uint64_t digits, std::int64_t e, double& magnitude);

// The binary64 of n x 10^e without the extended chain, where that gives the
// same bits. With n and 10^e exact in binary64, one correctly rounded
// operation gives d, the binary64 nearest the value v, and one fused
// multiply-add gives the rounding error exactly. The chain carries v with a
// relative error below 6.01 x 2^-64 (three table entries and three
// products) before its own rounding to binary64, so it gives d as well
// unless v lies that close to the midpoint between d and a neighbour; this
// keeps 8 x 2^-64 away from the midpoint on v's side.
[[gnu::always_inline]] inline bool binary64_directly(std::uint64_t n, int e, double& magnitude) {
    if (n > (std::uint64_t{1} << 53) || e < -decimal_detail::exact_power_limit ||
        e > decimal_detail::exact_power_limit) {
        return false;
    }
    const double x = static_cast<double>(n);
    if (e == 0) {
        magnitude = x;  // exact
        return true;
    }
    constexpr double tolerance = 0x1p-61;
    if (e > 0) {
        const double p = decimal_detail::exact_powers[e];
        const double d = x * p;
        const double error = std::fma(x, p, -d);  // v - d
        if (std::fabs(std::fabs(error) - decimal_detail::half_gap(d, error > 0)) <= tolerance * d) return false;
        magnitude = d;
        return true;
    }
    const double p = decimal_detail::exact_powers[-e];
    const double d = x / p;
    const double error = std::fma(d, p, -x);  // (d - v) x p
    if (std::fabs(std::fabs(error) - decimal_detail::half_gap(d, error < 0) * p) <= tolerance * x) return false;
    magnitude = d;
    return true;
}

// Open here, as are the two below: they run on the hot paths of the grammar
// and of the number text.
// The value where one binary64 operation settles it (then it lies between
// 1e-22 and 2^53 x 1e22) or where there are no digits (+0); false otherwise.
[[gnu::always_inline]] inline bool decimal_directly(bool negative, std::uint64_t digits, std::int64_t e,
                                                    double& value) {
    using decimal_detail::exact_power_limit;
    if (digits == 0) {
        value = 0;  // +0 whatever the sign and the exponent
        return true;
    }
    // Digits can take over a large exponent while they stay exact.
    for (; e > exact_power_limit && digits <= (std::uint64_t{1} << 53) / 10; --e) digits *= 10;
    double magnitude;
    if (e < -exact_power_limit || e > exact_power_limit ||
        !binary64_directly(digits, static_cast<int>(e), magnitude)) {
        return false;
    }
    value = negative ? -magnitude : magnitude;
    return true;
}

// The value by the chain alone.
inline Binary64 decimal_by_chain(bool negative, std::uint64_t digits, std::int64_t e) {
    Binary64 r;
    double magnitude = 0;
    r.too_large = !binary64_of_digits(digits, e, magnitude);
    if (!r.too_large) r.value = negative ? -magnitude : magnitude;
    return r;
}

inline Binary64 decimal_to_binary64(bool negative, std::uint64_t digits, std::int64_t e) {
    Binary64 r;
    if (decimal_directly(negative, digits, e, r.value)) {
        r.inside_single = digits != 0;
        return r;
    }
    return decimal_by_chain(negative, digits, e);
}

namespace decimal_detail {

// The binary64 nearest 10^e for e = -65 to 38: below that range the
// smallest 18 digits stay under half the smallest subnormal Single, above
// it the least of them overflows a Single.
inline constexpr int lowest_single_power = -65, highest_single_power = 38;
inline constexpr double nearest_powers[] = {
    1e-65, 1e-64, 1e-63, 1e-62, 1e-61, 1e-60, 1e-59, 1e-58, 1e-57, 1e-56, 1e-55, 1e-54, 1e-53, 1e-52, 1e-51,
    1e-50, 1e-49, 1e-48, 1e-47, 1e-46, 1e-45, 1e-44, 1e-43, 1e-42, 1e-41, 1e-40, 1e-39, 1e-38, 1e-37, 1e-36,
    1e-35, 1e-34, 1e-33, 1e-32, 1e-31, 1e-30, 1e-29, 1e-28, 1e-27, 1e-26, 1e-25, 1e-24, 1e-23, 1e-22, 1e-21,
    1e-20, 1e-19, 1e-18, 1e-17, 1e-16, 1e-15, 1e-14, 1e-13, 1e-12, 1e-11, 1e-10, 1e-9, 1e-8, 1e-7, 1e-6, 1e-5,
    1e-4, 1e-3, 1e-2, 1e-1, 1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14,
    1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22, 1e23, 1e24, 1e25, 1e26, 1e27, 1e28, 1e29, 1e30, 1e31, 1e32,
    1e33, 1e34, 1e35, 1e36, 1e37, 1e38};
static_assert(std::size(nearest_powers) == highest_single_power - lowest_single_power + 1);

inline constexpr std::uint64_t kept_digits_limit = 1000000000000000000ull;  // 10^18
inline constexpr std::uint64_t smallest_normal_single = 0x3810000000000000ull;  // 2^-126 as binary64 bits

}  // namespace decimal_detail

// How single_directly ends: with the Single, with the overflow of the
// store (run-time error 6 either way, from binary64 or from the Single), or
// open, for the chain to settle.
enum class SingleRoute : unsigned char { value, overflow, open };

// The Single that the chain, its rounding to binary64 and the store to
// Single give digits x 10^e (digits below 10^19), found with one binary64
// product where that gives the same bits. The product a of the digits and
// the binary64 nearest 10^e is within three roundings, 3.001 x 2^-53, of
// the value v; the chain within 6.01 x 2^-64 of v, and its rounding to
// binary64 lands on a point where the rounding to Single turns only from
// 2^-53 of it. So when a lies more than 4.01 x 2^-53 of itself (about four
// of its units) from every such point, the three roundings give the Single
// nearest v, which is the Single nearest a. Nearer ones are left open.
[[gnu::always_inline]] inline SingleRoute single_directly(bool negative, std::uint64_t digits, int e,
                                                          Single& out) {
    using namespace decimal_detail;
    if (digits == 0) {
        out = 0;  // +0 whatever the sign and the exponent
        return SingleRoute::value;
    }
    if (digits >= kept_digits_limit) {  // only 18 significant digits count
        digits /= 10;
        ++e;
    }
    if (e > highest_single_power) return SingleRoute::overflow;  // at least 10^39
    Single magnitude = 0;  // below 10^-47 for e under the table
    if (e >= lowest_single_power) {
        const double a = static_cast<double>(static_cast<std::int64_t>(digits)) * nearest_powers[e - lowest_single_power];
        const auto bits = std::bit_cast<std::uint64_t>(a);
        if (bits >= smallest_normal_single) {
            // The 29 bits the Single drops; its midpoints have exactly the top one set.
            constexpr std::uint64_t midpoint = std::uint64_t{1} << 28, margin = 16;
            if ((bits & (2 * midpoint - 1)) - (midpoint - margin) <= 2 * margin) return SingleRoute::open;
            magnitude = static_cast<Single>(a);
            if (magnitude > FLT_MAX) return SingleRoute::overflow;
        } else {
            // Subnormal or zero: a count of 2^-149, the scaling by 2^149 exact.
            const double scaled = a * 0x1p149;
            const auto units = static_cast<std::uint32_t>(scaled);
            const double rest = scaled - units;
            if (std::fabs(rest - 0.5) <= 0x1p-50 * scaled) return SingleRoute::open;
            magnitude = std::bit_cast<Single>(units + (rest > 0.5 ? 1u : 0u));
        }
    }
    out = negative ? -magnitude : magnitude;
    return SingleRoute::value;
}

inline UnitScaled scale_into_unit(Extended s) {
    int k = estimated_decimal_exponent(s);
    unsigned faults;
    s = current_arithmetic().scale_by_power_of_ten(s, -k, nullptr, faults);
    if (decimal_detail::not_below(s, decimal_detail::near_one)) {
        unsigned more;
        s = current_arithmetic().scale_by_power_of_ten(s, -1, nullptr, more);  // one tenth
        faults |= more;
        ++k;
    }
    // A finite magnitude cannot fault here; were it to, as any multiply.
    if (faults != fault_none) raise_faults(faults);
    return {s, k};
}

}  // namespace archours
