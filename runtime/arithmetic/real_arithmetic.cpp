// The arithmetic the program uses: the chosen form, with every fault turned
// into its run-time error.
#include "runtime/arithmetic/real_arithmetic.h"

#include <bit>

#include "runtime/frame.h"

namespace archours {

const FaultError fault_errors[3] = {
    // An invalid operation (0 / 0, infinity - infinity) has no message of its
    // own: it is reported as Overflow, as the old program reported it.
    {fault_invalid, error_overflow},
    {fault_divide_by_zero, error_division_by_zero},
    {fault_overflow, error_overflow},
};

const ArithmeticForm* detail::form_in_use = &software_arithmetic;

namespace {

const ArithmeticForm*& form = detail::form_in_use;

}  // namespace

std::uint16_t error_of_faults(unsigned faults) {
    for (const FaultError& f : fault_errors) {
        if (faults & f.fault) return f.error;
    }
    return 0;
}

void raise_faults(unsigned faults) {
    if (faults != fault_none) raise_error(error_of_faults(faults));
}

namespace {

// Runs one operation of the chosen form; a fault becomes its run-time error.
template <auto Member, typename... Args>
auto checked(Args... args) {
    unsigned faults;
    const auto r = (form->*Member)(args..., faults);
    raise_faults(faults);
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

void use_arithmetic(const ArithmeticForm& f) {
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
    reset_arithmetic();
}

void reset_arithmetic() { form->reset(); }

}  // namespace archours
