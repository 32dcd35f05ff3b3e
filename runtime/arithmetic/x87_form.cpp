// The x87 form: the hardware's own 80-bit arithmetic through long double.
// Built with -frounding-math so that nothing is folded or moved across the
// flag reads; every operand passes through a volatile so that the operation
// really runs on the unit, whose control word stays at 64-bit precision,
// round to nearest, all faults masked (the flags are read instead).
#include "runtime/arithmetic/real_arithmetic.h"

#include "runtime/arithmetic/decimal_conversion.h"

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

// The unit's status word flags (the operations here touch no SSE state, so
// its own flags are all there is to read).
constexpr std::uint16_t status_invalid = 0x01, status_divide_by_zero = 0x04, status_overflow = 0x08;

constexpr std::uint16_t status_watched = status_invalid | status_divide_by_zero | status_overflow;

// Runs one operation on the unit and maps what it raised. Only the three
// flags above matter (all faults are masked, so the rest change nothing),
// and they are cleared whenever found set, so they are nearly always clean
// already: reading the status costs far less than fnclex, which runs only
// when it must. fnclex and fnstsw directly: the library's fenv calls save
// and load the whole environment. The memory clobbers keep the operation,
// done through volatiles, between them.
template <typename Op>
auto on_unit(unsigned& faults, Op op) {
    std::uint16_t status;
    __asm__ volatile("fnstsw %0" : "=am"(status) : : "memory");
    if (status & status_watched) __asm__ volatile("fnclex" : : : "memory");
    auto result = op();
    __asm__ volatile("fnstsw %0" : "=am"(status) : : "memory");
    if (status & status_watched) __asm__ volatile("fnclex" : : : "memory");
    faults = fault_none;
    if (status & status_invalid) faults |= fault_invalid;
    if (status & status_divide_by_zero) faults |= fault_divide_by_zero;
    if (status & status_overflow) faults |= fault_overflow;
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

// powers_of_ten as the unit holds it, made once: loads of it need no
// conversion.
struct NativePowers {
    long double entries[2][power_levels][power_digits];
    NativePowers() {
        for (int t = 0; t < 2; ++t) {
            for (int l = 0; l < power_levels; ++l) {
                for (int d = 0; d < power_digits; ++d) entries[t][l][d] = to_native(powers_of_ten[t][l][d]);
            }
        }
    }
};
const NativePowers native_powers;

// The products stay on the unit, whose registers hold the Extended format
// exactly, so only the flags differ from one operation at a time: they
// gather over the chain and are read once.
Extended x87_scale_by_power_of_ten(Extended value, int power, double* narrowed, unsigned& faults) {
    return on_unit(faults, [&] {
        volatile long double first = to_native(value);
        long double r = first;
        for_each_power_of_ten(power,
                              [&](int table, int level, int slot) { r *= native_powers.entries[table][level][slot]; });
        volatile long double product = r;
        if (narrowed) {
            volatile double d = static_cast<double>(r);
            *narrowed = d;
        }
        return from_native(product);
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
        // Stored through a volatile so that the comparisons stay before the
        // flags are read.
        volatile Ordering out = l < r    ? Ordering::less
                                : l > r  ? Ordering::greater
                                : l == r ? Ordering::equal
                                         : Ordering::unordered;
        return static_cast<Ordering>(out);
    });
}

// 64-bit precision, round to nearest, every fault masked: the flags are read
// after each operation instead of trapping.
void x87_reset() {
    std::feclearexcept(FE_ALL_EXCEPT);
    const std::uint16_t control = 0x037F;
    __asm__ volatile("fldcw %0" : : "m"(control));
}

// The whole arc-to-time chain with its values in the unit's registers and
// the flags read once at the end. Every result is the one of the steps one
// at a time, so only the flags' reading differs; the round-downs of the
// hours and the minutes serve steps 2 and 4, 3 and 4 alike (the same
// values).

// round_down with the rounding left at nearest: the nearest integral value,
// less one when that is above x. Exact (for |x| >= 2^63 x is integral and
// stays), a zero keeps its sign, and no rounding-control switch: fldcw
// waits for the unit, and in a profile the chain's three switches took half
// its time (--batch 0.41 s a million lines with them, 0.35 s without). On a NaN
// fcomi raises invalid where frndint would not: the chain reports a fault
// then, and the steps one at a time decide.
long double floor_on_unit(long double x) {
    long double r;
    __asm__(
        "fld %%st(0)\n\t"
        "frndint\n\t"  // r, x: the nearest integral value
        "fcomi %%st(1), %%st\n\t"
        "fld1\n\t"
        "fsubr %%st(1), %%st\n\t"  // r - 1, r, x
        "fxch %%st(1)\n\t"
        "fcmovnbe %%st(1), %%st\n\t"  // r - 1 when r is above x
        "fstp %%st(1)\n\t"
        "fstp %%st(1)"
        : "=t"(r)
        : "0"(x)
        : "st(1)", "st(2)", "cc");
    return r;
}

// store_single: fsts rounds to binary32 by the control word and raises the
// overflow; the value goes on from the Single as stored.
long double stored(long double x, Single& out) {
    __asm__("fsts %0" : "=m"(out) : "t"(x));
    return out;
}

// The flags of all that came before `results` was written, cleared when set.
template <typename Results>
unsigned faults_behind(const Results& results) {
    std::uint16_t status;
    __asm__ volatile("fnstsw %0" : "=a"(status) : "m"(results));
    if (status & status_watched) __asm__ volatile("fnclex" : : : "memory");
    unsigned faults = fault_none;
    if (status & status_invalid) faults |= fault_invalid;
    if (status & status_divide_by_zero) faults |= fault_divide_by_zero;
    if (status & status_overflow) faults |= fault_overflow;
    return faults;
}

// The fraction of `whole` carried down: (whole - floor) x 60 + part.
long double carried_down(long double whole, long double floor, long double part, Single& out) {
    return stored((whole - floor) * 60.0L + part, out);
}

// One carry up when `lower` is not less than 60.
void carry_up(long double& lower, Single& lower_out, long double& upper, Single& upper_out) {
    if (!(lower < 60.0L)) {
        lower = stored(lower + -60.0L, lower_out);
        upper = stored(upper + 1.0L, upper_out);
    }
}

ArcToTimeChain x87_arc_to_time(Single arc_degrees, Single arc_minutes, Single arc_seconds) {
    ArcToTimeChain t;
    long double hours = stored(arc_degrees / 15.0L, t.hours);
    long double minutes = stored(arc_minutes / 15.0L, t.minutes);
    long double seconds = stored(arc_seconds / 15.0L, t.seconds);
    const long double whole_hours = floor_on_unit(hours);
    minutes = carried_down(hours, whole_hours, minutes, t.minutes);
    const long double whole_minutes = floor_on_unit(minutes);
    seconds = carried_down(minutes, whole_minutes, seconds, t.seconds);
    hours = stored(whole_hours, t.hours);
    minutes = stored(whole_minutes, t.minutes);
    carry_up(seconds, t.seconds, minutes, t.minutes);
    carry_up(minutes, t.minutes, hours, t.hours);
    stored(floor_on_unit(seconds * 1000.0L) / 1000.0L, t.shown);
    t.faults = faults_behind(t);
    return t;
}

}  // namespace

const ArithmeticForm x87_arithmetic = {
    .name = "x87",
    .reset = x87_reset,
    .add = x87_add,
    .subtract = x87_subtract,
    .multiply = x87_multiply,
    .divide = x87_divide,
    .store_single = x87_store_single,
    .round_down = x87_round_down,
    .compare = x87_compare,
    .to_binary64 = x87_to_binary64,
    .scale_by_power_of_ten = x87_scale_by_power_of_ten,
    .arc_to_time = x87_arc_to_time,
};

}  // namespace archours

#endif
