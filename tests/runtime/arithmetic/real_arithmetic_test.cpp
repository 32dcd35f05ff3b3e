// Both forms of the arithmetic: fixed cases run on every form built, and the
// software form is checked against the x87 bit for bit, faults included, on
// operands aimed at the hard cases of rounding.
#include "runtime/arithmetic/real_arithmetic.h"

#include <gtest/gtest.h>

#include "arith_operands.h"
#include "arithmetic_forms.h"

#include <algorithm>
#include <bit>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "runtime/frame.h"
#include "runtime/arithmetic/software_form.h"

namespace archours {
namespace {

using namespace operands;


// Widening is exact: a binary64 has 53 significand bits and an 11-bit exponent, and Extended has
// 64 and 15. A decimal such as 59.99 is therefore first rounded to binary64 by the compiler, and
// that value is what the test sees.
Extended num(double d) { return from_binary64(d); }
// Only the leading significand bit is set, so the value is the exponent alone. bias + e must stay
// within 1 to 0x7FFE; subnormals are written with ext and exponent 0 instead.
Extended pow2(int e, bool sign = false) { return ext(sign, static_cast<unsigned>(bias + e), top); }

// The negative quiet NaN with no further payload bits, which the x87 gives as its masked answer to
// an invalid operation. The cases expect it for 0 / 0, inf - inf and unsupported encodings such as
// unnormals.
const Extended indefinite = ext(true, 0x7FFF, 0xC000000000000000);
const Extended plus_inf = ext(false, 0x7FFF, top), minus_inf = ext(true, 0x7FFF, top);
const Extended plus_zero = ext(false, 0, 0), minus_zero = ext(true, 0, 0);
// The top finite exponent with all 64 significand bits set, so any rounding up from here carries
// out of the finite range.
const Extended largest = ext(false, 0x7FFE, ~std::uint64_t{0});

// Results are compared through this text, so a failed expectation prints sign, exponent and
// significand in hex. It tells -0 from +0 and one NaN payload from another, which a numeric
// comparison would not.
std::string show(Extended x) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "%c%04X:%016" PRIX64, x.sign ? '-' : '+', x.exponent, x.significand);
    return buf;
}
// Comparing bit patterns keeps the sign of zero and the payload of a NaN in the check; as
// floating-point values, the zeros would be equal and a NaN would differ even from itself.
std::uint32_t bits(Single s) { return std::bit_cast<std::uint32_t>(s); }
std::uint64_t bits(double d) { return std::bit_cast<std::uint64_t>(d); }

// The run-time error a set of faults becomes: that of the first entry of
// fault_errors whose fault is among them.
int error_for(unsigned faults) {
    // The order of fault_errors is the priority: when several faults are set at once, the earliest
    // entry decides and the others go unreported.
    for (const FaultError& f : fault_errors) {
        if (faults & f.fault) return f.error;
    }
    return 0;
}

// The parameter is a pointer to a form, so each TEST_P below runs once for every entry of
// all_forms() and must hold the same expected bits for all of them.
class EveryForm : public ::testing::TestWithParam<const ArithmeticForm*> {
protected:
    void SetUp() override { GetParam()->reset(); }
    const ArithmeticForm& form() const { return *GetParam(); }
};

INSTANTIATE_TEST_SUITE_P(Forms, EveryForm, ::testing::ValuesIn(testing::all_forms()), testing::form_name);

// ---- fixed cases -------------------------------------------------------


struct BinaryCase {
    const char* what;
    Op op;
    Extended a, b, result;
    // The exact set expected, not a minimum: an extra fault fails the case as surely as a missing
    // one. Inexact results and underflow are expected to report fault_none.
    unsigned faults;
};

TEST_P(EveryForm, BinaryOperations) {
    // These NaNs differ in sign and low bits so that a result shows which operand was picked. The
    // larger significand wins, and between equal significands the positive one does. Bit 62 marks
    // a NaN as quiet.
    const Extended qnan_small = ext(false, 0x7FFF, 0xC000000000000001);
    const Extended qnan_large = ext(true, 0x7FFF, 0xC000000000000F00);
    // Bit 62 is clear here, so the NaN is signalling. Quieting sets that bit and keeps the rest:
    // 0x8000000000000F00 becomes 0xC000000000000F00, and the operation reports fault_invalid.
    const Extended snan = ext(false, 0x7FFF, 0x8000000000000F00);
    const Extended snan_neg = ext(true, 0x7FFF, 0x8000000000000F00);
    const Extended smallest_sub = ext(false, 0, 1);
    const Extended smallest_normal = ext(false, 1, top);
    // Results are rounded once to 64 bits, nearest, ties to even. The spacing just above 1 is
    // 2^-63, so 1 + 2^-64 is a tie and falls back to the even 1, while 1 + 3 * 2^-64 lies midway
    // between one and two units and goes to two, top | 2. Below 1 the spacing halves to 2^-64, so
    // 1 - 2^-64 is exact and 1 - 2^-65 is the tie. Subnormals round on their fixed grid: three
    // units halved is 1.5, which goes to 2.
    const BinaryCase cases[] = {
        {"1 + 2", Op::add, num(1), num(2), num(3), fault_none},
        {"exact zero of x - x", Op::subtract, num(5), num(5), plus_zero, fault_none},
        {"exact zero of x + -x", Op::add, num(-5), num(5), plus_zero, fault_none},
        {"-0 + -0", Op::add, minus_zero, minus_zero, minus_zero, fault_none},
        {"-0 - +0", Op::subtract, minus_zero, plus_zero, minus_zero, fault_none},
        {"+0 + -0", Op::add, plus_zero, minus_zero, plus_zero, fault_none},
        {"-0 * 3", Op::multiply, minus_zero, num(3), minus_zero, fault_none},
        {"-0 / -3", Op::divide, minus_zero, num(-3), plus_zero, fault_none},
        {"1 + 2^-64 ties to even", Op::add, num(1), pow2(-64), num(1), fault_none},
        {"1 + 3 * 2^-64 ties up", Op::add, num(1), ext(false, bias - 63, 0xC000000000000000),
         ext(false, bias, top | 2), fault_none},
        {"1 - 2^-65 rounds to 1", Op::subtract, num(1), pow2(-65), num(1), fault_none},
        {"1 - 2^-64 is exact", Op::subtract, num(1), pow2(-64), ext(false, bias - 1, ~std::uint64_t{0}),
         fault_none},
        {"1 / 3", Op::divide, num(1), num(3), ext(false, bias - 2, 0xAAAAAAAAAAAAAAAB), fault_none},
        {"2 / 3", Op::divide, num(2), num(3), ext(false, bias - 1, 0xAAAAAAAAAAAAAAAB), fault_none},
        {"(1 + 2^-63)^2 rounds", Op::multiply, ext(false, bias, top | 1), ext(false, bias, top | 1),
         ext(false, bias, top | 2), fault_none},
        {"largest Single * 1000 stays finite", Op::multiply, load_single(3.40282347e38f), num(1000),
         ext(false, bias + 137, 0xF9FFFF0600000000), fault_none},
        {"largest * 2 overflows", Op::multiply, largest, num(2), plus_inf, fault_overflow},
        {"largest + largest overflows", Op::add, largest, largest, plus_inf, fault_overflow},
        {"-largest / 0.5 overflows", Op::divide, ext(true, 0x7FFE, top), num(0.5), minus_inf, fault_overflow},
        {"smallest normal / 2 is subnormal", Op::divide, smallest_normal, num(2), ext(false, 0, top >> 1),
         fault_none},
        {"smallest subnormal / 2 ties to zero", Op::divide, smallest_sub, num(2), plus_zero, fault_none},
        {"3 subnormal units / 2 ties to even", Op::divide, ext(false, 0, 3), num(2), ext(false, 0, 2),
         fault_none},
        {"subnormal * 0.75 rounds up", Op::multiply, smallest_sub, num(0.75), smallest_sub, fault_none},
        {"subnormal sum reaches the normals", Op::add, ext(false, 0, top - 1), smallest_sub, smallest_normal,
         fault_none},
        {"subnormal minus subnormal", Op::subtract, ext(true, 0, 5), ext(true, 0, 7), ext(false, 0, 2),
         fault_none},
        {"subnormal product rounds up to the smallest normal", Op::multiply, ext(false, 0, top - 1),
         ext(false, bias, top | 1), smallest_normal, fault_none},
        {"largest * (1 + 2^-63) overflows", Op::multiply, largest, ext(false, bias, top | 1), plus_inf,
         fault_overflow},
        {"pseudo-denormal reads as exponent 1", Op::add, ext(false, 0, top | 1), plus_zero,
         ext(false, 1, top | 1), fault_none},
        {"0 / 0", Op::divide, plus_zero, plus_zero, indefinite, fault_invalid},
        {"1 / 0", Op::divide, num(1), plus_zero, plus_inf, fault_divide_by_zero},
        {"-1 / +0", Op::divide, num(-1), plus_zero, minus_inf, fault_divide_by_zero},
        {"subnormal / -0", Op::divide, smallest_sub, minus_zero, minus_inf, fault_divide_by_zero},
        {"inf / 0 is no division fault", Op::divide, plus_inf, plus_zero, plus_inf, fault_none},
        {"inf / inf", Op::divide, plus_inf, minus_inf, indefinite, fault_invalid},
        {"1 / inf", Op::divide, num(1), minus_inf, minus_zero, fault_none},
        {"inf - inf", Op::subtract, plus_inf, plus_inf, indefinite, fault_invalid},
        {"inf + -inf", Op::add, plus_inf, minus_inf, indefinite, fault_invalid},
        {"inf + inf", Op::add, plus_inf, plus_inf, plus_inf, fault_none},
        {"0 * inf", Op::multiply, minus_zero, plus_inf, indefinite, fault_invalid},
        {"-inf * -2", Op::multiply, minus_inf, num(-2), plus_inf, fault_none},
        {"quiet NaN passes", Op::add, qnan_small, num(1), qnan_small, fault_none},
        {"quiet NaN keeps its sign in a subtraction", Op::subtract, num(1), qnan_large, qnan_large, fault_none},
        {"larger significand wins", Op::multiply, qnan_small, qnan_large, qnan_large, fault_none},
        {"larger significand wins, swapped", Op::divide, qnan_large, qnan_small, qnan_large, fault_none},
        {"signalling NaN is quieted", Op::add, snan, num(1), ext(false, 0x7FFF, 0xC000000000000F00),
         fault_invalid},
        {"quiet NaN beats signalling", Op::add, snan, qnan_small, qnan_small, fault_invalid},
        {"equal significands: positive wins", Op::add, snan_neg, snan, ext(false, 0x7FFF, 0xC000000000000F00),
         fault_invalid},
        {"NaN times zero is the NaN", Op::multiply, qnan_small, plus_zero, qnan_small, fault_none},
        {"unnormal is invalid", Op::add, ext(false, bias, top >> 1), num(1), indefinite, fault_invalid},
        {"pseudo-infinity beats a NaN", Op::multiply, qnan_small, ext(false, 0x7FFF, 0), indefinite,
         fault_invalid},
    };
    for (const BinaryCase& c : cases) {
        // The odd starting value catches a form that returns without writing faults, which a start
        // of zero would hide in the many cases that expect fault_none. The other case loops do the
        // same.
        unsigned faults = 99;
        const Extended r = apply(form(), c.op, c.a, c.b, faults);
        EXPECT_EQ(show(r), show(c.result)) << c.what;
        EXPECT_EQ(faults, c.faults) << c.what;
    }
}

TEST_P(EveryForm, FaultsBecomeTheirRunTimeErrors) {
    unsigned faults;
    // 0 / 0 raises the invalid fault, not the division one, and so becomes an overflow error; only
    // a nonzero finite number over zero becomes a division by zero.
    form().divide(plus_zero, plus_zero, faults);
    EXPECT_EQ(error_for(faults), error_overflow) << "0 / 0";
    form().divide(num(1), plus_zero, faults);
    EXPECT_EQ(error_for(faults), error_division_by_zero) << "1 / 0";
    form().multiply(largest, largest, faults);
    EXPECT_EQ(error_for(faults), error_overflow) << "overflow";
    // 1e39 is an ordinary Extended but lies above the largest Single, about 3.4e38, so the fault
    // comes from the narrowing and not from arithmetic.
    form().store_single(num(1e39), faults);
    EXPECT_EQ(error_for(faults), error_overflow) << "store";
}

struct UnaryCase {
    const char* what;
    Extended x, result;
    unsigned faults;
};

TEST_P(EveryForm, RoundDown) {
    // Rounding is toward minus infinity, so a negative fraction grows in magnitude: -2.5 gives -3,
    // and even a negative subnormal gives -1. The carry can outgrow the significand: -(2^63 - 0.5)
    // has all 64 bits set, and its result needs the next exponent. From exponent 63 upward the
    // lowest bit is worth at least 1, so such values are already integral and must come back
    // unchanged. Dropping a fraction is not a fault.
    const UnaryCase cases[] = {
        {"-2.5", num(-2.5), num(-3), fault_none},
        {"2.5", num(2.5), num(2), fault_none},
        {"-0.5", num(-0.5), num(-1), fault_none},
        {"0.5", num(0.5), plus_zero, fault_none},
        {"-0", minus_zero, minus_zero, fault_none},
        {"+0", plus_zero, plus_zero, fault_none},
        {"integral 7", num(7), num(7), fault_none},
        {"integral -7", num(-7), num(-7), fault_none},
        {"-1.5 carries to -2", num(-1.5), num(-2), fault_none},
        {"-(2^63 - 0.5) carries to -2^63", ext(true, bias + 62, ~std::uint64_t{0}), pow2(63, true), fault_none},
        {"2^62 + 0.5", ext(false, bias + 62, top | 1), pow2(62), fault_none},
        {"2^63 + 1 unchanged", ext(false, bias + 63, top | 1), ext(false, bias + 63, top | 1), fault_none},
        {"largest unchanged", largest, largest, fault_none},
        {"positive subnormal", ext(false, 0, 5), plus_zero, fault_none},
        {"negative subnormal", ext(true, 0, 5), num(-1), fault_none},
        {"infinity", minus_inf, minus_inf, fault_none},
        {"signalling NaN", ext(false, 0x7FFF, top | 7), ext(false, 0x7FFF, 0xC000000000000007), fault_invalid},
        {"unnormal", ext(false, bias + 3, 1), indefinite, fault_invalid},
        {"largest Single * 1000", ext(false, bias + 137, 0xF9FFFF0600000000),
         ext(false, bias + 137, 0xF9FFFF0600000000), fault_none},
    };
    for (const UnaryCase& c : cases) {
        unsigned faults = 99;
        EXPECT_EQ(show(form().round_down(c.x, faults)), show(c.result)) << c.what;
        EXPECT_EQ(faults, c.faults) << c.what;
    }
}

TEST_P(EveryForm, StoreSingle) {
    const float largest_single = 3.40282347e38f;
    struct Case {
        const char* what;
        Extended x;
        // Held as a bit pattern, so the table can state signed zeros, infinities and NaN payloads
        // exactly.
        std::uint32_t result;
        unsigned faults;
    };
    // A Single keeps 24 significand bits, so top >> 24 is half a unit: one half ties down to
    // 0x3F800000, three halves tie up to 0x3F800002. The overflow threshold is the largest Single
    // plus half a unit, where the tie goes to 2^128 and so to infinity; one Extended bit less
    // stores 0x7F7FFFFF. The subnormal unit is 2^-149, so 2^-150 ties to zero, with its sign kept.
    // A NaN keeps its top 24 bits: 0xC00003 becomes 0x7FC00003.
    const Case cases[] = {
        {"1", num(1), 0x3F800000, fault_none},
        {"-0 keeps its sign", minus_zero, 0x80000000, fault_none},
        {"1 + 2^-24 ties to even", ext(false, bias, top | (top >> 24)), 0x3F800000, fault_none},
        {"1 + 3 * 2^-24 ties up", ext(false, bias, top | (3 * (top >> 24))), 0x3F800002, fault_none},
        {"just above the tie", ext(false, bias, top | (top >> 24) | 1), 0x3F800001, fault_none},
        {"(2 - 2^-24) * 2^127 overflows", ext(false, bias + 127, 0xFFFFFF8000000000), 0x7F800000,
         fault_overflow},
        {"negative overflow", ext(true, bias + 127, 0xFFFFFF8000000000), 0xFF800000, fault_overflow},
        {"2^128 overflows", pow2(128), 0x7F800000, fault_overflow},
        {"just below stores the largest", ext(false, bias + 127, 0xFFFFFF7FFFFFFFFF), 0x7F7FFFFF, fault_none},
        {"2^-126 is normal", pow2(-126), 0x00800000, fault_none},
        {"2^-149", pow2(-149), 0x00000001, fault_none},
        {"2^-150 ties to zero", pow2(-150), 0x00000000, fault_none},
        {"-2^-150 keeps the sign", pow2(-150, true), 0x80000000, fault_none},
        {"3 * 2^-150 ties to even", ext(false, bias - 149, 0xC000000000000000), 0x00000002, fault_none},
        {"just above 2^-150", ext(false, bias - 150, top | 1), 0x00000001, fault_none},
        {"subnormal rounds up to 2^-126", ext(false, bias - 127, ~std::uint64_t{0}), 0x00800000, fault_none},
        {"extended subnormal", ext(true, 0, 12345), 0x80000000, fault_none},
        {"infinity", minus_inf, 0xFF800000, fault_none},
        {"quiet NaN keeps its top bits", ext(false, 0x7FFF, 0xC000030000000000), 0x7FC00003, fault_none},
        {"signalling NaN", ext(true, 0x7FFF, 0x8000010000000000), 0xFFC00001, fault_invalid},
        {"pseudo-NaN", ext(false, 0x7FFF, 1), 0xFFC00000, fault_invalid},
    };
    for (const Case& c : cases) {
        unsigned faults = 99;
        EXPECT_EQ(bits(form().store_single(c.x, faults)), c.result) << c.what;
        EXPECT_EQ(faults, c.faults) << c.what;
    }

    // The largest Single survives * 1000, round_down and / 1000.
    unsigned f1, f2, f3, f4;
    // The product is about 3.4e41, beyond a Single but well inside Extended, so it must not be
    // narrowed between the steps. It is also exact, as 24 bits times 10 bits fit in 64, and
    // integral, so round_down leaves it alone and the division returns the starting value.
    const Extended product = form().multiply(load_single(largest_single), load_single(1000.0f), f1);
    const Extended floored = form().round_down(product, f2);
    const Extended back = form().divide(floored, load_single(1000.0f), f3);
    EXPECT_EQ(bits(form().store_single(back, f4)), bits(largest_single));
    // Each step writes its own variable, so a later clean step can't overwrite an earlier fault;
    // the union is empty only if all four are.
    EXPECT_EQ(f1 | f2 | f3 | f4, fault_none);

    // The smallest Single / 15 stores as +0 without a fault.
    const Extended tiny = form().divide(load_single(std::bit_cast<float>(1u)), load_single(15.0f), f1);
    // The quotient is 2^-149 / 15, a little above 2^-153. That is less than half the smallest
    // subnormal, 2^-150, so the store rounds to zero, and this underflow is not reported.
    EXPECT_EQ(bits(form().store_single(tiny, f2)), 0u);
    EXPECT_EQ(f1 | f2, fault_none);
}

TEST_P(EveryForm, ToBinary64) {
    struct Case {
        const char* what;
        Extended x;
        std::uint64_t result;
        unsigned faults;
    };
    // The significand is cut to 53 bits, dropping 11. For 1/3 the dropped bits are 0x2AB, below
    // the half 0x400, so it rounds down to 0x3FD5555555555555. The overflow threshold again ties
    // upward to infinity, and the value one Extended bit below it stores the largest binary64.
    // Subnormals count in units of 2^-1074: half a unit goes to zero and one and a half go to 2.
    const Case cases[] = {
        {"1/3", ext(false, bias - 2, 0xAAAAAAAAAAAAAAAB), 0x3FD5555555555555, fault_none},
        {"1 + 2^-53 ties to even", ext(false, bias, top | (top >> 53)), 0x3FF0000000000000, fault_none},
        {"1 + 3 * 2^-53 ties up", ext(false, bias, top | (3 * (top >> 53))), 0x3FF0000000000002, fault_none},
        {"(2 - 2^-53) * 2^1023 overflows", ext(false, bias + 1023, 0xFFFFFFFFFFFFFC00), 0x7FF0000000000000,
         fault_overflow},
        {"just below stores the largest", ext(false, bias + 1023, 0xFFFFFFFFFFFFFBFF), 0x7FEFFFFFFFFFFFFF,
         fault_none},
        {"2^-1074", pow2(-1074), 1, fault_none},
        {"-2^-1075 ties to -0", pow2(-1075, true), 0x8000000000000000, fault_none},
        {"3 * 2^-1075 ties to even", ext(false, bias - 1074, 0xC000000000000000), 2, fault_none},
        {"signalling NaN", ext(false, 0x7FFF, 0x8000000000000800), 0x7FF8000000000001, fault_invalid},
        {"unnormal", ext(false, 100, 1), 0xFFF8000000000000, fault_invalid},
    };
    for (const Case& c : cases) {
        unsigned faults = 99;
        EXPECT_EQ(bits(form().to_binary64(c.x, faults)), c.result) << c.what;
        EXPECT_EQ(faults, c.faults) << c.what;
    }
}

TEST_P(EveryForm, Compare) {
    struct Case {
        const char* what;
        Extended a, b;
        Ordering result;
        unsigned faults;
    };
    // Comparison is by value, not encoding: the two zeros are equal, and so are a pseudo-denormal
    // and the normal with exponent 1 and the same significand. A quiet NaN is unordered and
    // reports fault_invalid here, although it passes through the arithmetic operations without a
    // fault.
    const Case cases[] = {
        {"60 against 60", load_single(60.0f), load_single(60.0f), Ordering::equal, fault_none},
        {"59.99 against 60", num(59.99), load_single(60.0f), Ordering::less, fault_none},
        {"60 + 2^-57 against 60", ext(false, bias + 5, 0xF000000000000001), load_single(60.0f),
         Ordering::greater, fault_none},
        {"-0 against +0", minus_zero, plus_zero, Ordering::equal, fault_none},
        {"-1 against -2", num(-1), num(-2), Ordering::greater, fault_none},
        {"-3 against 2", num(-3), num(2), Ordering::less, fault_none},
        {"subnormal against 0", ext(false, 0, 1), minus_zero, Ordering::greater, fault_none},
        {"pseudo-denormal against its normal", ext(false, 0, top | 4), ext(false, 1, top | 4), Ordering::equal,
         fault_none},
        {"largest against infinity", largest, plus_inf, Ordering::less, fault_none},
        {"-inf against -inf", minus_inf, minus_inf, Ordering::equal, fault_none},
        {"quiet NaN", ext(false, 0x7FFF, 0xC000000000000000), num(1), Ordering::unordered, fault_invalid},
        {"unnormal", num(1), ext(false, bias, 1), Ordering::unordered, fault_invalid},
    };
    for (const Case& c : cases) {
        unsigned faults = 99;
        EXPECT_EQ(form().compare(c.a, c.b, faults), c.result) << c.what;
        EXPECT_EQ(faults, c.faults) << c.what;
    }
}

// ---- the wide integer steps --------------------------------------------

TEST(WideIntegers, MultiplyAndDivideAgreeWithTheirDefinition) {
    struct Case {
        std::uint64_t a, b;
    };
    // Both the largest 64-bit operand and the modulus 2^64 - 1 used in the residue check below.
    const std::uint64_t all = ~std::uint64_t{0};
    const Case cases[] = {{all, all}, {all, 1}, {top, top}, {0xFFFFFFFF, 0xFFFFFFFF}, {0x123456789ABCDEF1, 0xFEDCBA987654321F}};
    std::uint64_t s = 0x9E3779B97F4A7C15;
    // A splitmix64 generator from a fixed start, so each run tests the same numbers and a failure
    // can be repeated.
    auto next = [&s] {
        s += 0x9E3779B97F4A7C15;
        std::uint64_t z = s;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EB;
        return z ^ (z >> 31);
    };
    std::vector<Case> all_cases(std::begin(cases), std::end(cases));
    // The random shift of 0 to 63 spreads the second operand over all bit lengths; unshifted
    // values would nearly all be close to full width. Braces evaluate left to right, so the
    // sequence of draws is well defined.
    for (int i = 0; i < 100000; ++i) all_cases.push_back({next(), next() >> (next() & 63)});
    for (const Case& c : all_cases) {
        // The portable form is checked against its definition below; multiply_wide only has to
        // agree with it in both halves.
        const soft::Wide p = soft::multiply_wide_portable(c.a, c.b);
        const soft::Wide q = soft::multiply_wide(c.a, c.b);
        ASSERT_EQ(p.high, q.high);
        ASSERT_EQ(p.low, q.low);
        // Check the product by its residues: exact modulo 2^64 and 2^64 - 1.
        ASSERT_EQ(p.low, c.a * c.b);
        // Modulo 2^64 - 1 the value 2^64 - 1 is another way to write zero, so it is folded to 0 to
        // give each residue a single form.
        const auto mod_m = [](std::uint64_t x) { return x == all ? 0 : x; };
        // A sum that wraps has lost 2^64, which is 1 in this modulus, so the carry is added back.
        // The wrapped sum is at most 2^64 - 2, so the extra 1 can't wrap again.
        const auto add_m = [&](std::uint64_t x, std::uint64_t y) {
            const std::uint64_t r = x + y;
            return mod_m(r < x ? r + 1 : r);
        };
        std::uint64_t product_m = 0, addend = mod_m(c.a);
        for (std::uint64_t b = mod_m(c.b); b != 0; b >>= 1) {  // shift-and-add multiply mod 2^64 - 1
            if (b & 1) product_m = add_m(product_m, addend);
            addend = add_m(addend, addend);
        }
        // Since 2^64 is 1 in this modulus, high x 2^64 + low reduces to high + low. This brings
        // the high half into the check, which the comparison modulo 2^64 above can't see.
        ASSERT_EQ(add_m(mod_m(p.high), mod_m(p.low)), product_m) << c.a << " * " << c.b;

        // Division: divisor normalised, numerator high part below it.
        const std::uint64_t divisor = c.a | top;
        const std::uint64_t high = c.b % divisor, low = next();
        std::uint64_t remainder;
        const std::uint64_t quotient = soft::divide_wide(high, low, divisor, remainder);
        ASSERT_LT(remainder, divisor);
        const soft::Wide back = soft::multiply_wide_portable(quotient, divisor);
        // Quotient times divisor plus remainder must rebuild the numerator. The low sum may wrap,
        // which shows as back_low < back.low, and that carry belongs to the high half. With the
        // remainder below the divisor, only one quotient can satisfy this.
        const std::uint64_t back_low = back.low + remainder;
        ASSERT_EQ(back_low, low) << high << ":" << low << " / " << divisor;
        ASSERT_EQ(back.high + (back_low < back.low), high) << high << ":" << low << " / " << divisor;
    }
    std::uint64_t remainder;
    // The largest numerator allowed for a divisor d is d x 2^64 - 1. It equals (2^64 - 1) x d + (d
    // - 1), so both the quotient and the remainder reach their maximum; this is tried for the
    // smallest and the largest normalised divisor.
    EXPECT_EQ(soft::divide_wide(top - 1, all, top, remainder), all);
    EXPECT_EQ(remainder, top - 1);
    EXPECT_EQ(soft::divide_wide(all - 1, all, all, remainder), all);
    EXPECT_EQ(remainder, all - 1);
}

// ---- differential: software against the unit ---------------------------


#ifdef ARCHOURS_HAVE_X87
std::string text(Extended x) { return show(x); }
// With the Extended overload this lets run_unary print either kind of result; the 32-bit patterns
// of Singles widen to this one.
std::string text(std::uint64_t v) {
    char buf[24];
    std::snprintf(buf, sizeof buf, "%" PRIX64, v);
    return buf;
}

std::uint64_t cases_per_operation() {
    if (const char* s = std::getenv("ARCHOURS_ARITH_CASES")) {
        // atoll gives 0 for text that is not a number, so such a setting, like zero or a negative
        // count, falls through to the default of a million.
        const long long n = std::atoll(s);
        if (n > 0) return static_cast<std::uint64_t>(n);
    }
    return 1000000;
}

// Counts all differences but keeps the text of only the first eight, so a form that is wrong
// everywhere still gives a short report. Nothing fails until expect_none, which lets a run finish
// and show how widespread the trouble is.
struct Mismatches {
    std::uint64_t results = 0, faults = 0;
    std::vector<std::string> first;
    void note(bool result_differs, bool faults_differ, const std::string& text) {
        // The bool adds 0 or 1, so one case can count under results, faults or both.
        results += result_differs;
        faults += faults_differ;
        if ((result_differs || faults_differ) && first.size() < 8) first.push_back(text);
    }
    void expect_none(const char* what) const {
        std::string all;
        for (const std::string& t : first) all += "\n  " + t;
        EXPECT_EQ(results, 0u) << what << all;
        EXPECT_EQ(faults, 0u) << what << all;
    }
};

class Differential : public ::testing::Test {
protected:
    void SetUp() override {
        software_arithmetic.reset();
        x87_arithmetic.reset();
    }
    const std::uint64_t count = cases_per_operation();
};

// Feeds the same operand pairs to both forms and demands equal bits and equal faults. The seed is
// fixed per operation, so a mismatch comes back on the next run with the same count.
void run_binary(Op op, const char* what, std::uint64_t count, std::uint64_t seed) {
    Operands gen(seed);
    Mismatches m;
    for (std::uint64_t i = 0; i < count; ++i) {
        Extended a, b;
        gen.pair(op, a, b);
        unsigned fs, fh;
        const Extended s = apply(software_arithmetic, op, a, b, fs);
        const Extended h = apply(x87_arithmetic, op, a, b, fh);
        if (!(s == h) || fs != fh) {
            // The text is built only on a mismatch, as formatting it for each of a million cases
            // would dominate the run.
            m.note(!(s == h), fs != fh,
                   show(a) + " " + what + " " + show(b) + ": software " + show(s) + " f" + std::to_string(fs) +
                       ", x87 " + show(h) + " f" + std::to_string(fh));
        }
    }
    m.expect_none(what);
}

TEST_F(Differential, Add) { run_binary(Op::add, "+", count, 1); }
TEST_F(Differential, Subtract) { run_binary(Op::subtract, "-", count, 2); }
TEST_F(Differential, Multiply) { run_binary(Op::multiply, "*", count, 3); }
TEST_F(Differential, Divide) { run_binary(Op::divide, "/", count, 4); }

// Make draws one operand from the generator and Run applies the operation to a form. Run must
// return something that != compares bit for bit, which is why the narrowing tests pass bits(...):
// a NaN result would otherwise count as a mismatch with itself.
template <typename Make, typename Run>
void run_unary(const char* what, std::uint64_t count, std::uint64_t seed, Make make, Run run) {
    Operands gen(seed);
    Mismatches m;
    for (std::uint64_t i = 0; i < count; ++i) {
        const Extended x = make(gen);
        unsigned fs, fh;
        const auto s = run(software_arithmetic, x, fs);
        const auto h = run(x87_arithmetic, x, fh);
        if (s != h || fs != fh) {
            m.note(s != h, fs != fh,
                   std::string(what) + " " + show(x) + ": software " + text(s) + " f" + std::to_string(fs) +
                       ", x87 " + text(h) + " f" + std::to_string(fh));
        }
    }
    m.expect_none(what);
}

TEST_F(Differential, StoreSingle) {
    // 24 and 127 are the precision and largest exponent of a Single; the binary64 test passes 53
    // and 1023 for the same reason.
    run_unary(
        "store_single", count, 5, [](Operands& g) { return g.to_narrow(24, 127, 127); },
        [](const ArithmeticForm& f, Extended x, unsigned& faults) { return bits(f.store_single(x, faults)); });
}

TEST_F(Differential, ToBinary64) {
    run_unary(
        "to_binary64", count, 6, [](Operands& g) { return g.to_narrow(53, 1023, 1023); },
        [](const ArithmeticForm& f, Extended x, unsigned& faults) { return bits(f.to_binary64(x, faults)); });
}

TEST_F(Differential, RoundDown) {
    run_unary(
        "round_down", count, 7, [](Operands& g) { return g.near_integer(); },
        [](const ArithmeticForm& f, Extended x, unsigned& faults) { return f.round_down(x, faults); });
}

TEST_F(Differential, Compare) {
    // This loop stands apart from run_unary because it needs two operands and yields an Ordering,
    // which is printed as its number.
    Operands gen(8);
    Mismatches m;
    for (std::uint64_t i = 0; i < count; ++i) {
        Extended a, b;
        gen.compare_pair(a, b);
        unsigned fs, fh;
        const Ordering s = software_arithmetic.compare(a, b, fs);
        const Ordering h = x87_arithmetic.compare(a, b, fh);
        if (s != h || fs != fh) {
            m.note(s != h, fs != fh,
                   show(a) + " ? " + show(b) + ": software " + std::to_string(static_cast<int>(s)) + " f" +
                       std::to_string(fs) + ", x87 " + std::to_string(static_cast<int>(h)) + " f" +
                       std::to_string(fh));
        }
    }
    m.expect_none("compare");
}
// The decimal conversion's chains of table products: random multiply
// operands (specials and the hard cases of rounding among them) scaled by
// random powers, with and without the narrowing, and fixed chains where a
// fault of one product must survive the later ones.
TEST_F(Differential, ScaleByPowerOfTen) {
    const Extended huge = ext(false, 0x7FFE, top), tiny = ext(false, 1, top);
    // Powers are split into octal digits, lowest first: 73 is 111 in octal, so huge is multiplied
    // by 10^1, 10^8 and 10^64. The first product overflows and the later ones, infinity times a
    // finite number, raise nothing, so the fault is lost unless the chain gathers it. With -346
    // the result underflows to zero and must stay unreported.
    const std::vector<std::pair<Extended, int>> fixed = {
        {huge, 0},     // nothing raised
        {huge, 73},    // overflow on the first product, then infinity times the rest
        {huge, -73},   // nothing raised
        {tiny, -346},  // down to zero, masked
        {indefinite, 9},
    };
    Operands gen(9);
    Mismatches m;
    for (std::uint64_t i = 0; i < count + fixed.size(); ++i) {
        Extended s, unused;
        int power;
        if (i < fixed.size()) {
            std::tie(s, power) = fixed[static_cast<std::size_t>(i)];
        } else {
            gen.pair(Op::multiply, s, unused);
            // 693 is 2 x 346 + 1, so the powers run through -346 to 346 in turn, the same range
            // the table test of the conversion covers.
            power = static_cast<int>(i % 693) - 346;
        }
        // As 693 is odd, a power that comes round again after 693 cases meets the other parity, so
        // with enough cases each power is tried both with and without narrowing.
        const bool narrow = i % 2 == 0;
        unsigned fs, fh;
        // Both start at 0 so that they compare equal when a null pointer is passed and no binary64
        // is written.
        double ds = 0, dh = 0;
        const Extended sr = software_arithmetic.scale_by_power_of_ten(s, power, narrow ? &ds : nullptr, fs);
        const Extended hr = x87_arithmetic.scale_by_power_of_ten(s, power, narrow ? &dh : nullptr, fh);
        if (!(sr == hr) || bits(ds) != bits(dh) || fs != fh) {
            m.note(!(sr == hr) || bits(ds) != bits(dh), fs != fh,
                   show(s) + " x 10^" + std::to_string(power) + ": software " + show(sr) + " " + text(bits(ds)) +
                       " f" + std::to_string(fs) + ", x87 " + show(hr) + " " + text(bits(dh)) + " f" +
                       std::to_string(fh));
        }
    }
    m.expect_none("scale_by_power_of_ten");
}
// The unit's whole arc-to-time chain reads its flags once at the end and
// leaves them clear: a fault in one chain is its own, not the next
// operation's or the next chain's.
TEST(X87Chain, ReportsItsFaultsOnceAndLeavesThemClear) {
    x87_arithmetic.reset();
    const Single infinity = std::numeric_limits<Single>::infinity();
    const ArcToTimeChain faulted = x87_arithmetic.arc_to_time(infinity, 0, 0);  // infinity - infinity
    EXPECT_EQ(faulted.faults, static_cast<unsigned>(fault_invalid));
    // Clean inputs right after a faulted chain: a flag left standing in the unit would show up
    // here as a fault.
    const ArcToTimeChain next = x87_arithmetic.arc_to_time(123, 45, 30);
    EXPECT_EQ(next.faults, static_cast<unsigned>(fault_none));
    EXPECT_EQ(std::bit_cast<std::uint32_t>(next.shown), 0x3FFFDF3Bu);  // 1.999
    // The chain's own result is dropped; what counts is that the exact sum 1 + 2 after it reports
    // no fault left over from the infinity.
    x87_arithmetic.arc_to_time(0, infinity, 0);
    unsigned faults;
    x87_arithmetic.add(num(1), num(2), faults);
    EXPECT_EQ(faults, static_cast<unsigned>(fault_none));
}
#else
// Keeps a visible skipped entry in the results, so a target without the unit does not look as if
// the comparison had run and passed.
TEST(Differential, NeedsTheUnit) { GTEST_SKIP() << "no x87 on this target: only the fixed cases run"; }
#endif

}  // namespace
}  // namespace archours
