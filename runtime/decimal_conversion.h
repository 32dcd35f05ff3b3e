// The arithmetic of decimal numbers: the tabled powers of ten, scaling by
// them on the current arithmetic form, a binary value brought below one for
// its digits, and a typed decimal turned into binary64. The console reads
// the digits and the grammar; the products are made here.
#pragma once

#include <cstdint>

#include "runtime/real_arithmetic.h"

namespace archours {

// powers_of_ten[0] holds 10^(d*8^L), powers_of_ten[1] holds 10^-(d*8^L), at
// [L][d-1], each the Extended nearest the exact power. Level 2 has d = 1..5
// only; its last two slots are zero and never read.
inline constexpr int power_levels = 3;
inline constexpr int power_digits = 7;
inline constexpr int level_two_digits = 5;
extern const Extended powers_of_ten[2][power_levels][power_digits];

// Calls each(table, level, slot) for the entries powers_of_ten[table][level]
// [slot] whose products make s x 10^m, level 0 first.
template <typename Each>
inline void for_each_power_of_ten(int m, Each each) {
    const int table = m < 0 ? 1 : 0;
    unsigned rest = static_cast<unsigned>(m < 0 ? -m : m);
    for (int level = 0; level < power_levels; ++level, rest >>= 3) {
        if (const unsigned d = rest & 7u; d != 0) each(table, level, static_cast<int>(d - 1));
    }
}

// s x 10^m through the octal digits of |m|, level 0 first, each product on
// the current form (rounded to Extended). Needs |m| <= 346; faults of the
// products are run-time errors as for any multiply.
Extended scale_by_power_of_ten(Extended s, int m);

// A finite non-zero magnitude as s x 10^k with s below 1 - 922 x 2^-64 and
// at least 0.1 less 922 x 2^-64: k estimated from the binary exponent, s
// scaled by 10^-k, and once by one tenth more when it came out too large.
struct UnitScaled {
    Extended s;
    int k;
};
inline UnitScaled scale_into_unit(Extended magnitude);

// A typed decimal, digits x 10^exponent with a sign, as binary64: its first
// 18 significant digits scaled by the table products in extended precision
// and rounded to binary64 (the sign set afterwards, so a negative value too
// small gives -0), or settled by one binary64 operation where that gives
// the same bits. No digits at all, or only zeros, give +0. Never raises.
struct Binary64 {
    double value = 0;
    bool too_large = false;       // the product reached the largest binary64
    bool inside_single = false;   // settled directly: between 1e-22 and 2^53 x 1e22
};
Binary64 decimal_to_binary64(bool negative, std::uint64_t digits, std::int64_t exponent);

// The two ways, open to their tests. by_chain: M x 10^k for 10^17 <= M <
// 10^18 and -346 <= k <= 314, false when the product reaches the largest
// binary64. directly: n x 10^e in one operation, false when it cannot tell
// that this gives the chain's bits.
bool binary64_by_chain(std::uint64_t m, int k, double& magnitude);
bool binary64_directly(std::uint64_t n, int e, double& magnitude);

namespace decimal_detail {

// 1 - 922 * 2^-64: at or above it, s plus the digits' bias would reach 1.
inline constexpr Extended near_one{false, 16382, 0xFFFFFFFFFFFFFC66};

// Positive finite values: the order of (exponent, significand) is theirs.
constexpr bool not_below(const Extended& a, const Extended& b) {
    if (a.exponent != b.exponent) return a.exponent > b.exponent;
    return a.significand >= b.significand;
}

}  // namespace decimal_detail

// Open here: it runs on the hot path of the number text.
inline UnitScaled scale_into_unit(Extended s) {
    // log10 of the value from its exponent and its top eight significand
    // bits: k is the decimal exponent or one less.
    const std::int64_t e = s.exponent;
    const std::int64_t t = static_cast<std::int64_t>(s.significand >> 56);
    const std::int64_t q = 19728 * e + 77 * (e >> 8) + 154 * t - 323162868;
    int k = static_cast<int>(q >> 16);  // floor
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
