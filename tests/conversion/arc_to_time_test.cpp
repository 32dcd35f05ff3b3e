#include "conversion/arc_to_time.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <random>
#include <vector>

#include "arithmetic_forms.h"
#include "program_fixture.h"
#include "runtime/frame.h"

namespace archours {
namespace {

class ArcToTimeTest : public testing::ProgramTest,
                      public ::testing::WithParamInterface<const ArithmeticForm*> {
protected:
    void SetUp() override {
        start();
        use_arithmetic(*GetParam());
    }
};

std::uint32_t bits_of(Single x) { return std::bit_cast<std::uint32_t>(x); }

// The steps in the order the computation marks them.
std::vector<int> marked_steps;
void record_step(int step) { marked_steps.push_back(step); }

// The expected Singles as bit patterns, worked out with exact rational
// arithmetic rounded step by step (64-bit intermediates, 24-bit stores).
TEST_P(ArcToTimeTest, ConvertsWithSingleStoresAndOneCarryEach) {
    constexpr Single largest = std::numeric_limits<Single>::max();
    struct Case {
        Single degrees, minutes, seconds;
        std::uint32_t hours, time_minutes, time_seconds, shown;
    };
    const Case cases[] = {
        {0, 0, 0, 0x00000000, 0x00000000, 0x00000000, 0x00000000},
        {15, 0, 0, 0x3F800000, 0x00000000, 0x00000000, 0x00000000},
        {360, 0, 0, 0x41C00000, 0x00000000, 0x00000000, 0x00000000},  // no wrap at 24
        {7, 30, 0, 0x00000000, 0x41F00000, 0x00000000, 0x00000000},
        {12, 34, 56, 0x00000000, 0x42480000, 0x419DDDD6, 0x419DDD2F},    // 19.733318, 19.733
        {123, 45, 30, 0x41000000, 0x41700000, 0x3FFFE980, 0x3FFFDF3B},   // 1.9993134, 1.999
        {359, 59, 59.9f, 0x41B80000, 0x426C0000, 0x426FF5F4, 0x426FF5C3}, // 59.990189, 59.99
        {0, 0, 1, 0x00000000, 0x00000000, 0x3D888889, 0x3D872B02},       // 0.06666667, 0.066
        {0, 0, 900, 0x00000000, 0x3F800000, 0x00000000, 0x00000000},     // 60 s: carried
        {0, 0, 1800, 0x00000000, 0x3F800000, 0x42700000, 0x42700000},    // 120 s: once only
        {0, 1800, 0, 0x3F800000, 0x42700000, 0x00000000, 0x00000000},
        {0, 885, 900, 0x3F800000, 0x00000000, 0x00000000, 0x00000000},   // seconds carry sets off minutes
        {-37.5f, 0, 0, 0xC0400000, 0x41F00000, 0x00000000, 0x00000000},  // -3 h 30 min
        {-1, -1, -1, 0xBF800000, 0x425C0000, 0x425FBBCC, 0x425FBB64},    // 55.933395, 55.933
        {0, 59.9999f, 0, 0x00000000, 0x40400000, 0x426FFF97, 0x426FFEFA}, // cut, never rounded up
        {largest, 0, 0, 0x7D888888, 0x00000000, 0x00000000, 0x00000000},
        {0, largest, 0, 0x3F800000, 0x7D888888, 0x00000000, 0x00000000},
        {0, 0, largest, 0x00000000, 0x3F800000, 0x7D888888, 0x7D888888},
        {-largest, -largest, -largest, 0xFD888888, 0xFD888888, 0xFD888888, 0xFD888888},
        {-0.0f, -0.0f, -0.0f, 0x80000000, 0x00000000, 0x00000000, 0x00000000},  // -0 hours kept
    };
    for (const Case& c : cases) {
        marked_steps.clear();
        const ArcToTime t = convert_arc_to_time(c.degrees, c.minutes, c.seconds, record_step);
        SCOPED_TRACE(::testing::Message() << c.degrees << ", " << c.minutes << ", " << c.seconds);
        EXPECT_EQ(marked_steps, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8}));
        EXPECT_EQ(bits_of(t.time_hours), c.hours);
        EXPECT_EQ(bits_of(t.time_minutes), c.time_minutes);
        EXPECT_EQ(bits_of(t.time_seconds), c.time_seconds);
        EXPECT_EQ(bits_of(t.shown_seconds), c.shown);
    }
}

// A fault names the step it happened in. An infinity is never typed, but it
// makes step 2, where the fraction of the hours goes into the minutes, an
// invalid operation (infinity minus infinity).
TEST_P(ArcToTimeTest, AFaultIsReportedAtItsStep) {
    ErrorCatcher catcher;
    marked_steps.clear();
    try {
        convert_arc_to_time(std::numeric_limits<Single>::infinity(), 0, 0, record_step);
        ADD_FAILURE() << "no error";
    } catch (const CaughtError& e) {
        EXPECT_EQ(e.number, error_overflow);
    }
    EXPECT_EQ(marked_steps, (std::vector<int>{1, 2}));
}

// What a conversion shows: the four Singles' bits, the error it raised (0
// for none) and the steps it marked.
struct Outcome {
    std::uint32_t bits[4] = {};
    std::uint16_t error = 0;
    std::vector<int> steps;
    friend bool operator==(const Outcome&, const Outcome&) = default;
};

using Conversion = ArcToTime (*)(Single, Single, Single, StepMarker);

Outcome outcome_of(Conversion convert, Single degrees, Single minutes, Single seconds) {
    Outcome o;
    marked_steps.clear();
    try {
        ErrorCatcher catcher;
        const ArcToTime t = convert(degrees, minutes, seconds, record_step);
        o.bits[0] = bits_of(t.time_hours);
        o.bits[1] = bits_of(t.time_minutes);
        o.bits[2] = bits_of(t.time_seconds);
        o.bits[3] = bits_of(t.shown_seconds);
    } catch (const CaughtError& e) {
        o.error = e.number;
    }
    o.steps = marked_steps;
    return o;
}

// An arc value as the checks aim it: any pattern, a typed-like number, or a
// multiple of 7.5 (whole and half hours) or of 450 (30 and 60 of a lower
// unit) a few units in the last place off, zeros of both signs among them,
// where the round-downs and the carries turn.
Single aimed_value(std::mt19937_64& g) {
    const auto pick = g() % 8;
    if (pick == 0) return std::bit_cast<Single>(static_cast<std::uint32_t>(g()));  // infinities, NaNs too
    if (pick < 4) {
        const auto whole = static_cast<double>(g() % 1441) - 720;
        return static_cast<Single>(whole + static_cast<double>(g() % 10000000) / 1e7);
    }
    const auto multiple = static_cast<float>(g() % 481) * (pick < 6 ? 7.5f : 450.0f);
    const std::uint32_t sign = g() % 2 ? 0x80000000u : 0u;
    const auto off = static_cast<std::uint32_t>(g() % 7);
    const std::uint32_t bits = multiple == 0 ? sign | off : (std::bit_cast<std::uint32_t>(multiple) | sign) + off - 3;
    return std::bit_cast<Single>(bits);
}

// 200,000 triples, or ARCHOURS_ARITH_CASES for a longer run.
std::uint64_t chain_cases() {
    if (const char* s = std::getenv("ARCHOURS_ARITH_CASES")) {
        const long long n = std::atoll(s);
        if (n > 0) return static_cast<std::uint64_t>(n);
    }
    return 200000;
}

// A form's own chain, where it has one, shows what the steps one operation
// at a time show, for every value and every fault.
TEST_P(ArcToTimeTest, TheFormsChainShowsWhatTheStepsShow) {
    if (GetParam()->arc_to_time == nullptr) GTEST_SKIP() << GetParam()->name << " has no chain of its own";
    std::mt19937_64 g(20261226);
    int differ = 0;
    const std::uint64_t count = chain_cases();
    for (std::uint64_t i = 0; i < count && differ < 5; ++i) {
        const Single d = aimed_value(g), m = aimed_value(g), s = aimed_value(g);
        const Outcome whole = outcome_of(convert_arc_to_time, d, m, s);
        const Outcome steps = outcome_of(convert_arc_to_time_by_steps, d, m, s);
        if (!(whole == steps)) {
            ++differ;
            ADD_FAILURE() << std::hex << bits_of(d) << " " << bits_of(m) << " " << bits_of(s) << ": chain "
                          << whole.bits[0] << " " << whole.bits[1] << " " << whole.bits[2] << " " << whole.bits[3]
                          << " error " << whole.error << ", steps " << steps.bits[0] << " " << steps.bits[1] << " "
                          << steps.bits[2] << " " << steps.bits[3] << " error " << steps.error;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Forms, ArcToTimeTest, ::testing::ValuesIn(testing::all_forms()),
                         testing::form_name);

}  // namespace
}  // namespace archours
