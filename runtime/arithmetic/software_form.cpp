// The software form: the x87's 80-bit arithmetic with every fault masked, in
// integers. Each operation is one small routine; every finite result goes
// through round_to_format, and the masked responses (NaN choice, the
// indefinite NaN, unsupported encodings) are those of the hardware, so the
// two forms give the same bits and the same faults.
#include "runtime/arithmetic/software_form.h"

#include <bit>
#include <cstdint>

#include "runtime/arithmetic/decimal_conversion.h"
#include "runtime/arithmetic/real_arithmetic.h"

namespace archours {
namespace {

using soft::double_format;
using soft::extended_format;
using soft::is_normal;
using soft::pack;
using soft::Rounded;
using soft::round_to_format;
using soft::single_format;

constexpr std::uint64_t leading_bit = std::uint64_t{1} << 63;
constexpr std::uint64_t quiet_bit = std::uint64_t{1} << 62;
constexpr std::uint16_t top_exponent = 0x7FFF;
constexpr int bias = extended_format.bias;

constexpr Extended indefinite{true, top_exponent, leading_bit | quiet_bit};

// Encodings the unit refuses as operands: a clear leading bit with a nonzero
// exponent (unnormals, pseudo-infinities, pseudo-NaNs).
constexpr bool is_unsupported(Extended x) { return x.exponent != 0 && !(x.significand & leading_bit); }

constexpr bool is_nan(Extended x) {
    return x.exponent == top_exponent && (x.significand & leading_bit) && (x.significand << 1) != 0;
}

constexpr bool is_signalling(Extended x) { return is_nan(x) && !(x.significand & quiet_bit); }

constexpr bool is_infinity(Extended x) { return x.exponent == top_exponent && x.significand == leading_bit; }

constexpr bool is_zero(Extended x) { return x.exponent == 0 && x.significand == 0; }

constexpr Extended infinity(bool sign) { return {sign, top_exponent, leading_bit}; }

constexpr Extended zero(bool sign) { return {sign, 0, 0}; }

constexpr Extended quieted(Extended x) { return {x.sign, x.exponent, x.significand | quiet_bit}; }

// A finite nonzero value with its leading bit at 63: subnormals are shifted
// up (their exponent goes below 1), pseudo-denormals read with exponent 1.
struct Unpacked {
    int exponent;
    std::uint64_t significand;
};

inline Unpacked unpack(Extended x) {
    if (x.exponent != 0) return {x.exponent, x.significand};
    if (x.significand & leading_bit) return {1, x.significand};
    const int shift = std::countl_zero(x.significand);
    return {1 - shift, x.significand << shift};
}

// The masked response to NaN or unsupported operands of a two-operand
// operation. An unsupported encoding gives the indefinite NaN; of two NaNs
// the quiet one wins over a signalling one, and of two of a kind the larger
// significand, on a tie the positive one. A quiet significand is always the
// larger, so one comparison makes both choices.
Extended nan_result(Extended a, Extended b, unsigned& faults) {
    if (is_unsupported(a) || is_unsupported(b)) {
        faults |= fault_invalid;
        return indefinite;
    }
    if (is_signalling(a) || is_signalling(b)) faults |= fault_invalid;
    if (!is_nan(b)) return quieted(a);
    if (!is_nan(a)) return quieted(b);
    if (a.significand != b.significand) return quieted(a.significand > b.significand ? a : b);
    return quieted({a.sign && b.sign, a.exponent, a.significand});
}

constexpr bool takes_nan_path(Extended a, Extended b) {
    return is_nan(a) || is_nan(b) || is_unsupported(a) || is_unsupported(b);
}

// (high:0) shifted right by `count`, the bits lost beyond 128 jammed into the
// lowest bit.
struct Aligned {
    std::uint64_t high, low;
};

inline Aligned shift_right_jam(std::uint64_t significand, int count) {
    if (count == 0) return {significand, 0};
    if (count < 64) return {significand >> count, significand << (64 - count)};
    if (count == 64) return {0, significand};
    if (count < 128) {
        const int c = count - 64;
        return {0, (significand >> c) | ((significand << (64 - c)) != 0)};
    }
    return {0, 1};
}

// |a| + |b| with the sign given; both finite and nonzero, |a| has the larger
// exponent.
Extended add_magnitudes(bool sign, Unpacked a, Unpacked b, unsigned& faults) {
    const Aligned s = shift_right_jam(b.significand, a.exponent - b.exponent);
    std::uint64_t high = a.significand + s.high;
    std::uint64_t low = s.low;
    int exponent = a.exponent;
    if (high < a.significand) {  // carry out of the top bit
        low = (high << 63) | (low >> 1) | (low & 1);
        high = (high >> 1) | leading_bit;
        ++exponent;
    }
    return pack(sign, exponent, high, low, faults);
}

// |a| - |b| with the sign of |a|, for |a| > |b|, both finite and nonzero.
// With an exponent difference of 2 or more at most one bit of normalising
// follows, so the jammed bit stays far below the rounding point; with less
// the difference is exact.
Extended subtract_magnitudes(bool sign, Unpacked a, Unpacked b, unsigned& faults) {
    const Aligned s = shift_right_jam(b.significand, a.exponent - b.exponent);
    std::uint64_t low = 0 - s.low;
    std::uint64_t high = a.significand - s.high - (s.low != 0);
    int exponent = a.exponent;
    if (high == 0) {
        high = low;
        low = 0;
        exponent -= 64;
    }
    const int shift = std::countl_zero(high);
    if (shift != 0) {
        high = (high << shift) | (low >> (64 - shift));
        low <<= shift;
        exponent -= shift;
    }
    return pack(sign, exponent, high, low, faults);
}

// a + b for finite nonzero a and b (b's sign already as it is to be added).
Extended add_finite(Extended a, Extended b, unsigned& faults) {
    Unpacked ua = unpack(a), ub = unpack(b);
    if (a.sign == b.sign) {
        if (ua.exponent < ub.exponent) return add_magnitudes(a.sign, ub, ua, faults);
        return add_magnitudes(a.sign, ua, ub, faults);
    }
    if (ua.exponent == ub.exponent && ua.significand == ub.significand) return zero(false);
    if (ua.exponent < ub.exponent || (ua.exponent == ub.exponent && ua.significand < ub.significand)) {
        return subtract_magnitudes(b.sign, ub, ua, faults);
    }
    return subtract_magnitudes(a.sign, ua, ub, faults);
}

// a + b where b carries the sign it is added with. `original_b` is b as the
// caller gave it, for the NaN rules (a NaN keeps its sign in a subtraction).
Extended add_signed(Extended a, Extended b, Extended original_b, unsigned& faults) {
    if (is_normal(a) && is_normal(b)) return add_finite(a, b, faults);
    if (takes_nan_path(a, b)) return nan_result(a, original_b, faults);
    if (is_infinity(a)) {
        if (is_infinity(b) && a.sign != b.sign) {
            faults |= fault_invalid;
            return indefinite;
        }
        return a;
    }
    if (is_infinity(b)) return b;
    if (is_zero(a)) {
        if (is_zero(b)) return zero(a.sign && b.sign);
        return pack(b.sign, unpack(b).exponent, unpack(b).significand, 0, faults);
    }
    if (is_zero(b)) return pack(a.sign, unpack(a).exponent, unpack(a).significand, 0, faults);
    return add_finite(a, b, faults);
}

Extended soft_add(Extended a, Extended b, unsigned& faults) {
    faults = fault_none;
    return add_signed(a, b, b, faults);
}

Extended soft_subtract(Extended a, Extended b, unsigned& faults) {
    faults = fault_none;
    Extended negated = b;
    negated.sign = !b.sign;
    return add_signed(a, negated, b, faults);
}

Extended multiply_finite(bool sign, Unpacked a, Unpacked b, unsigned& faults) {
    return soft::multiply_finite(sign, a.exponent, a.significand, b.exponent, b.significand, faults);
}

Extended soft_multiply(Extended a, Extended b, unsigned& faults) {
    faults = fault_none;
    const bool sign = a.sign != b.sign;
    if (is_normal(a) && is_normal(b)) {
        return multiply_finite(sign, {a.exponent, a.significand}, {b.exponent, b.significand}, faults);
    }
    if (takes_nan_path(a, b)) return nan_result(a, b, faults);
    if (is_infinity(a) || is_infinity(b)) {
        if (is_zero(a) || is_zero(b)) {
            faults |= fault_invalid;
            return indefinite;
        }
        return infinity(sign);
    }
    if (is_zero(a) || is_zero(b)) return zero(sign);
    return multiply_finite(sign, unpack(a), unpack(b), faults);
}

Extended divide_finite(bool sign, Unpacked a, Unpacked b, unsigned& faults) {
    std::uint64_t remainder;
    std::uint64_t quotient;
    int exponent = a.exponent - b.exponent + bias;
    if (a.significand < b.significand) {
        quotient = soft::divide_wide(a.significand, 0, b.significand, remainder);
        --exponent;
    } else {
        quotient = soft::divide_wide(a.significand >> 1, a.significand << 63, b.significand, remainder);
    }
    // The remainder tells the bits below the quotient: above, at or below half.
    std::uint64_t extra = 0;
    if (remainder != 0) {
        const std::uint64_t rest = b.significand - remainder;
        extra = remainder > rest ? leading_bit | 1 : remainder == rest ? leading_bit : 1;
    }
    return pack(sign, exponent, quotient, extra, faults);
}

Extended soft_divide(Extended a, Extended b, unsigned& faults) {
    faults = fault_none;
    const bool sign = a.sign != b.sign;
    if (is_normal(a) && is_normal(b)) {
        return divide_finite(sign, {a.exponent, a.significand}, {b.exponent, b.significand}, faults);
    }
    if (takes_nan_path(a, b)) return nan_result(a, b, faults);
    if (is_infinity(a)) {
        if (is_infinity(b)) {
            faults |= fault_invalid;
            return indefinite;
        }
        return infinity(sign);
    }
    if (is_infinity(b)) return zero(sign);
    if (is_zero(b)) {
        if (is_zero(a)) {
            faults |= fault_invalid;
            return indefinite;
        }
        faults |= fault_divide_by_zero;
        return infinity(sign);
    }
    if (is_zero(a)) return zero(sign);
    return divide_finite(sign, unpack(a), unpack(b), faults);
}

// An Extended rounded into a narrower binary format, as the unit stores it:
// a NaN keeps the top of its significand (made quiet), unsupported operands
// store the format's indefinite NaN, overflow gives the infinity.
template <soft::Format F, typename Bits>
Bits narrow(Extended x, unsigned& faults) {
    constexpr int fraction_bits = F.precision - 1;
    constexpr int sign_shift = sizeof(Bits) * 8 - 1;
    const Bits sign = static_cast<Bits>(x.sign) << sign_shift;
    const Bits infinite = static_cast<Bits>(F.infinite_exponent) << fraction_bits;
    const Bits quiet = Bits{1} << (fraction_bits - 1);
    faults = fault_none;
    if (is_unsupported(x)) {
        faults |= fault_invalid;
        return (Bits{1} << sign_shift) | infinite | quiet;
    }
    if (x.exponent == top_exponent) {
        if (x.significand == leading_bit) return sign | infinite;
        if (!(x.significand & quiet_bit)) faults |= fault_invalid;
        const Bits fraction = static_cast<Bits>((x.significand << 1) >> (64 - fraction_bits));
        return sign | infinite | quiet | fraction;
    }
    if (is_zero(x)) return sign;
    const Unpacked u = unpack(x);
    return static_cast<Bits>(soft::narrow_finite<F>(x.sign, u.exponent, u.significand, faults));
}

Single soft_store_single(Extended x, unsigned& faults) {
    return std::bit_cast<Single>(narrow<single_format, std::uint32_t>(x, faults));
}

double soft_to_binary64(Extended x, unsigned& faults) {
    return std::bit_cast<double>(narrow<double_format, std::uint64_t>(x, faults));
}

// The product of two normal operands whose result is normal as well: the
// one rounding without the tiny and the overflowing cases. It is what pack
// does for such a product.
inline Extended normal_product(const Extended& a, const Extended& b) {
    const soft::Wide p = soft::multiply_wide(a.significand, b.significand);
    const unsigned shift = static_cast<unsigned>(1 - (p.high >> 63));
    std::uint64_t high = (p.high << shift) | ((p.low >> 63) & shift);
    const std::uint64_t low = p.low << shift;
    int exponent = a.exponent + b.exponent - bias + 1 - static_cast<int>(shift);
    high += soft::nearest_even_increment(high, low);
    if (high == 0) {  // rounded up to the next power of two
        high = leading_bit;
        ++exponent;
    }
    return {a.sign != b.sign, static_cast<std::uint16_t>(exponent), high};
}

// Whether the product of normal a and b is normal: its exponent, one more
// at the most after the rounding, lies in 1 to 0x7FFE.
constexpr bool product_stays_normal(const Extended& a, const Extended& b) {
    const int sum = a.exponent + b.exponent;
    return sum >= bias + 1 && sum <= bias + top_exponent - 3;
}

// The products by the powers_of_ten entries one after another, then the
// narrowing; their faults together. The entries are normal, and so are the
// value and its products nearly always: the multiply then runs inline in its
// short form.
Extended soft_scale_by_power_of_ten(Extended value, int power, double* narrowed, unsigned& faults) {
    unsigned raised = fault_none;
    for_each_power_of_ten(power, [&](int table, int level, int slot) {
        const Extended& entry = powers_of_ten[table][level][slot];
        if (is_normal(value) && product_stays_normal(value, entry)) {
            value = normal_product(value, entry);
        } else {
            value = soft_multiply(value, entry, faults);
            raised |= faults;
        }
    });
    faults = raised;
    if (narrowed) {
        *narrowed = soft_to_binary64(value, raised);
        faults |= raised;
    }
    return value;
}

// Toward minus infinity to an integral value; from 2^63 up every value is
// integral already.
Extended soft_round_down(Extended x, unsigned& faults) {
    faults = fault_none;
    if (is_unsupported(x)) {
        faults |= fault_invalid;
        return indefinite;
    }
    if (x.exponent == top_exponent) {
        if (is_signalling(x)) faults |= fault_invalid;
        return is_nan(x) ? quieted(x) : x;
    }
    if (is_zero(x)) return x;
    const int exponent = x.exponent == 0 ? 1 : x.exponent;  // the value's scale
    if (exponent >= bias + 63) return x;
    if (exponent < bias) return x.sign ? Extended{true, bias, leading_bit} : zero(false);
    const int fraction_bits = bias + 63 - exponent;  // 1 to 63
    const std::uint64_t fraction_mask = (std::uint64_t{1} << fraction_bits) - 1;
    std::uint64_t integral = x.significand & ~fraction_mask;
    int result_exponent = exponent;
    if (x.sign && (x.significand & fraction_mask)) {
        integral += fraction_mask + 1;
        if (integral == 0) {  // carried out: the next power of two
            integral = leading_bit;
            ++result_exponent;
        }
    }
    return {x.sign, static_cast<std::uint16_t>(result_exponent), integral};
}

// Ordered comparison as the unit makes it: any NaN or unsupported operand is
// unordered and invalid; zeros are equal whatever their signs.
Ordering soft_compare(Extended a, Extended b, unsigned& faults) {
    faults = fault_none;
    if (takes_nan_path(a, b)) {
        faults |= fault_invalid;
        return Ordering::unordered;
    }
    const bool a_zero = is_zero(a), b_zero = is_zero(b);
    if (a_zero && b_zero) return Ordering::equal;
    if (a_zero) return b.sign ? Ordering::greater : Ordering::less;
    if (b_zero) return a.sign ? Ordering::less : Ordering::greater;
    if (a.sign != b.sign) return a.sign ? Ordering::less : Ordering::greater;
    // Same sign: order the magnitudes, pseudo-denormals read as exponent 1.
    const Unpacked ua = is_infinity(a) ? Unpacked{top_exponent, leading_bit} : unpack(a);
    const Unpacked ub = is_infinity(b) ? Unpacked{top_exponent, leading_bit} : unpack(b);
    int order = 0;
    if (ua.exponent != ub.exponent) {
        order = ua.exponent < ub.exponent ? -1 : 1;
    } else if (ua.significand != ub.significand) {
        order = ua.significand < ub.significand ? -1 : 1;
    }
    if (order == 0) return Ordering::equal;
    if (a.sign) order = -order;
    return order < 0 ? Ordering::less : Ordering::greater;
}

void soft_reset() {}

}  // namespace

const ArithmeticForm software_arithmetic = {
    .name = "software",
    .reset = soft_reset,
    .add = soft_add,
    .subtract = soft_subtract,
    .multiply = soft_multiply,
    .divide = soft_divide,
    .store_single = soft_store_single,
    .round_down = soft_round_down,
    .compare = soft_compare,
    .to_binary64 = soft_to_binary64,
    .scale_by_power_of_ten = soft_scale_by_power_of_ten,
    .arc_to_time = nullptr,  // the steps one operation at a time are as quick here
};

}  // namespace archours
