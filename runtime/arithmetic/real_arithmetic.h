// Real arithmetic: Single stores, Extended intermediates, faults as run-time errors.
//
// Two forms give the same bits: a software Extended (always built) and the
// x87's own 80-bit arithmetic (x86 targets only). The program picks one at
// start; tests and tools may call either form directly through its
// FaultFlags-returning operations.
#pragma once

#include <bit>
#include <cstdint>

namespace archours {

using Single = float;  // IEEE 754 binary32 on every target we build for

// The 80-bit extended format: value = significand * 2^(exponent - 16383 - 63),
// with exponent 0 read as 1 (subnormals, leading bit clear) and 0x7FFF for
// infinities (significand 0x8000000000000000) and not-a-numbers.
struct Extended {
    bool sign = false;
    std::uint16_t exponent = 0;     // biased by 16383, 15 bits
    std::uint64_t significand = 0;  // explicit leading bit
    friend bool operator==(const Extended&, const Extended&) = default;
};

// Faults raised by one operation (bits may combine).
enum FaultFlags : unsigned {
    fault_none = 0,
    fault_invalid = 1,
    fault_divide_by_zero = 2,
    fault_overflow = 4,
};

enum class Ordering { less, equal, greater, unordered };

// The run-time error each fault becomes (invalid and overflow: 6; division: 11).
struct FaultError {
    FaultFlags fault;
    std::uint16_t error;
};
extern const FaultError fault_errors[3];

// The run-time error that faults become: that of the first entry of
// fault_errors they hold, 0 for none.
std::uint16_t error_of_faults(unsigned faults);
// raise_error with that error when there is one; returns only without.
void raise_faults(unsigned faults);

// The program's one long chain, the conversion of arc to time, for a form
// that can run it whole in its own registers: the four stored values and the
// faults of every operation in it together (when any, nothing of the result
// counts and the program runs the chain again one operation at a time).
struct ArcToTimeChain {
    Single hours = 0, minutes = 0, seconds = 0, shown = 0;
    unsigned faults = fault_none;
};

// The interface both forms implement. Every operation clears `faults` first
// and then reports what it raised; results are the format's, never trapped.
struct ArithmeticForm {
    const char* name;
    void (*reset)();  // puts the settings back: 64-bit precision, nearest
    Extended (*add)(Extended a, Extended b, unsigned& faults);
    Extended (*subtract)(Extended a, Extended b, unsigned& faults);
    Extended (*multiply)(Extended a, Extended b, unsigned& faults);
    Extended (*divide)(Extended a, Extended b, unsigned& faults);
    Single (*store_single)(Extended x, unsigned& faults);
    Extended (*round_down)(Extended x, unsigned& faults);
    Ordering (*compare)(Extended a, Extended b, unsigned& faults);
    double (*to_binary64)(Extended x, unsigned& faults);  // nearest, ties to even
    // value x 10^power by the products of the decimal conversion
    // (powers_of_ten in decimal_conversion.h, for |power| <= 346), each
    // rounded as multiply rounds it; when `narrowed` is given, the last also
    // rounded as to_binary64 rounds it. The faults of all these together.
    // The x87 reads its flags once for it all; the software form multiplies
    // normal operands inline.
    Extended (*scale_by_power_of_ten)(Extended value, int power, double* narrowed, unsigned& faults);
    // The arc-to-time chain whole (conversion/arc_to_time.cpp gives its
    // steps); null where the form has no quicker way than its operations.
    ArcToTimeChain (*arc_to_time)(Single degrees, Single minutes, Single seconds);
};

extern const ArithmeticForm software_arithmetic;
#if defined(__i386__) || defined(__x86_64__)
#define ARCHOURS_HAVE_X87 1
extern const ArithmeticForm x87_arithmetic;
#endif

// Exact conversions, identical in both forms.
// An IEEE binary format's bits, exactly: subnormals are normalised, the
// all-ones exponent is infinity or not-a-number with its payload.
template <typename Bits, int fraction_bits, int bias>
constexpr Extended extended_of(Bits bits) {
    constexpr int width = sizeof(Bits) * 8;
    constexpr std::uint64_t top_exponent = (std::uint64_t{1} << (width - 1 - fraction_bits)) - 1;
    Extended x;
    x.sign = (bits >> (width - 1)) != 0;
    const std::uint64_t exponent = (bits >> fraction_bits) & top_exponent;
    const std::uint64_t fraction = bits & ((Bits{1} << fraction_bits) - 1);
    const std::uint64_t leading = std::uint64_t{1} << 63;
    if (exponent == top_exponent) {
        x.exponent = 0x7FFF;
        x.significand = leading | (fraction << (63 - fraction_bits));
    } else if (exponent != 0) {
        x.exponent = static_cast<std::uint16_t>(exponent - bias + 16383);
        x.significand = leading | (fraction << (63 - fraction_bits));
    } else if (fraction != 0) {
        // Subnormal: normalise, Extended has the range for it.
        const int shift = std::countl_zero(fraction);
        x.significand = fraction << shift;
        x.exponent = static_cast<std::uint16_t>(16383 - (bias - 1) - fraction_bits + 63 - shift);
    }
    return x;  // a zero keeps its sign
}
inline Extended load_single(Single s) { return extended_of<std::uint32_t, 23, 127>(std::bit_cast<std::uint32_t>(s)); }
inline Extended from_binary64(double d) {
    return extended_of<std::uint64_t, 52, 1023>(std::bit_cast<std::uint64_t>(d));
}

// The operations the program uses: they run on the chosen form and turn a
// fault into its run-time error through raise_error (they do not return then).
Extended add(Extended a, Extended b);
Extended subtract(Extended a, Extended b);
Extended multiply(Extended a, Extended b);
Extended divide(Extended a, Extended b);
Single store_single(Extended x);
Extended round_down(Extended x);
Ordering compare_reals(Extended a, Extended b);
double to_binary64(Extended x);

// The form in use; start_arithmetic chooses it. Tests may set it directly.
namespace detail {
extern const ArithmeticForm* form_in_use;
}
inline const ArithmeticForm& current_arithmetic() { return *detail::form_in_use; }
void use_arithmetic(const ArithmeticForm& form);

enum class FormChoice {
    unit_if_present,  // the x87 where the target has one
    software,
};
// Puts the chosen form in use, then resets.
void start_arithmetic(FormChoice choice);
// The form's settings put back (64-bit precision, round to nearest, every
// fault masked) and its pending faults dropped: at the start, after a
// run-time error and at the end.
void reset_arithmetic();

}  // namespace archours
