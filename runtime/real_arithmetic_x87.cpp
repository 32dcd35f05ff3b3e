// The x87 form: the hardware's own 80-bit arithmetic through long double.
// Built with -frounding-math so that nothing is folded or moved across the
// flag reads; every operand passes through a volatile so that the operation
// really runs on the unit, whose control word stays at 64-bit precision,
// round to nearest, all faults masked (the flags are read instead).
#include "runtime/real_arithmetic.h"

#if defined(__i386__) || defined(__x86_64__)

#include <cfenv>
#include <cstring>

namespace archours {
namespace {

static_assert(sizeof(long double) >= 10, "x87 long double expected");

long double to_native(Extended x) {
    unsigned char bytes[sizeof(long double)] = {};
    std::memcpy(bytes, &x.significand, 8);
    const std::uint16_t top = static_cast<std::uint16_t>((x.sign ? 0x8000u : 0u) | (x.exponent & 0x7FFFu));
    std::memcpy(bytes + 8, &top, 2);
    long double v;
    std::memcpy(&v, bytes, sizeof v);
    return v;
}

Extended from_native(long double v) {
    unsigned char bytes[sizeof(long double)];
    std::memcpy(bytes, &v, sizeof v);
    Extended x;
    std::memcpy(&x.significand, bytes, 8);
    std::uint16_t top;
    std::memcpy(&top, bytes + 8, 2);
    x.sign = (top & 0x8000u) != 0;
    x.exponent = static_cast<std::uint16_t>(top & 0x7FFFu);
    return x;
}

constexpr int watched = FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW;

// Runs one operation on the unit with clean flags and maps what it raised.
template <typename Op>
auto on_unit(unsigned& faults, Op op) {
    std::feclearexcept(FE_ALL_EXCEPT);
    auto result = op();
    const int raised = std::fetestexcept(watched);
    faults = fault_none;
    if (raised & FE_INVALID) faults |= fault_invalid;
    if (raised & FE_DIVBYZERO) faults |= fault_divide_by_zero;
    if (raised & FE_OVERFLOW) faults |= fault_overflow;
    std::feclearexcept(FE_ALL_EXCEPT);
    return result;
}

Extended x87_add(Extended a, Extended b, unsigned& faults) {
    return on_unit(faults, [&] {
        volatile long double x = to_native(a), y = to_native(b);
        volatile long double r = x + y;
        return from_native(r);
    });
}

Extended x87_subtract(Extended a, Extended b, unsigned& faults) {
    return on_unit(faults, [&] {
        volatile long double x = to_native(a), y = to_native(b);
        volatile long double r = x - y;
        return from_native(r);
    });
}

Extended x87_multiply(Extended a, Extended b, unsigned& faults) {
    return on_unit(faults, [&] {
        volatile long double x = to_native(a), y = to_native(b);
        volatile long double r = x * y;
        return from_native(r);
    });
}

Extended x87_divide(Extended a, Extended b, unsigned& faults) {
    return on_unit(faults, [&] {
        volatile long double x = to_native(a), y = to_native(b);
        volatile long double r = x / y;
        return from_native(r);
    });
}

Single x87_store_single(Extended x, unsigned& faults) {
    return on_unit(faults, [&] {
        volatile long double v = to_native(x);
        volatile float r = static_cast<float>(v);
        return static_cast<Single>(r);
    });
}

double x87_to_binary64(Extended x, unsigned& faults) {
    return on_unit(faults, [&] {
        volatile long double v = to_native(x);
        volatile double r = static_cast<double>(v);
        return static_cast<double>(r);
    });
}

// Rounds to an integral value with the rounding switched toward minus
// infinity for this one step (frndint under the changed control word).
Extended x87_round_down(Extended x, unsigned& faults) {
    return on_unit(faults, [&] {
        volatile long double v = to_native(x);
        long double r;
        std::uint16_t saved, changed;
        __asm__ volatile("fnstcw %0" : "=m"(saved));
        changed = static_cast<std::uint16_t>((saved & ~0x0C00u) | 0x0400u);
        __asm__ volatile("fldcw %0" : : "m"(changed));
        long double in = v;
        __asm__ volatile("frndint" : "=t"(r) : "0"(in));
        __asm__ volatile("fldcw %0" : : "m"(saved));
        volatile long double out = r;
        return from_native(out);
    });
}

Ordering x87_compare(Extended a, Extended b, unsigned& faults) {
    return on_unit(faults, [&] {
        volatile long double x = to_native(a), y = to_native(b);
        const long double l = x, r = y;
        if (l < r) return Ordering::less;
        if (l > r) return Ordering::greater;
        if (l == r) return Ordering::equal;
        return Ordering::unordered;
    });
}

// 64-bit precision, round to nearest, every fault masked: the flags are read
// after each operation instead of trapping.
void x87_reset() {
    std::feclearexcept(FE_ALL_EXCEPT);
    const std::uint16_t control = 0x037F;
    __asm__ volatile("fldcw %0" : : "m"(control));
}

}  // namespace

const ArithmeticForm x87_arithmetic = {
    "x87",          x87_reset,       x87_add,         x87_subtract,   x87_multiply,
    x87_divide,     x87_store_single, x87_round_down, x87_compare,
    x87_to_binary64,
};

}  // namespace archours

#endif
