#include "runtime/arithmetic/decimal_conversion.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "arithmetic_forms.h"
#include "program_fixture.h"

namespace archours {
namespace {

constexpr std::uint64_t integer_powers_of_ten[19] = {
    1ull, 10ull, 100ull, 1000ull, 10000ull, 100000ull, 1000000ull, 10000000ull, 100000000ull, 1000000000ull,
    10000000000ull, 100000000000ull, 1000000000000ull, 10000000000000ull, 100000000000000ull,
    1000000000000000ull, 10000000000000000ull, 100000000000000000ull, 1000000000000000000ull};

class DecimalConversionTest : public testing::ProgramTest,
                              public ::testing::WithParamInterface<const ArithmeticForm*> {
protected:
    void SetUp() override {
        start();
        use_arithmetic(*GetParam());
    }
};

INSTANTIATE_TEST_SUITE_P(Forms, DecimalConversionTest, ::testing::ValuesIn(testing::all_forms()),
                         testing::form_name);

// Exact unsigned integers, just enough to check the tables.
struct Big {
    std::vector<std::uint32_t> limbs;  // low first, no leading zero limb

    static Big of(std::uint64_t v) {
        Big b;
        while (v) {
            b.limbs.push_back(static_cast<std::uint32_t>(v));
            v >>= 32;
        }
        return b;
    }
    static Big power(std::uint64_t base, int n) {
        Big r = of(1);
        for (int i = 0; i < n; ++i) r = r * of(base);
        return r;
    }
    void trim() {
        while (!limbs.empty() && limbs.back() == 0) limbs.pop_back();
    }
    friend Big operator*(const Big& a, const Big& b) {
        Big r;
        r.limbs.assign(a.limbs.size() + b.limbs.size(), 0);
        for (std::size_t i = 0; i < a.limbs.size(); ++i) {
            std::uint64_t carry = 0;
            for (std::size_t j = 0; j < b.limbs.size(); ++j) {
                const std::uint64_t t = std::uint64_t{a.limbs[i]} * b.limbs[j] + r.limbs[i + j] + carry;
                r.limbs[i + j] = static_cast<std::uint32_t>(t);
                carry = t >> 32;
            }
            r.limbs[i + b.limbs.size()] = static_cast<std::uint32_t>(carry);
        }
        r.trim();
        return r;
    }
    Big shifted_left(int bits) const {
        Big r;
        r.limbs.assign(static_cast<std::size_t>(bits / 32), 0);
        std::uint32_t carry = 0;
        const int s = bits % 32;
        for (std::uint32_t l : limbs) {
            r.limbs.push_back(s ? (l << s) | carry : l);
            carry = s ? l >> (32 - s) : 0;
        }
        r.limbs.push_back(carry);
        r.trim();
        return r;
    }
    friend int compare(const Big& a, const Big& b) {
        if (a.limbs.size() != b.limbs.size()) return a.limbs.size() < b.limbs.size() ? -1 : 1;
        for (std::size_t i = a.limbs.size(); i-- > 0;) {
            if (a.limbs[i] != b.limbs[i]) return a.limbs[i] < b.limbs[i] ? -1 : 1;
        }
        return 0;
    }
    // |a - b|
    friend Big distance(const Big& a, const Big& b) {
        const Big& hi = compare(a, b) >= 0 ? a : b;
        const Big& lo = compare(a, b) >= 0 ? b : a;
        Big r = hi;
        std::int64_t borrow = 0;
        for (std::size_t i = 0; i < r.limbs.size(); ++i) {
            std::int64_t t = std::int64_t{r.limbs[i]} - (i < lo.limbs.size() ? lo.limbs[i] : 0) - borrow;
            borrow = t < 0;
            r.limbs[i] = static_cast<std::uint32_t>(t + (borrow << 32));
        }
        r.trim();
        return r;
    }
};

// An entry sig x 2^g is the nearest Extended to 10^n exactly when it is
// normalised and 2 |sig x 2^g - 10^n| <= 2^g; both sides are scaled to
// integers (by 2^-g, and by 10^-n for the negative powers).
// With `dropped` low bits that the format does not hold, the grid is theirs.
bool is_nearest_power(const Extended& entry, int n, int dropped = 0) {
    if ((entry.significand >> 63) != 1 || entry.sign) return false;
    if (entry.significand & ((std::uint64_t{1} << dropped) - 1)) return false;
    const int g = entry.exponent - 16383 - 63 + dropped;
    const Big sig = Big::of(entry.significand >> dropped);
    const Big ten = Big::power(10, n < 0 ? -n : n);
    Big value, target, ulp;
    if (n >= 0) {
        value = g >= 0 ? sig.shifted_left(g) : sig;
        target = g >= 0 ? ten : ten.shifted_left(-g);
        ulp = g >= 0 ? Big::of(1).shifted_left(g) : Big::of(1);
    } else {
        // sig x 2^g against 10^n, times 10^-n x 2^-g (g is negative here).
        value = sig * ten;
        target = Big::of(1).shifted_left(-g);
        ulp = ten;
    }
    return compare(distance(value, target).shifted_left(1), ulp) <= 0;
}

TEST(PowersOfTen, EachEntryIsTheNearestExtendedToItsPower) {
    for (int sign = 0; sign < 2; ++sign) {
        for (int level = 0; level < power_levels; ++level) {
            const int count = level == 2 ? level_two_digits : power_digits;
            for (int d = 1; d <= count; ++d) {
                int n = d << (3 * level);
                if (sign) n = -n;
                EXPECT_TRUE(is_nearest_power(powers_of_ten[sign][level][d - 1], n)) << "10^" << n;
            }
        }
    }
    // The checker itself refuses an entry one unit off.
    Extended off = powers_of_ten[1][1][3];
    off.significand += 1;
    EXPECT_FALSE(is_nearest_power(off, -32));
}

TEST(PowersOfTen, EachBinary64EntryIsTheNearestToItsPower) {
    using namespace decimal_detail;
    for (int n = lowest_single_power; n <= highest_single_power; ++n) {
        EXPECT_TRUE(is_nearest_power(from_binary64(nearest_powers[n - lowest_single_power]), n, 11)) << "10^" << n;
    }
    EXPECT_FALSE(is_nearest_power(from_binary64(std::nextafter(1e-40, 1.0)), -40, 11));
}

TEST(PowersOfTen, EachSingleUnitEntryIsTheNearestExtendedToItsPower) {
    for (int k = lowest_single_k; k <= highest_single_k; ++k) {
        EXPECT_TRUE(is_nearest_power(single_unit_powers[k - lowest_single_k], -k)) << "10^" << -k;
    }
}

// The table reaches every k the scaling of a Single starts from, and the
// one above it: the estimate never falls as the magnitude grows (a step of
// the exponent adds more than the top bits' fall takes away), so the
// smallest subnormal and the largest Single bound it.
TEST(PowersOfTen, SingleUnitEntriesCoverEverySingle) {
    EXPECT_EQ(estimated_decimal_exponent(load_single(FLT_TRUE_MIN)), lowest_single_k);
    EXPECT_EQ(estimated_decimal_exponent(load_single(FLT_MAX)) + 1, highest_single_k);
}

// Positive normal operands only: the exact 128-bit product rounded to 64
// bits, nearest, ties to even. A model independent of both forms, in 32-bit
// limbs, as 32-bit targets have no 128-bit integer type.
Extended model_multiply(const Extended& a, const Extended& b) {
    const std::uint64_t x[2] = {a.significand & 0xFFFFFFFFu, a.significand >> 32};
    const std::uint64_t y[2] = {b.significand & 0xFFFFFFFFu, b.significand >> 32};
    std::uint32_t limbs[4] = {};  // the product, lowest limb first
    for (int i = 0; i < 2; ++i) {
        std::uint64_t carry = 0;
        for (int j = 0; j < 2; ++j) {
            const std::uint64_t t = x[i] * y[j] + limbs[i + j] + carry;
            limbs[i + j] = static_cast<std::uint32_t>(t);
            carry = t >> 32;
        }
        limbs[i + 2] = static_cast<std::uint32_t>(carry);
    }
    std::uint64_t high = std::uint64_t{limbs[3]} << 32 | limbs[2];
    std::uint64_t rest = std::uint64_t{limbs[1]} << 32 | limbs[0];
    int exponent = a.exponent + b.exponent - 16383 + 1;
    if ((high >> 63) == 0) {
        high = high << 1 | rest >> 63;
        rest <<= 1;
        --exponent;
    }
    std::uint64_t sig = high;
    const std::uint64_t half = std::uint64_t{1} << 63;
    if (rest > half || (rest == half && (sig & 1))) {
        if (++sig == 0) {
            sig = half;
            ++exponent;
        }
    }
    return Extended{false, static_cast<std::uint16_t>(exponent), sig};
}

TEST_P(DecimalConversionTest, ScalingTakesTheOctalDigitsLevelZeroFirst) {
    const Extended start = from_binary64(1.2345678901234567);
    for (int m = -346; m <= 346; ++m) {
        Extended expected = start;
        unsigned rest = static_cast<unsigned>(m < 0 ? -m : m);
        for (int level = 0; level < 3; ++level, rest >>= 3) {
            if (rest & 7u) expected = model_multiply(expected, powers_of_ten[m < 0][level][(rest & 7u) - 1]);
        }
        EXPECT_EQ(scale_by_power_of_ten(start, m), expected) << "m = " << m;
    }
}

// The one-operation shortcut must give the chain's bits wherever it answers.
TEST_P(DecimalConversionTest, ShortcutGivesTheChainsBits) {
    std::mt19937_64 random(42);
    int answered = 0;
    const int samples = 200000;
    for (int i = 0; i < samples; ++i) {
        const int digits = 1 + static_cast<int>(random() % 16);
        std::uint64_t n = random() % 10000000000000000ull;
        while (n >= 10 * integer_powers_of_ten[digits - 1]) n /= 10;
        if (n == 0) n = 1;
        const int e = static_cast<int>(random() % 45) - 22;
        int length = 1;
        while (length < 18 && n >= integer_powers_of_ten[length]) ++length;
        double direct = 0, chain = 0;
        if (!binary64_directly(n, e, direct)) continue;
        ++answered;
        ASSERT_TRUE(binary64_by_chain(n * integer_powers_of_ten[18 - length], e - (18 - length), chain));
        ASSERT_EQ(std::bit_cast<std::uint64_t>(direct), std::bit_cast<std::uint64_t>(chain)) << n << "e" << e;
    }
    // It answers nearly always, and leaves the chain the cases near a midpoint.
    EXPECT_GT(answered, samples * 95 / 100);
    EXPECT_LT(answered, samples);
}

// The Single of digits x 10^e the long way: the chain to binary64, the
// sign, then the store on the form in use.
struct ChainSingle {
    bool overflow;
    std::uint32_t bits;
};
ChainSingle single_by_chain(bool negative, std::uint64_t n, int e) {
    if (n == 0) return {false, 0};
    double magnitude = 0;
    if (!binary64_of_digits(n, e, magnitude)) return {true, 0};
    unsigned faults;
    const Single s = current_arithmetic().store_single(from_binary64(negative ? -magnitude : magnitude), faults);
    if (faults != fault_none) return {true, 0};
    return {false, std::bit_cast<std::uint32_t>(s)};
}

// A decimal with up to 19 digits, as the grammar's common shape gives it.
struct Decimal {
    bool negative;
    std::uint64_t n;
    int e;
};

// 18 digits of a binary64 value (so within 10^-17 of it), moved by -2..2
// in the last digit: the way to land next to a Single's midpoint.
Decimal decimal_near(double v, int nudge, bool negative) {
    char text[32];
    std::snprintf(text, sizeof text, "%.17e", v);
    std::uint64_t n = 0;
    for (const char* p = text; *p && *p != 'e'; ++p) {
        if (*p >= '0' && *p <= '9') n = n * 10 + static_cast<std::uint64_t>(*p - '0');
    }
    const int exponent = std::atoi(std::strchr(text, 'e') + 1);
    return {negative, n + static_cast<std::uint64_t>(nudge), exponent - 17};
}

// Random decimals over and beyond the Single range, the points where the
// rounding to Single turns (midpoints, the overflow threshold, half the
// smallest subnormal) and a few written exactly: wherever the one product
// answers, it gives the chain's bits or its overflow.
TEST_P(DecimalConversionTest, SingleByOneProductGivesTheChainsBits) {
    std::mt19937_64 random(7);
    std::vector<Decimal> cases;
    for (int i = 0; i < 200000; ++i) {
        const int digits = 1 + static_cast<int>(random() % 19);
        std::uint64_t n = random() % 10000000000000000000ull;
        while (digits < 19 && n >= integer_powers_of_ten[digits]) n /= 10;
        cases.push_back({random() % 2 == 0, n, static_cast<int>(random() % 120) - 75});
    }
    const int random_cases = static_cast<int>(cases.size());
    for (int i = 0; i < 100000; ++i) {
        const auto bits = static_cast<std::uint32_t>(random() % 0x7F7FFFFFu);  // up to the largest below FLT_MAX
        const double low = std::bit_cast<Single>(bits), high = std::bit_cast<Single>(bits + 1);
        cases.push_back(decimal_near((low + high) / 2, static_cast<int>(random() % 5) - 2, random() % 2 == 0));
    }
    for (const double turn : {0x1p128 - 0x1p103, 0x1p-150, 0x1p-126, 0x1.fffffep127 - 0x1p103}) {
        for (int nudge = -2; nudge <= 2; ++nudge) cases.push_back(decimal_near(turn, nudge, false));
    }
    // Midpoints written exactly, and values that need no rounding at all.
    for (const Decimal d : {Decimal{false, 83886085, -1}, Decimal{true, 167772170, -1}, Decimal{false, 5, -1},
                            Decimal{false, 1, 38}, Decimal{false, 1, 39}, Decimal{true, 1, -66},
                            Decimal{false, 9999999999999999999ull, -65}, Decimal{false, 0, 400}}) {
        cases.push_back(d);
    }

    int answered_random = 0, open = 0;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Decimal& d = cases[i];
        Single direct = 0;
        const SingleRoute route = single_directly(d.negative, d.n, d.e, direct);
        if (route == SingleRoute::open) {
            ++open;
            continue;
        }
        answered_random += static_cast<int>(i) < random_cases;
        const ChainSingle chain = single_by_chain(d.negative, d.n, d.e);
        const char* const sign = d.negative ? "-" : "";
        ASSERT_EQ(route == SingleRoute::overflow, chain.overflow) << sign << d.n << "e" << d.e;
        if (!chain.overflow) {
            ASSERT_EQ(std::bit_cast<std::uint32_t>(direct), chain.bits) << sign << d.n << "e" << d.e;
        }
    }
    // Nearly every decimal is answered; the ones next to a midpoint, or on
    // one (short integers times a power of ten), are left.
    EXPECT_GT(answered_random, random_cases * 995 / 1000);
    EXPECT_GT(open, 1000);
}

}  // namespace
}  // namespace archours
