#include "console/number_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "console/screen.h"
#include "arithmetic_forms.h"
#include "number_text_reference.h"
#include "program_fixture.h"

namespace archours {
namespace {

float single_of(std::uint32_t bits) { return std::bit_cast<float>(bits); }

// x as binary64, a not-a-number quieted with its sign and payload kept, by
// its bits: the conversion instruction need not keep them (RISC-V gives its
// one canonical NaN).
double widened(float x) {
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(x);
    if ((bits & 0x7F800000u) != 0x7F800000u || (bits & 0x7FFFFFu) == 0) return static_cast<double>(x);
    return std::bit_cast<double>(std::uint64_t{bits >> 31} << 63 | std::uint64_t{0x7FF8} << 48 |
                                 std::uint64_t{bits & 0x7FFFFFu} << 29);
}
double double_of(std::uint64_t bits) { return std::bit_cast<double>(bits); }

class NumberTextTest : public testing::ProgramTest,
                       public ::testing::WithParamInterface<const ArithmeticForm*> {
protected:
    void SetUp() override {
        start();
        use_arithmetic(*GetParam());
    }
};

TEST_P(NumberTextTest, DecimalDigitsOfTheEdgeValues) {
    struct Case {
        double x;
        char sign;
        const char* digits;
        int k;
    };
    const Case cases[] = {
        {0.0, ' ', "0", 0},
        {-0.0, ' ', "0", 0},
        {1.0, ' ', "1", 1},  // through the normalising step
        {10.0, ' ', "1", 2},
        {2.5, ' ', "25", 1},
        {-2.5, '-', "25", 1},
        {0.1f, ' ', "1000000014901161", 0},
        {0.9999999f, ' ', "9999998807907104", 0},
        {123456792.0, ' ', "123456792", 9},
        {std::numeric_limits<float>::max(), ' ', "3402823466385289", 39},
        {std::numeric_limits<float>::denorm_min(), ' ', "1401298464324817", -44},
        {1e-8f, ' ', "999999993922529", -8},
        // Beyond what a Single reaches: the largest and smallest binary64
        // take the third table level.
        {std::numeric_limits<double>::max(), ' ', "1797693134862316", 309},
        {std::numeric_limits<double>::denorm_min(), ' ', "4940656458412465", -323},
        {std::numeric_limits<double>::infinity(), ' ', "1#INF", 1},
        {-std::numeric_limits<double>::infinity(), '-', "1#INF", 1},
        {double_of(0x7FF8000000000000), ' ', "1#NAN", 1},
        {double_of(0xFFF8000000000000), '-', "1#IND", 1},
        {double_of(0xFFF8000000000001), '-', "1#NAN", 1},  // low fraction bit
        {double_of(0xFFFC000000000000), '-', "1#NAN", 1},  // other top bits
        {double_of(0x7FF0000000000001), ' ', "1#NAN", 1},  // top bits clear
    };
    for (const Case& c : cases) {
        const DecimalDigits d = to_decimal_digits(c.x);
        EXPECT_EQ(d.sign, c.sign) << c.x;
        EXPECT_EQ(d.text(), c.digits) << c.x;
        EXPECT_EQ(d.decimal_exponent, c.k) << c.x;
    }
}

TEST_P(NumberTextTest, NumberTextOfTheEdgeValues) {
    struct Case {
        float x;
        const char* text;
    };
    const Case cases[] = {
        {0.0f, " 0"},
        {-0.0f, " 0"},
        {5.0f, " 5"},
        {-5.0f, "-5"},
        {0.5f, " .5"},
        {-0.5f, "-.5"},
        {60.0f, " 60"},
        {-37.5f, "-37.5"},
        {12.345f, " 12.345"},
        {59.999f, " 59.999"},
        {59.99f, " 59.99"},
        {0.066f, " .066"},
        {0.1f, " .1"},
        {0.05f, " .05"},
        {0.001f, " .001"},
        {0.0001f, " .0001"},
        {0.0000001f, " .0000001"},
        {0.0000012f, " .0000012"},
        {0.00000012f, " 1.2E-07"},
        {0.00000001f, " 1E-08"},  // carry through all seven digits
        {0.01234567f, " 1.234567E-02"},
        {0.0012345f, " .0012345"},
        {1.5e-10f, " 1.5E-10"},
        {1.0f / 3.0f, " .3333333"},
        {2.0f / 3.0f, " .6666667"},
        {24.0f, " 24"},
        {1000000.0f, " 1000000"},
        {9999999.0f, " 9999999"},
        {10000000.0f, " 1E+07"},
        {1234568.5f, " 1234569"},
        {-1234568.5f, "-1234569"},
        {10000005.0f, " 1.000001E+07"},
        {12345678.0f, " 1.234568E+07"},
        {-12345678.0f, "-1.234568E+07"},
        {16777215.0f, " 1.677722E+07"},
        {123456789.0f, " 1.234568E+08"},
        {1e20f, " 1E+20"},
        {std::numeric_limits<float>::max(), " 3.402823E+38"},
        {std::numeric_limits<float>::denorm_min(), " 1.401298E-45"},
        {std::numeric_limits<float>::infinity(), " 1.#INF"},
        {-std::numeric_limits<float>::infinity(), "-1.#INF"},
        {single_of(0x7FC00000), " 1.#NAN"},
        {single_of(0xFFC00000), "-1.#IND"},
        {single_of(0xFFC00001), "-1.#NAN"},
        {single_of(0x7F800001), " 1.#NAN"},  // signalling: not quieted on the way
        {single_of(0xFFE00000), "-1.#NAN"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(format_single(c.x).view(), c.text) << std::bit_cast<std::uint32_t>(c.x);
    }
}

TEST_P(NumberTextTest, PrintSingleWritesOneItemWithItsBlank) {
    clear_screen();
    set_color(14);
    print_single(8.0f);
    print_single(-15.0f);
    print_single(1.999f);
    EXPECT_EQ(screen.row, 1);
    EXPECT_EQ(screen.column, 1 + 3 + 4 + 7);
    // The trailing blank counts in the line fit: the 13 characters alone
    // would end in column 80, with the blank they start on the next row.
    screen.column = 68;
    print_single(-12345678.0f);
    EXPECT_EQ(screen.row, 2);
    EXPECT_EQ(screen.column, 15);
    EXPECT_EQ(platform.row(1), " 8 -15  1.999");
    EXPECT_EQ(platform.row(2), "-1.234568E+07");
    // The blank is written like the digits, in the text colour.
    EXPECT_EQ(platform.display().cell(2, 14), (Cell{' ', 0x0E}));
    EXPECT_EQ(platform.display().cell(2, 15), (Cell{' ', 0x07}));
}

INSTANTIATE_TEST_SUITE_P(Forms, NumberTextTest, ::testing::ValuesIn(testing::all_forms()), testing::form_name);

// The fixed sample: boundaries and a million random patterns.
std::vector<std::uint32_t> sample_patterns() {
    std::vector<std::uint32_t> patterns;
    auto around = [&](float v) {
        const std::uint32_t b = std::bit_cast<std::uint32_t>(v);
        for (std::uint32_t d = 0; d < 3; ++d) {
            patterns.push_back(b - d);
            patterns.push_back(b + d);
            patterns.push_back((b - d) | 0x80000000u);
            patterns.push_back((b + d) | 0x80000000u);
        }
    };
    for (int e = -45; e <= 38; ++e) around(std::strtof(("1e" + std::to_string(e)).c_str(), nullptr));
    // Ties at the eighth digit: n + 0.5 for integers of eight digits, and
    // the same digits scaled down where the Single holds them exactly.
    for (float v : {1234568.5f, 9999999.5f, 8388607.5f, 16777215.0f, 10000005.0f, 99999995.0f, 0.5f,
                    0.125f, 0.9999999f, 1.5e-10f})
        around(v);
    for (std::uint32_t b : {0x00000000u, 0x00000001u, 0x00000002u, 0x007FFFFFu, 0x00800000u, 0x00400000u,
                            0x7F7FFFFFu, 0x7F7FFFFEu, 0x7F800000u, 0x7F800001u, 0x7FC00000u, 0x7FFFFFFFu,
                            0x7FA00000u, 0x7F880000u, 0x3F800000u}) {
        patterns.push_back(b);
        patterns.push_back(b | 0x80000000u);
    }
    std::mt19937 random(20240611);
    for (int i = 0; i < 1000000; ++i) patterns.push_back(static_cast<std::uint32_t>(random()));
    return patterns;
}

// The one product gives the chain's digits on the form in use: the first
// eight of its sixteen, rounded half up at the eighth, and its k. Every
// finite non-zero Single is answered (all_singles counts them all).
TEST_P(NumberTextTest, SevenDigitsByOneProductAreTheChains) {
    long finite = 0, answered = 0;
    for (const std::uint32_t bits : sample_patterns()) {
        const std::uint32_t magnitude = bits & 0x7FFFFFFFu;
        if (magnitude == 0 || magnitude >= 0x7F800000u) continue;
        ++finite;
        RoundedDigits direct;
        if (!seven_digits_directly(magnitude, direct)) continue;
        ++answered;
        const DecimalDigits chain = to_decimal_digits(static_cast<double>(single_of(magnitude)));
        std::uint32_t eight = 0;
        for (int i = 0; i < 8; ++i) {
            eight = eight * 10 + static_cast<std::uint32_t>(i < chain.digit_count ? chain.digits[i] - '0' : 0);
        }
        RoundedDigits want{(eight + 5) / 10, chain.decimal_exponent};
        if (want.digits == 10000000) want = {1000000, want.point + 1};
        ASSERT_EQ(direct.digits, want.digits) << std::hex << magnitude << std::dec << ": " << chain.text();
        ASSERT_EQ(direct.point, want.point) << std::hex << magnitude << std::dec << ": " << chain.text();
    }
    EXPECT_EQ(answered, finite);
}

struct Tally {
    long forms_differ = 0;
    long digits_unexplained = 0;
    long digits_other_rounding = 0;  // near the threshold, rounded the other way
    long text_unexplained = 0;
    long text_other_rounding = 0;
};

void check(std::uint32_t bits, const DecimalDigits& digits, const NumberText& text, Tally& tally) {
    const float x = single_of(bits);
    const reference::Expected want = reference::expected_for(x);
    const bool finite = (bits & 0x7F800000u) != 0x7F800000u;
    const std::string got_digits(digits.text());
    // The reference's digits are of the magnitude; a marker keeps its own.
    const bool digits_exact = got_digits == want.exact.digits && (!finite || digits.decimal_exponent == want.exact.exponent);
    if (!digits_exact) {
        if (want.near && got_digits == want.other.digits && digits.decimal_exponent == want.other.exponent) {
            ++tally.digits_other_rounding;
        } else if (++tally.digits_unexplained <= 10) {
            ADD_FAILURE() << std::hex << bits << std::dec << ": digits " << got_digits << " k "
                          << digits.decimal_exponent << ", exact expansion gives " << want.exact.digits << " k "
                          << want.exact.exponent;
        }
    }
    if (text.view() != want.exact.text) {
        if (want.near && text.view() == want.other.text) {
            ++tally.text_other_rounding;
        } else if (++tally.text_unexplained <= 10) {
            ADD_FAILURE() << std::hex << bits << std::dec << ": \"" << text.view() << "\", reference \""
                          << want.exact.text << "\"";
        }
    }
}

class NumberTextSample : public testing::ProgramTest {
protected:
    void SetUp() override { start(); }
};

TEST_F(NumberTextSample, BothFormsAgreeWithEachOtherAndTheReference) {
    const std::vector<std::uint32_t> patterns = sample_patterns();
    Tally tally;
    std::vector<NumberText> first_texts(patterns.size());
    std::vector<DecimalDigits> first_digits(patterns.size());
    const std::vector<const ArithmeticForm*> all = testing::all_forms();
    for (std::size_t f = 0; f < all.size(); ++f) {
        use_arithmetic(*all[f]);
        for (std::size_t i = 0; i < patterns.size(); ++i) {
            const float x = single_of(patterns[i]);
            const NumberText text = format_single(x);
            // format_single's digits are those of the widened value (a
            // quieted not-a-number keeps its marker).
            const DecimalDigits digits = to_decimal_digits(widened(x));
            if (f == 0) {
                first_texts[i] = text;
                first_digits[i] = digits;
                check(patterns[i], digits, text, tally);
            } else if (!(text == first_texts[i]) || digits.text() != first_digits[i].text() ||
                       digits.decimal_exponent != first_digits[i].decimal_exponent) {
                if (++tally.forms_differ <= 10)
                    ADD_FAILURE() << std::hex << patterns[i] << std::dec << ": " << all[f]->name << " \""
                                  << text.view() << "\", " << all[0]->name << " \"" << first_texts[i].view()
                                  << "\"";
            }
        }
    }
    EXPECT_EQ(tally.forms_differ, 0);
    EXPECT_EQ(tally.digits_unexplained, 0);
    EXPECT_EQ(tally.text_unexplained, 0);
    // Each of these lies within the scaling error of the threshold and is
    // explained one by one; their number is fixed by the sample and the
    // bias, and a bias one unit off moves it (921 gives 406, 923 gives 5787).
    EXPECT_EQ(tally.digits_other_rounding, 76);
    EXPECT_EQ(tally.text_other_rounding, 0);
    std::cout << patterns.size() << " patterns; sixteen digits on the other side of the threshold: "
              << tally.digits_other_rounding << "; texts that differ from the exact expansion's: "
              << tally.text_other_rounding << "\n";
    ::testing::Test::RecordProperty("digits_other_rounding", static_cast<int>(tally.digits_other_rounding));
    ::testing::Test::RecordProperty("text_other_rounding", static_cast<int>(tally.text_other_rounding));
}

}  // namespace
}  // namespace archours
