// Pieces of the software Extended that tests check on their own: the wide
// integer steps (with and without the compiler's 128-bit type) and the one
// rounding routine every result goes through.
#pragma once

#include <bit>
#include <cstdint>

#include "runtime/arithmetic/real_arithmetic.h"

namespace archours::soft {

struct Wide {
    std::uint64_t high;
    std::uint64_t low;
};

// 64 x 64 -> 128 from 32-bit halves: the path for compilers without a
// 128-bit integer type.
constexpr Wide multiply_wide_portable(std::uint64_t a, std::uint64_t b) {
    const std::uint64_t a0 = a & 0xFFFFFFFFu, a1 = a >> 32;
    const std::uint64_t b0 = b & 0xFFFFFFFFu, b1 = b >> 32;
    const std::uint64_t p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
    // Middle column: cannot overflow, each term is below 2^64 - 2^33 + 1.
    const std::uint64_t middle = (p00 >> 32) + (p01 & 0xFFFFFFFFu) + (p10 & 0xFFFFFFFFu);
    return {p11 + (p01 >> 32) + (p10 >> 32) + (middle >> 32), (middle << 32) | (p00 & 0xFFFFFFFFu)};
}

constexpr Wide multiply_wide(std::uint64_t a, std::uint64_t b) {
#ifdef __SIZEOF_INT128__
    const unsigned __int128 p = static_cast<unsigned __int128>(a) * b;
    return {static_cast<std::uint64_t>(p >> 64), static_cast<std::uint64_t>(p)};
#else
    return multiply_wide_portable(a, b);
#endif
}

// (high:low) / divisor for a divisor with its top bit set and high < divisor,
// so that the quotient fits 64 bits. Two steps of 32-bit digits, each
// estimated from the divisor's top half and corrected at most twice.
constexpr std::uint64_t divide_wide(std::uint64_t high, std::uint64_t low, std::uint64_t divisor,
                                    std::uint64_t& remainder) {
    constexpr std::uint64_t base = std::uint64_t{1} << 32;
    const std::uint64_t d1 = divisor >> 32, d0 = divisor & 0xFFFFFFFFu;
    const std::uint64_t n1 = low >> 32, n0 = low & 0xFFFFFFFFu;

    std::uint64_t q1 = high / d1;
    std::uint64_t rest = high - q1 * d1;
    while (q1 >= base || q1 * d0 > ((rest << 32) | n1)) {
        --q1;
        rest += d1;
        if (rest >= base) break;
    }
    const std::uint64_t mid = (high << 32) + n1 - q1 * divisor;  // below divisor

    std::uint64_t q0 = mid / d1;
    rest = mid - q0 * d1;
    while (q0 >= base || q0 * d0 > ((rest << 32) | n0)) {
        --q0;
        rest += d1;
        if (rest >= base) break;
    }
    remainder = (mid << 32) + n0 - q0 * divisor;
    return (q1 << 32) | q0;
}

// A binary format as the rounding sees it: the significant bits kept (the
// leading one included) and the biased exponent of infinity.
struct Format {
    int precision;
    int bias;
    int infinite_exponent;
};
inline constexpr Format extended_format{64, 16383, 0x7FFF};
inline constexpr Format double_format{53, 1023, 0x7FF};
inline constexpr Format single_format{24, 127, 0xFF};

// A rounded magnitude: the kept bits (leading one at precision - 1 when
// normal, clear when subnormal) and the biased exponent, 0 for subnormals
// and zero. On overflow the caller makes the infinity.
struct Rounded {
    std::uint64_t significand;
    int exponent;
    bool overflow;
};

// Rounding to nearest, ties to even, of `kept` with the bits below it
// left-aligned in `below` (its top bit is the half): 1 when kept goes up one
// unit, else 0. Without branches: the direction is a coin toss on random
// data.
constexpr std::uint64_t nearest_even_increment(std::uint64_t kept, std::uint64_t below) {
    constexpr std::uint64_t half = std::uint64_t{1} << 63;
    return static_cast<std::uint64_t>((below > half) | ((below == half) & ((kept & 1) != 0)));
}

// The one rounding: the magnitude (significand + extra / 2^64) * 2^(exponent
// - bias - 63), significand's top bit set, rounded to nearest, ties to even,
// onto the format's grid, denormalised first when it is tiny (so a subnormal
// is rounded once). `extra` holds the bits below the significand; only its
// top bit and whether the rest is zero matter.
template <Format F>
constexpr Rounded round_to_format(int exponent, std::uint64_t significand, std::uint64_t extra) {
    int shift = 64 - F.precision;
    bool tiny = false;
    if (exponent < 1) {
        // The grid of the smallest exponent: shift the difference further.
        tiny = true;
        shift += 1 - exponent;
        exponent = 0;
    }
    std::uint64_t kept, round;
    if (shift == 0) {
        kept = significand;
        round = extra;
    } else if (shift < 64) {
        kept = significand >> shift;
        round = (significand << (64 - shift)) | (extra != 0);
    } else if (shift == 64) {
        kept = 0;
        round = significand | (extra != 0);
    } else {
        kept = 0;
        round = 1;  // below half a unit but not zero
    }
    kept += nearest_even_increment(kept, round);
    if (tiny) {
        // Rounded up to the smallest normal: the leading bit appeared.
        if (kept >> (F.precision - 1)) exponent = 1;
    } else if (F.precision == 64 ? kept == 0 : (kept >> (F.precision % 64)) != 0) {
        // Rounded up past the top: a normal significand has its leading bit
        // set, so the 64 bits of Extended can only be 0 by wrapping round,
        // and a narrower format gains a bit above its precision. The % 64
        // keeps the shift below 64 also in the arm that Extended never takes.
        kept = std::uint64_t{1} << (F.precision - 1);
        ++exponent;
    }
    return {kept, exponent, exponent >= F.infinite_exponent};
}

// Rounds to Extended; on overflow the infinity and its fault.
constexpr Extended pack(bool sign, int exponent, std::uint64_t significand, std::uint64_t extra, unsigned& faults) {
    const Rounded r = round_to_format<extended_format>(exponent, significand, extra);
    if (r.overflow) {
        faults |= fault_overflow;
        return {sign, 0x7FFF, std::uint64_t{1} << 63};
    }
    return {sign, static_cast<std::uint16_t>(r.exponent), r.significand};
}

// An ordinary normal number: the one case of the fast paths. An exponent of
// 0 wraps round to 0xFFFF, so one unsigned comparison takes 1 to 0x7FFE.
constexpr bool is_normal(Extended x) {
    return static_cast<std::uint16_t>(x.exponent - 1) < 0x7FFF - 1 && (x.significand >> 63) != 0;
}

// The product of two finite nonzero magnitudes, leading bits at 63 (the
// exponents may lie below 1 for subnormals). Open here so that hot paths on
// the software form can run the form's own multiply inline.
constexpr Extended multiply_finite(bool sign, int a_exponent, std::uint64_t a_significand, int b_exponent,
                                   std::uint64_t b_significand, unsigned& faults) {
    const Wide p = multiply_wide(a_significand, b_significand);
    // The product of two significands has its top bit at 127 or 126; the
    // one-bit shift is arithmetic, not a branch (it is either way at random).
    const unsigned shift = static_cast<unsigned>(1 - (p.high >> 63));
    const std::uint64_t high = (p.high << shift) | ((p.low >> 63) & shift);
    return pack(sign, a_exponent + b_exponent - extended_format.bias + 1 - static_cast<int>(shift), high,
                p.low << shift, faults);
}

// A finite nonzero magnitude (leading bit at 63) stored in a narrower
// format, as bits: the infinity and its fault on overflow.
template <Format F>
constexpr std::uint64_t narrow_finite(bool sign, int exponent, std::uint64_t significand, unsigned& faults) {
    constexpr int fraction_bits = F.precision - 1;
    constexpr int sign_shift = fraction_bits + std::bit_width(unsigned{F.infinite_exponent});
    const std::uint64_t sign_bit = std::uint64_t{sign} << sign_shift;
    const std::uint64_t infinite = std::uint64_t{static_cast<unsigned>(F.infinite_exponent)} << fraction_bits;
    const Rounded r = round_to_format<F>(exponent - extended_format.bias + F.bias, significand, 0);
    if (r.overflow) {
        faults |= fault_overflow;
        return sign_bit | infinite;
    }
    const std::uint64_t fraction = r.significand & ((std::uint64_t{1} << fraction_bits) - 1);
    return sign_bit | (static_cast<std::uint64_t>(r.exponent) << fraction_bits) | fraction;
}

}  // namespace archours::soft
