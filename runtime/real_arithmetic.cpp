// The arithmetic the program uses: the chosen form, with every fault turned
// into its run-time error.
#include "runtime/real_arithmetic.h"

#include <bit>

#include "runtime/frame.h"

namespace archours {

// Widens Single and binary64 values to Extended by moving bits, and sends the other operations
// through one shared pointer to the form in use. Those wrappers go through checked, which runs the
// form's function and passes its fault bits to check before handing back the result.
// start_arithmetic or use_arithmetic selects and resets the form first, as the operations rely on
// its settings. Row order settles combined faults: invalid with divide-by-zero raises
// error_overflow.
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
        // raise_error does not return, so the first matching row ends the operation and its result
        // is never seen.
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
        // Bit 22 lands on bit 62, below the explicit leading bit. A zero fraction gives the
        // infinity pattern; a not-a-number keeps its payload.
        x.significand = (std::uint64_t{1} << 63) | (fraction << 40);
        return x;
    }
    if (exponent == 0) {
        if (fraction == 0) return x;  // a zero keeps its sign
        // Subnormal: normalise, Extended has the range for it.
        int shift = std::countl_zero(fraction) ;  // fraction < 2^23
        x.significand = fraction << shift;
        // The smallest subnormal, fraction 1, has shift 63, so the exponent is 16383 - 149 = 16234
        // and the significand 2^63.
        x.exponent = static_cast<std::uint16_t>(16383 - 126 - 23 + 63 - shift);
        return x;
    }
    // Rebiasing only: 1.0 has exponent 127, which becomes 16383.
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
        // Fraction 1 has shift 63, giving 16383 - 1074 = 15309.
        x.exponent = static_cast<std::uint16_t>(16383 - 1022 - 52 + 63 - shift);
        return x;
    }
    x.exponent = static_cast<std::uint16_t>(exponent - 1023 + 16383);
    x.significand = (std::uint64_t{1} << 63) | (fraction << 11);
    return x;
}

namespace {

// Runs one operation of the chosen form; a fault becomes its run-time error.
template <auto Member, typename... Args>
auto checked(Args... args) {
    // Left unset because the form's operation writes it on every call.
    unsigned faults;
    const auto r = (form->*Member)(args..., faults);
    check(faults);
    return r;
}

}  // namespace

Extended add(Extended a, Extended b) { return checked<&ArithmeticForm::add>(a, b); }
Extended subtract(Extended a, Extended b) { return checked<&ArithmeticForm::subtract>(a, b); }
Extended multiply(Extended a, Extended b) { return checked<&ArithmeticForm::multiply>(a, b); }
Extended divide(Extended a, Extended b) { return checked<&ArithmeticForm::divide>(a, b); }
Single store_single(Extended x) { return checked<&ArithmeticForm::store_single>(x); }
Extended round_down(Extended x) { return checked<&ArithmeticForm::round_down>(x); }
Ordering compare_reals(Extended a, Extended b) { return checked<&ArithmeticForm::compare>(a, b); }
double to_binary64(Extended x) { return checked<&ArithmeticForm::to_binary64>(x); }

const ArithmeticForm& current_arithmetic() { return *form; }

void use_arithmetic(const ArithmeticForm& f) {
    // Only the address is kept, so f must outlive its use here.
    form = &f;
    form->reset();
}

void start_arithmetic(FormChoice choice) {
#ifdef ARCHOURS_HAVE_X87
    form = choice == FormChoice::software ? &software_arithmetic : &x87_arithmetic;
#else
    (void)choice;
    form = &software_arithmetic;
#endif
    // Must follow the choice, since the reset goes through form.
    reset_arithmetic();
}

void reset_arithmetic() { form->reset(); }

// The form stays selected; only its settings are put back.
void stop_arithmetic() { form->reset(); }

}  // namespace archours
