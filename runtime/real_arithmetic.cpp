// The arithmetic the program uses: the chosen form, with every fault turned
// into its run-time error.
#include "runtime/real_arithmetic.h"

#include <bit>
#include <string>
#include <string_view>

#include "runtime/frame.h"
#include "runtime/platform.h"

namespace archours {

const FaultError fault_errors[3] = {
    {fault_invalid, error_overflow},
    {fault_divide_by_zero, error_division_by_zero},
    {fault_overflow, error_overflow},
};

namespace {

const ArithmeticForm* form = &software_arithmetic;

// Faults reach the program as run-time errors, in the table's order.
void check(unsigned faults) {
    if (faults == fault_none) return;
    for (const FaultError& f : fault_errors) {
        if (faults & f.fault) raise_error(f.error);
    }
}

}  // namespace

Extended load_single(Single s) {
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(s);
    Extended x;
    x.sign = (bits >> 31) != 0;
    const std::uint32_t exponent = (bits >> 23) & 0xFFu;
    std::uint64_t fraction = bits & 0x7FFFFFu;
    if (exponent == 0xFF) {
        x.exponent = 0x7FFF;
        x.significand = (std::uint64_t{1} << 63) | (fraction << 40);
        return x;
    }
    if (exponent == 0) {
        if (fraction == 0) return x;  // a zero keeps its sign
        // Subnormal: normalise, Extended has the range for it.
        int shift = std::countl_zero(fraction) ;  // fraction < 2^23
        x.significand = fraction << shift;
        x.exponent = static_cast<std::uint16_t>(16383 - 126 - 23 + 63 - shift);
        return x;
    }
    x.exponent = static_cast<std::uint16_t>(exponent - 127 + 16383);
    x.significand = (std::uint64_t{1} << 63) | (fraction << 40);
    return x;
}

Extended from_binary64(double d) {
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(d);
    Extended x;
    x.sign = (bits >> 63) != 0;
    const std::uint32_t exponent = static_cast<std::uint32_t>((bits >> 52) & 0x7FFu);
    std::uint64_t fraction = bits & 0xFFFFFFFFFFFFFull;
    if (exponent == 0x7FF) {
        x.exponent = 0x7FFF;
        x.significand = (std::uint64_t{1} << 63) | (fraction << 11);
        return x;
    }
    if (exponent == 0) {
        if (fraction == 0) return x;
        int shift = std::countl_zero(fraction);
        x.significand = fraction << shift;
        x.exponent = static_cast<std::uint16_t>(16383 - 1022 - 52 + 63 - shift);
        return x;
    }
    x.exponent = static_cast<std::uint16_t>(exponent - 1023 + 16383);
    x.significand = (std::uint64_t{1} << 63) | (fraction << 11);
    return x;
}

Extended add(Extended a, Extended b) {
    unsigned faults;
    const Extended r = form->add(a, b, faults);
    check(faults);
    return r;
}

Extended subtract(Extended a, Extended b) {
    unsigned faults;
    const Extended r = form->subtract(a, b, faults);
    check(faults);
    return r;
}

Extended multiply(Extended a, Extended b) {
    unsigned faults;
    const Extended r = form->multiply(a, b, faults);
    check(faults);
    return r;
}

Extended divide(Extended a, Extended b) {
    unsigned faults;
    const Extended r = form->divide(a, b, faults);
    check(faults);
    return r;
}

Single store_single(Extended x) {
    unsigned faults;
    const Single r = form->store_single(x, faults);
    check(faults);
    return r;
}

Extended round_down(Extended x) {
    unsigned faults;
    const Extended r = form->round_down(x, faults);
    check(faults);
    return r;
}

Ordering compare_reals(Extended a, Extended b) {
    unsigned faults;
    const Ordering r = form->compare(a, b, faults);
    check(faults);
    return r;
}

double to_binary64(Extended x) {
    unsigned faults;
    const double r = form->to_binary64(x, faults);
    check(faults);
    return r;
}

const ArithmeticForm& current_arithmetic() { return *form; }

void use_arithmetic(const ArithmeticForm& f) {
    form = &f;
    form->reset();
}

void start_arithmetic() {
    bool software = false;
    for (const std::string& entry : platform().environment()) {
        if (entry.compare(0, 5, "NO87=") != 0) continue;
        software = true;
        std::string_view value(entry);
        value.remove_prefix(5);
        while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
        if (!value.empty()) {
            write_standard_output(value);
            write_standard_output("\r\n");
        }
        break;
    }
#ifdef ARCHOURS_HAVE_X87
    form = software ? &software_arithmetic : &x87_arithmetic;
#else
    (void)software;
    form = &software_arithmetic;
#endif
    reset_arithmetic();
}

void reset_arithmetic() { form->reset(); }

void stop_arithmetic() { form->reset(); }

}  // namespace archours
