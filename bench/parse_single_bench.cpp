// parse_single against the C++ and the C library conversions to float, on
// the same strings. Runs interleaved with repetitions; the ratios of the
// medians (above 1: parse_single is slower) are printed at the end.
//
// Three sets: numbers as the dialogue gets them (integers and decimals);
// the same with an exponent on every fourth, all but 1 of the 1,024 settled
// by one binary64 product; and numbers that each take the extended chain
// (17 digits within a few units of binary64 of a point where the rounding
// to Single turns), checked here against the rule that sends them there.
#include <benchmark/benchmark.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bench/interleaved.h"
#include "console/number_grammar.h"
#include "runtime/arithmetic/decimal_conversion.h"
#include "runtime/arithmetic/real_arithmetic.h"

using namespace archours;

namespace {

constexpr int set_size = 1024;

std::vector<std::string> dialogue_numbers(int exponent_one_in) {
    std::vector<std::string> all;
    std::mt19937 random(1234);
    auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
    for (int i = 0; i < set_size; ++i) {
        std::string s = pick(8) == 0 ? "-" : "";
        const int whole = pick(4);
        for (int d = 0; d < whole; ++d) s += static_cast<char>('0' + pick(10));
        if (whole == 0 || pick(2)) {
            s += '.';
            const int fraction = 1 + pick(7);
            for (int d = 0; d < fraction; ++d) s += static_cast<char>('0' + pick(10));
        }
        if (exponent_one_in > 0 && pick(exponent_one_in) == 0) {
            s += 'E';
            s += std::to_string(pick(80) - 40);
        }
        all.push_back(s);
    }
    return all;
}

// The midpoint of a random Single and the next one up, to 17 digits
// ("d.dddddddddddddddde-x"): single_directly leaves each of them open.
std::vector<std::string> chain_numbers() {
    std::vector<std::string> all;
    std::mt19937 random(99);
    while (static_cast<int>(all.size()) < set_size) {
        const float f = std::ldexp(1.0f + std::uniform_real_distribution<float>(0, 1)(random),
                                   std::uniform_int_distribution<int>(-60, 60)(random));
        const double midpoint = (static_cast<double>(f) + std::nextafter(f, 2 * f)) / 2;
        char text[40];
        std::snprintf(text, sizeof text, "%.16e", midpoint);
        // The digits and exponent as the grammar reads them: 17 digits, the point after the first.
        std::string digits = std::string(1, text[0]) + std::string(text + 2, 16);
        const int e = std::atoi(std::strchr(text, 'e') + 1) - 16;
        Single unused;
        if (single_directly(false, std::stoull(digits), e, unused) != SingleRoute::open) continue;
        all.push_back(text);
    }
    return all;
}

enum Set { dialogue, with_exponents, chain, set_count };
const char* const set_names[set_count] = {"dialogue", "exponents", "chain"};
const std::vector<std::string>& numbers(Set set) {
    static const std::vector<std::string> sets[set_count] = {dialogue_numbers(0), dialogue_numbers(4), chain_numbers()};
    return sets[set];
}

enum Contender { software_form, x87_form, from_chars, strtof, contender_count };
const char* const contender_names[contender_count] = {"parse_single (software)", "parse_single (x87)", "from_chars",
                                                      "strtof"};

float convert(Contender c, const std::string& s) {
    switch (c) {
    case software_form:
    case x87_form: return parse_single(s).value;
    case from_chars: {
        float f = 0;
        std::from_chars(s.data(), s.data() + s.size(), f);
        return f;
    }
    case strtof: return std::strtof(s.c_str(), nullptr);
    default: return 0;
    }
}

// One iteration converts the whole set; the time is per number.
void run(benchmark::State& state, Set set, Contender c) {
#ifdef ARCHOURS_HAVE_X87
    if (c == x87_form) use_arithmetic(x87_arithmetic);
#else
    if (c == x87_form) return state.SkipWithError("no x87 on this target");
#endif
    if (c == software_form) use_arithmetic(software_arithmetic);
    const auto& all = numbers(set);
    for (auto _ : state) {
        for (const std::string& s : all) benchmark::DoNotOptimize(convert(c, s));
    }
    state.SetItemsProcessed(state.iterations() * static_cast<benchmark::IterationCount>(all.size()));
}

const bool registered = [] {
    for (int s = 0; s < set_count; ++s) {
        for (int c = 0; c < contender_count; ++c) {
            const std::string name = std::string(set_names[s]) + "/" + contender_names[c];
            benchmark::RegisterBenchmark(name.c_str(), run, static_cast<Set>(s), static_cast<Contender>(c));
        }
    }
    return true;
}();

}  // namespace

int main(int argc, char** argv) {
    const auto medians = bench::run_interleaved(argc, argv);
    std::printf("\nmedian time relative to the peer, per set (above 1: parse_single is slower)\n");
    for (const char* set : set_names) {
        for (const char* form : {"software", "x87"}) {
            const auto ours = medians.find(std::string(set) + "/parse_single (" + form + ")");
            if (ours == medians.end()) continue;
            for (const char* peer : {"from_chars", "strtof"}) {
                const auto base = medians.find(std::string(set) + "/" + peer);
                if (base == medians.end()) continue;
                std::printf("  %-10s %-9s / %-11s %.3f\n", set, form, peer, ours->second / base->second);
            }
        }
    }
    return 0;
}
