/*
 * Checks the conversion from decimal to binary64 from the bottom up. The table of powers is
 * compared with exact integers, scaling is compared with a 128-bit multiplication that uses this
 * table, and the shortcut is compared with the full chain. The table test runs once, while the
 * other two run for each arithmetic form, and results must agree to the last bit.
 */
#include "runtime/decimal_conversion.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <random>
#include <vector>

#include "arithmetic_forms.h"
#include "program_fixture.h"

namespace archours {
namespace {

// Entry k is 10^k. The shortcut test uses it to cut numbers to a digit count, to count digits and
// to pad with zeros.
constexpr std::uint64_t integer_powers_of_ten[19] = {
    1ull, 10ull, 100ull, 1000ull, 10000ull, 100000ull, 1000000ull, 10000000ull, 100000000ull, 1000000000ull,
    10000000000ull, 100000000000ull, 1000000000000ull, 10000000000000ull, 100000000000000ull,
    1000000000000000ull, 10000000000000000ull, 100000000000000000ull, 1000000000000000000ull};

class DecimalConversionTest : public testing::ProgramTest,
                              public ::testing::WithParamInterface<const ArithmeticForm*> {
protected:
    void SetUp() override {
        // start() makes its own choice of arithmetic, so the form under test has to be set after
        // it.
        start();
        use_arithmetic(*GetParam());
    }
};

INSTANTIATE_TEST_SUITE_P(Forms, DecimalConversionTest, ::testing::ValuesIn(testing::all_forms()),
                         testing::form_name);

// Exact unsigned integers, just enough to check the tables.
struct Big {
    // Zero is therefore the empty vector. compare() looks at the sizes first, so a leading zero
    // limb would make a number seem larger than it is.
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
    // Long multiplication, one row for each limb of a. The product has at most as many limbs as
    // both factors together, and trim() drops the top one if it stayed zero.
    friend Big operator*(const Big& a, const Big& b) {
        Big r;
        r.limbs.assign(a.limbs.size() + b.limbs.size(), 0);
        for (std::size_t i = 0; i < a.limbs.size(); ++i) {
            std::uint64_t carry = 0;
            for (std::size_t j = 0; j < b.limbs.size(); ++j) {
                // This cannot overflow: (2^32 - 1)^2 + 2 (2^32 - 1) is exactly 2^64 - 1.
                const std::uint64_t t = std::uint64_t{a.limbs[i]} * b.limbs[j] + r.limbs[i + j] + carry;
                r.limbs[i + j] = static_cast<std::uint32_t>(t);
                carry = t >> 32;
            }
            // Earlier rows ended one limb lower, so this place is still zero and can simply be
            // assigned.
            r.limbs[i + b.limbs.size()] = static_cast<std::uint32_t>(carry);
        }
        r.trim();
        return r;
    }
    // Whole limbs first, then the remaining bits: a shift by 35 puts one zero limb at the bottom
    // and moves the rest by 3. The count must not be negative.
    Big shifted_left(int bits) const {
        Big r;
        r.limbs.assign(static_cast<std::size_t>(bits / 32), 0);
        std::uint32_t carry = 0;
        const int s = bits % 32;
        for (std::uint32_t l : limbs) {
            // A shift by 0 bits is kept apart because l >> 32 is undefined for a 32-bit value.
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
        // Subtracting the smaller from the larger leaves no borrow after the top limb.
        const Big& hi = compare(a, b) >= 0 ? a : b;
        const Big& lo = compare(a, b) >= 0 ? b : a;
        Big r = hi;
        std::int64_t borrow = 0;
        for (std::size_t i = 0; i < r.limbs.size(); ++i) {
            // Signed 64-bit, so that a negative result shows the borrow: 0 - 1 gives -1, and
            // adding 2^32 stores 0xFFFFFFFF.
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
bool is_nearest_power(const Extended& entry, int n) {
    if ((entry.significand >> 63) != 1 || entry.sign) return false;
    // The significand is taken as an integer, hence the extra 63 besides the bias. 1.0 has
    // exponent 16383 and significand 2^63, so g is -63.
    const int g = entry.exponent - 16383 - 63;
    const Big sig = Big::of(entry.significand);
    const Big ten = Big::power(10, n < 0 ? -n : n);
    Big value, target, ulp;
    if (n >= 0) {
        value = g >= 0 ? sig.shifted_left(g) : sig;
        target = g >= 0 ? ten : ten.shifted_left(-g);
        ulp = g >= 0 ? Big::of(1).shifted_left(g) : Big::of(1);
    } else {
        // sig x 2^g against 10^n, times 10^-n x 2^-g (g is negative here).
        value = sig * ten;
        // For 10^-1, g is -67 and the significand 0xCCCCCCCCCCCCCCCD. Times 10 that is 2^67 + 2, a
        // distance of 2, and twice 2 is within the unit of 10.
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
                // The digit d at this level stands for d x 8^level, so d = 3 at level 1 is 10^24.
                // A digit of 0 needs no entry, which is why the index is d - 1.
                int n = d << (3 * level);
                if (sign) n = -n;
                EXPECT_TRUE(is_nearest_power(powers_of_ten[sign][level][d - 1], n)) << "10^" << n;
            }
        }
    }
    // The checker itself refuses an entry one unit off.
    Extended off = powers_of_ten[1][1][3];
    // Index 3 at level 1 is the digit 4, and 4 << 3 is 32, so this is the entry for 10^-32.
    off.significand += 1;
    EXPECT_FALSE(is_nearest_power(off, -32));
}

// Positive normal operands only: the exact 128-bit product rounded to 64
// bits, nearest, ties to even. A model independent of both forms.
Extended model_multiply(const Extended& a, const Extended& b) {
    unsigned __int128 p = static_cast<unsigned __int128>(a.significand) * b.significand;
    // The 1 assumes a product of at least 2^127. For 1.0 x 1.0 the product is 2^126, so it is
    // shifted up once and the exponent returns to 16383.
    int exponent = a.exponent + b.exponent - 16383 + 1;
    if ((p >> 127) == 0) {
        p <<= 1;
        --exponent;
    }
    std::uint64_t sig = static_cast<std::uint64_t>(p >> 64);
    const std::uint64_t rest = static_cast<std::uint64_t>(p);
    const std::uint64_t half = std::uint64_t{1} << 63;
    if (rest > half || (rest == half && (sig & 1))) {
        // Rounding up a significand of all ones wraps to 0. The value is then the next power of
        // two: top bit alone, exponent one higher.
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
            // Every multiplication rounds, so the order affects the last bits. For m = 83, octal
            // 123, it is 10^3, then 10^16, then 10^64.
            if (rest & 7u) expected = model_multiply(expected, powers_of_ten[m < 0][level][(rest & 7u) - 1]);
        }
        EXPECT_EQ(scale_by_power_of_ten(start, m), expected) << "m = " << m;
    }
}

// The one-operation shortcut must give the chain's bits wherever it answers.
TEST_P(DecimalConversionTest, ShortcutGivesTheChainsBits) {
    // The fixed seed and the plain remainders below give the same samples on every run.
    std::mt19937_64 random(42);
    // Counted because a shortcut that declined every sample would otherwise pass.
    int answered = 0;
    const int samples = 200000;
    for (int i = 0; i < samples; ++i) {
        const int digits = 1 + static_cast<int>(random() % 16);
        std::uint64_t n = random() % 10000000000000000ull;
        while (n >= 10 * integer_powers_of_ten[digits - 1]) n /= 10;
        // Zero has no leading digit and could not be padded to 18 digits below.
        if (n == 0) n = 1;
        const int e = static_cast<int>(random() % 45) - 22;
        int length = 1;
        while (length < 18 && n >= integer_powers_of_ten[length]) ++length;
        double direct = 0, chain = 0;
        if (!binary64_directly(n, e, direct)) continue;
        ++answered;
        // The chain gets the same value with 18 digits: 407e5 has length 3 and becomes 407 x 10^15
        // with exponent -10.
        ASSERT_TRUE(binary64_by_chain(n * integer_powers_of_ten[18 - length], e - (18 - length), chain));
        ASSERT_EQ(std::bit_cast<std::uint64_t>(direct), std::bit_cast<std::uint64_t>(chain)) << n << "e" << e;
    }
    // It answers nearly always, and leaves the chain the cases near a midpoint.
    EXPECT_GT(answered, samples * 95 / 100);
    EXPECT_LT(answered, samples);
}

}  // namespace
}  // namespace archours
