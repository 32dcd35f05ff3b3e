#include "console/line_input.h"

#include <gtest/gtest.h>
#ifndef ARCHOURS_NO_MPFR
#include <mpfr.h>
#endif

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "console/screen.h"
#include "arithmetic_forms.h"
#include "program_fixture.h"

namespace archours {
namespace {

ParseOutcome value_of(float f) { return ParseOutcome{ParseOutcome::accepted, 0, f}; }
ParseOutcome bits_of(std::uint32_t bits) { return value_of(std::bit_cast<float>(bits)); }
const ParseOutcome refused{};
const ParseOutcome overflow{ParseOutcome::failed, 6, 0};
const ParseOutcome type_mismatch{ParseOutcome::failed, 13, 0};

std::string describe(const ParseOutcome& o) {
    switch (o.kind) {
    case ParseOutcome::accepted: {
        char text[64];
        std::snprintf(text, sizeof text, "value %.9g (bits %08X)", static_cast<double>(o.value),
                      std::bit_cast<std::uint32_t>(o.value));
        return text;
    }
    case ParseOutcome::refused: return "refused";
    case ParseOutcome::failed: return "error " + std::to_string(o.error);
    }
    return "?";
}

class ParseSingleTest : public testing::ProgramTest, public ::testing::WithParamInterface<const ArithmeticForm*> {
protected:
    void SetUp() override {
        start();
        use_arithmetic(*GetParam());
    }
    void expect(const std::string& text, const ParseOutcome& expected) {
        const ParseOutcome got = parse_single(text);
        EXPECT_TRUE(got == expected) << "\"" << text << "\": got " << describe(got) << ", expected "
                                     << describe(expected);
    }
};

INSTANTIATE_TEST_SUITE_P(Forms, ParseSingleTest, ::testing::ValuesIn(testing::all_forms()), testing::form_name);

struct GrammarCase {
    std::string text;
    ParseOutcome outcome;
};

TEST_P(ParseSingleTest, Grammar) {
    const GrammarCase cases[] = {
        // An empty mantissa is zero; a sign alone gives +0, not -0.
        {"", value_of(0)}, {"   ", value_of(0)}, {"+", value_of(0)}, {"-", value_of(0)}, {".", value_of(0)},
        {"..", value_of(0)}, {"E5", value_of(0)}, {"e", value_of(0)}, {"-0", value_of(0)}, {"-0E5", value_of(0)},
        // Blanks inside decimal numbers; the exponent letter with or without digits.
        {"1 2 3", value_of(123)}, {" - 1 . 5 e 2 ", value_of(-150)}, {"1e", value_of(1)}, {"1E-", value_of(1)},
        {"2.5e+1", value_of(25)}, {"1D2", value_of(100)}, {"1d-2", value_of(0.01f)}, {"007", value_of(7)},
        {"+ 5", value_of(5)}, {"1 E - 2", value_of(0.01f)}, {".5", value_of(0.5f)}, {"5.", value_of(5)},
        // Refused: anything left over.
        {"abc", refused}, {"1,2", refused}, {"12abc", refused}, {"5x", refused}, {"1..2", refused},
        {"--5", refused}, {"1E2.5", refused}, {"\"5\"", refused}, {"1+5", refused}, {"5-", refused},
        {"...", refused}, {"..5", refused}, {"..E5", refused}, {"1E5E5", refused}, {"5 !", value_of(5)},
        {"&H 10", refused}, {"&H10 !", refused}, {"&18", refused}, {"&HG", refused}, {"& H10", refused},
        // Suffixes.
        {"5!", value_of(5)}, {"5#", value_of(5)}, {"5%", value_of(5)}, {"5 %", value_of(5)}, {"12&", value_of(12)},
        {"32767%", value_of(32767)}, {"-32768%", value_of(-32768)}, {"000032767%", value_of(32767)},
        {"2147483647&", value_of(2147483647.0f)}, {"-2147483648&", value_of(-2147483648.0f)},
        {"1.5%", type_mismatch}, {"40000%", type_mismatch}, {"32768%", type_mismatch}, {"-32769%", type_mismatch},
        {"1E3&", type_mismatch}, {"1.5&", type_mismatch}, {"3000000000&", type_mismatch},
        {"2147483648&", type_mismatch}, {"%", type_mismatch}, {"-&", type_mismatch}, {"5.%", type_mismatch},
        {"1" + std::string(400, '0') + "%", type_mismatch},
        // The first failure decides.
        {"1.5%x", type_mismatch}, {"1E400x", overflow}, {"1E400%", type_mismatch}, {"1E400!", overflow},
        {"1E39 5", overflow},
        // Radix numbers.
        {"&H10", value_of(16)}, {"&h10", value_of(16)}, {"&O17", value_of(15)}, {"&o17", value_of(15)},
        {"&17", value_of(15)}, {"&HFFFF", value_of(-1)}, {"&HFFFF!", value_of(-1)}, {"&HFFFF&", value_of(65535)},
        {"&H8000", value_of(-32768)}, {"&H10000", value_of(65536)}, {"&HFFFFFFFF", value_of(-1)},
        {"&H-A", value_of(-10)}, {"&H+A", value_of(10)}, {"&", value_of(0)}, {"&H", value_of(0)},
        {"&O", value_of(0)}, {"  &H10  ", value_of(16)}, {"&H7FFF%", value_of(32767)},
        {"&H-8000%", value_of(-32768)}, {"&HFFFF%", type_mismatch}, {"&H%", type_mismatch}, {"&%", type_mismatch},
        {"&H&", type_mismatch}, {"&H80000000&", type_mismatch}, {"&H-80000000&", value_of(-2147483648.0f)},
        {"&H1234567", value_of(19088744)},  // 25 bits: the tie goes to even
        {"&H-FFFFFFFF", value_of(1)},       // negated in 32 bits
        {"&O37777777777", value_of(-1)},
        // A radix number beyond 32 bits overflows.
        {"&H100000000", overflow}, {"&O40000000000", overflow}, {"&H100000000x", overflow},
        {"&H100000000&", type_mismatch}, {"&H-100000000", overflow},
        // Magnitudes.
        {"3.4028235E38", bits_of(0x7F7FFFFF)}, {"3.4028236E38", overflow}, {"1E39", overflow},
        {"1E400", overflow}, {"-1E39", overflow}, {"1" + std::string(300, '0'), overflow},
        {"1E-50", bits_of(0x00000000)}, {"-1E-50", bits_of(0x80000000)}, {"1E-45", bits_of(0x00000001)},
        {"1E-99999", bits_of(0)}, {"1E99999", overflow}, {"0E99999", value_of(0)}, {"0.1", bits_of(0x3DCCCCCD)},
        {"0." + std::string(200, '0') + "1E201", value_of(1)},
        {std::string(200, '0') + "1.5", value_of(1.5f)},
        // Three roundings: to 1 + 2^-24 in binary64, then the tie to even.
        // A correctly rounded conversion gives 1 + 2^-23 for both.
        {"1.0000000596046448", bits_of(0x3F800000)},
        {"1.00000005960464477539062500001", bits_of(0x3F800000)},
    };
    for (const GrammarCase& c : cases) expect(c.text, c.outcome);
}

// Digits from the nineteenth on are dropped, not rounded. 1 + 2^-24 + 2^-53
// is 1.00000005960464488641...: below it binary64 gives 1 + 2^-24, the tie
// between 1 and its successor, and Single the even one, 1; above it,
// binary64 gives the next value up and Single 1 + 2^-23.
TEST_P(ParseSingleTest, DigitsAfterTheEighteenthAreDropped) {
    expect("1.0000000596046448864", bits_of(0x3F800000));
    expect("1.00000005960464488999999", bits_of(0x3F800000));
    expect("1.00000005960464489", bits_of(0x3F800001));  // the eighteenth digit counts
    expect("10000000596046448864E-19", bits_of(0x3F800000));
}

#ifndef ARCHOURS_NO_MPFR
// ---- Random decimals against references that share no code with it ----

// The parts of a generated decimal, from which the references work.
struct Decimal {
    bool negative = false;
    std::string whole, fraction;  // digits
    long exponent = 0;             // as written
    std::string text;              // the typed line, blanks and all
    std::string plain;             // the same in the C library's syntax
};

class DecimalMaker {
public:
    explicit DecimalMaker(unsigned seed) : random_(seed) {}

    Decimal make() {
        Decimal d;
        const int sign = pick(3);
        d.negative = sign == 2;
        d.whole = std::string(static_cast<std::size_t>(pick(3)), '0') + digits(pick(12));
        d.fraction = digits(pick(4) == 0 ? pick(25) : pick(10));
        const int kind = pick(10);
        if (kind < 7) {
            // Aim at the Single range.
            const long target = pick(90) - 48;
            d.exponent = target - static_cast<long>(d.whole.size());
        } else if (kind < 9) {
            d.exponent = pick(801) - 400;
        } else {
            d.exponent = (pick(2) ? 1 : -1) * (32760 + pick(20));
        }
        const char letters[] = "EeDd";
        std::string exponent = std::to_string(std::labs(d.exponent));
        std::string typed = std::string(sign == 0 ? "" : sign == 1 ? "+" : "-") + d.whole + "." + d.fraction +
                            letters[pick(4)] + (d.exponent < 0 ? "-" : pick(2) ? "+" : "") + exponent;
        d.plain = std::string(d.negative ? "-" : "") + d.whole + "." + d.fraction + "e" +
                  (d.exponent < 0 ? "-" : "") + exponent;
        d.text = pick(3) == 0 ? with_blanks(typed) : typed;
        return d;
    }

private:
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }
    std::string digits(int n) {
        std::string s;
        for (int i = 0; i < n; ++i) s += static_cast<char>('0' + pick(10));
        return s;
    }
    std::string with_blanks(const std::string& s) {
        std::string out;
        for (char c : s) {
            if (pick(4) == 0) out += ' ';
            out += c;
        }
        return out + (pick(2) ? " " : "");
    }

    std::mt19937 random_;
};

struct Mpfr {
    explicit Mpfr(mpfr_prec_t precision) { mpfr_init2(v, precision); }
    ~Mpfr() { mpfr_clear(v); }
    Mpfr(const Mpfr&) = delete;
    Mpfr& operator=(const Mpfr&) = delete;
    mpfr_t v;
};

// The nearest extended value to 10^n.
void extended_power_of_ten(mpfr_t out, long n) {
    Mpfr ten(8);
    mpfr_set_ui(ten.v, 10, MPFR_RNDN);
    mpfr_pow_si(out, ten.v, n, MPFR_RNDN);
}

// Rounds to binary64, subnormals on the grid of 2^-1074.
double to_double(const mpfr_t x) {
    Mpfr smallest_normal(8);
    mpfr_set_ui_2exp(smallest_normal.v, 1, -1022, MPFR_RNDN);
    if (mpfr_cmpabs(x, smallest_normal.v) >= 0) return mpfr_get_d(x, MPFR_RNDN);
    Mpfr scaled(mpfr_get_prec(x));
    mpfr_mul_2si(scaled.v, x, 1074, MPFR_RNDN);
    mpfr_rint(scaled.v, scaled.v, MPFR_RNDN);
    return std::ldexp(mpfr_get_d(scaled.v, MPFR_RNDN), -1074);
}

struct Significant {
    std::string digits;  // from the first non-zero one
    long position = 0;   // decimal position of the first one
};

Significant significant_digits(const Decimal& d) {
    const std::string all = d.whole + d.fraction;
    Significant s;
    const std::size_t first = all.find_first_not_of('0');
    if (first == std::string::npos) return s;
    s.digits = all.substr(first);
    const long whole = static_cast<long>(d.whole.size());
    s.position = whole - 1 - static_cast<long>(first);
    return s;
}

// The conversion as a chain of MPFR operations at 64 bits: 18 digits, the
// scale clamped, the octal digits of the scale, then binary64 and Single.
ParseOutcome chain_reference(const Decimal& d) {
    const Significant s = significant_digits(d);
    if (s.digits.empty()) return value_of(0);
    std::string kept = s.digits.substr(0, 18);
    kept.resize(18, '0');
    const long exponent = std::clamp(d.exponent, -32767L, 32767L);
    const long k = std::clamp(exponent + s.position - 17, -346L, 314L);
    Mpfr x(64), power(64);
    mpfr_set_str(x.v, kept.c_str(), 10, MPFR_RNDN);
    for (long level = 0, place = 1; level < 3; ++level, place *= 8) {
        const long digit = (std::labs(k) / place) % 8;
        if (digit == 0) continue;
        extended_power_of_ten(power.v, k < 0 ? -digit * place : digit * place);
        mpfr_mul(x.v, x.v, power.v, MPFR_RNDN);
    }
    if (mpfr_cmp_d(x.v, DBL_MAX) >= 0) return overflow;
    double binary64 = to_double(x.v);
    if (d.negative) binary64 = -binary64;
    if (std::fabs(binary64) >= 0x1.ffffffp127) return overflow;
    return value_of(static_cast<float>(binary64));
}

// A correctly rounded conversion agrees with the three roundings when no
// digit is dropped, the scale is not clamped, and the exact value lies
// farther than 2^-52 of its magnitude from every point where the rounding to
// Single turns: the chain is then within 6.01 * 2^-64 (three entries and
// three products) plus 2^-53 (binary64) of the exact value, on the same
// side of that point. A nearly exact value too small for a binary64 normal
// number is far from every such point and gives zero both ways.
bool rounding_cannot_differ(const Decimal& d, float correct) {
    const Significant s = significant_digits(d);
    if (s.digits.empty() || s.digits.size() > 18 || std::isinf(correct)) return false;
    const long k = d.exponent + s.position - 17;
    if (k < -346 || k > 314) return false;
    Mpfr exact(1200), boundary(200), gap(1200);
    mpfr_set_str(exact.v, (s.digits + "e" + std::to_string(d.exponent + s.position + 1 - static_cast<long>(s.digits.size()))).c_str(),
                 10, MPFR_RNDN);
    if (d.negative) mpfr_neg(exact.v, exact.v, MPFR_RNDN);
    for (const float toward : {-INFINITY, INFINITY}) {
        const float neighbour = std::nextafter(correct, toward);
        mpfr_set_flt(boundary.v, correct, MPFR_RNDN);
        if (std::isinf(neighbour)) {
            mpfr_set_ui_2exp(gap.v, 1, 128, MPFR_RNDN);
            if (neighbour < 0) mpfr_neg(gap.v, gap.v, MPFR_RNDN);
            mpfr_add(boundary.v, boundary.v, gap.v, MPFR_RNDN);
        } else {
            mpfr_add_d(boundary.v, boundary.v, static_cast<double>(neighbour), MPFR_RNDN);
        }
        mpfr_div_2ui(boundary.v, boundary.v, 1, MPFR_RNDN);
        mpfr_sub(gap.v, exact.v, boundary.v, MPFR_RNDN);
        mpfr_abs(gap.v, gap.v, MPFR_RNDN);
        mpfr_mul_2si(gap.v, gap.v, 52, MPFR_RNDN);
        if (mpfr_cmpabs(gap.v, exact.v) <= 0) return false;
    }
    return true;
}

TEST_P(ParseSingleTest, RandomDecimalsFollowTheChainOfRoundings) {
    DecimalMaker maker(20261223);
    int compared_to_correct = 0;
    for (int i = 0; i < 30000; ++i) {
        const Decimal d = maker.make();
        const ParseOutcome got = parse_single(d.text);
        const ParseOutcome chain = chain_reference(d);
        ASSERT_TRUE(got == chain) << "\"" << d.text << "\": got " << describe(got) << ", chain " << describe(chain);
        const float correct = std::strtof(d.plain.c_str(), nullptr);
        if (!rounding_cannot_differ(d, correct)) continue;
        ++compared_to_correct;
        ASSERT_TRUE(got == value_of(correct)) << "\"" << d.text << "\": got " << describe(got) << ", correctly rounded "
                                              << describe(value_of(correct));
    }
    // The generator must reach the interesting places, or the checks above say little.
    EXPECT_GT(compared_to_correct, 10000);
}
#else
TEST_P(ParseSingleTest, RandomDecimalsFollowTheChainOfRoundings) {
    GTEST_SKIP() << "no MPFR for this target: the random decimals are held against it only in builds "
                    "for targets that have it";
}
#endif

// ---- The question ----

class InputSingleTest : public testing::ProgramTest {
protected:
    void begin() {
        start();
        clear_screen();
    }
};

TEST_F(InputSingleTest, AcceptedLineEndsTheRow) {
    platform.type("123\r");
    begin();
    EXPECT_EQ(input_single("degrees.............. "), 123.0f);
    EXPECT_EQ(platform.row(1), "degrees.............. 123");
    EXPECT_EQ(screen.row, 2);
    EXPECT_EQ(screen.column, 1);
}

TEST_F(InputSingleTest, RefusedLineAsksAgain) {
    platform.type("abc\r");
    platform.type("1E39\r");
    platform.type("1.5%\r");
    platform.type("\r");
    begin();
    EXPECT_EQ(std::bit_cast<std::uint32_t>(input_single("n? ")), 0u);
    const std::string rows[] = {"n? abc", "", "Redo from start",
                                "n? 1E39", "", "Overflow", "Redo from start",
                                "n? 1.5%", "", "Type mismatch", "Redo from start",
                                "n?"};
    for (int r = 0; r < 12; ++r) EXPECT_EQ(platform.row(r + 1), rows[r]) << "row " << r + 1;
    EXPECT_EQ(screen.row, 13);
}

TEST_F(InputSingleTest, LineEndsScrollAtTheBottom) {
    platform.type("x\r5\r");
    begin();
    print_line("top");
    screen.row = screen.view_bottom;
    EXPECT_EQ(input_single("p "), 5.0f);
    // Four line ends from the bottom row: the prompt row went up four rows.
    EXPECT_EQ(platform.row(20), "p x");
    EXPECT_EQ(platform.row(21), "");
    EXPECT_EQ(platform.row(22), "Redo from start");
    EXPECT_EQ(platform.row(23), "p 5");
    EXPECT_EQ(platform.row(24), "");
    EXPECT_EQ(platform.row(1), "");  // "top" scrolled away
}

TEST_F(InputSingleTest, RedirectedOutputGetsPromptLineAndMessages) {
    platform.stdout_console = false;
    platform.type("x\r7\r");
    begin();
    EXPECT_EQ(input_single("p "), 7.0f);
    EXPECT_EQ(platform.stdout_bytes, "p x\r\n\r\nRedo from start\r\np 7\r\n");
    // The screen showed the typing and moved on by itself.
    EXPECT_EQ(platform.row(1), "x");
    EXPECT_EQ(platform.row(2), "7");
    EXPECT_EQ(screen.row, 3);
}

TEST_F(InputSingleTest, RedirectedInputAndOutput) {
    platform.stdout_console = false;
    platform.stdin_console = false;
    platform.stdin_bytes = "1,2\n-3\n";
    begin();
    EXPECT_EQ(input_single("p "), -3.0f);
    EXPECT_EQ(platform.stdout_bytes, "p 1,2\r\n\r\nRedo from start\r\np -3\r\n");
    EXPECT_EQ(platform.row(1), "");
}

}  // namespace
}  // namespace archours
