// Real arithmetic: Single stores, Extended intermediates, faults as run-time errors.
//
// Two forms give the same bits: a software Extended (always built) and the
// x87's own 80-bit arithmetic (x86 targets only). The program picks one at
// start; tests and tools may call either form directly through its
// FaultFlags-returning operations.
#pragma once

#include <cstdint>

namespace archours {

using Single = float;  // IEEE 754 binary32 on every target we build for

// The 80-bit extended format: value = significand * 2^(exponent - 16383 - 63),
// with exponent 0 read as 1 (subnormals, leading bit clear) and 0x7FFF for
// infinities (significand 0x8000000000000000) and not-a-numbers.
struct Extended {
    bool sign = false;
    std::uint16_t exponent = 0;      // biased by 16383, 15 bits
    std::uint64_t significand = 0;   // explicit leading bit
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
    // s times each factor in turn, every product rounded as multiply rounds
    // it, then the last one also as to_binary64 gives it in `narrowed`; the
    // faults of all these together. The x87 reads its flags once for it all.
    Extended (*multiply_chain)(Extended s, const Extended* factors, int count, double& narrowed, unsigned& faults);
};

extern const ArithmeticForm software_arithmetic;
#if defined(__i386__) || defined(__x86_64__)
#define ARCHOURS_HAVE_X87 1
extern const ArithmeticForm x87_arithmetic;
#endif

// Exact conversions, identical in both forms.
Extended load_single(Single s);
Extended from_binary64(double d);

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
const ArithmeticForm& current_arithmetic();
void use_arithmetic(const ArithmeticForm& form);

enum class FormChoice {
    unit_if_present,  // the x87 where the target has one
    software,
};
// Puts the chosen form in use, then resets.
void start_arithmetic(FormChoice choice);
void reset_arithmetic();
void stop_arithmetic();

}  // namespace archours
