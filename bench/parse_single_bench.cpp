// parse_single against the C++ and the C library conversions to float, on
// the same strings, in one run. The last benchmark gives the ratios of the
// best times (above 1: parse_single is slower).
//
// Two sets: numbers as the dialogue gets them (integers and decimals), and
// the same with an exponent on every fourth, which mostly takes the
// extended chain.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "console/line_input.h"
#include "runtime/arithmetic/real_arithmetic.h"

using namespace archours;

namespace {

std::vector<std::string> make_numbers(int exponent_one_in) {
    std::vector<std::string> all;
    std::mt19937 random(1234);
    auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
    for (int i = 0; i < 1024; ++i) {
        std::string s = pick(8) == 0 ? "-" : "";
        const int whole = pick(4);
        for (int d = 0; d < whole; ++d) s += static_cast<char>('0' + pick(10));
        if (whole == 0 || pick(2)) {
            s += '.';
            const int fraction = 1 + pick(7);
            for (int d = 0; d < fraction; ++d) s += static_cast<char>('0' + pick(10));
        }
        if (exponent_one_in > 0 && pick(exponent_one_in) == 0) s += "E" + std::to_string(pick(80) - 40);
        all.push_back(s);
    }
    return all;
}

enum Set { dialogue, with_exponents, set_count };
const std::vector<std::string>& numbers(Set set) {
    static const std::vector<std::string> sets[set_count] = {make_numbers(0), make_numbers(4)};
    return sets[set];
}

enum Contender { software_form, x87_form, from_chars, strtof, contender_count };
const char* const contender_names[contender_count] = {"parse_single (software)", "parse_single (x87)", "from_chars",
                                                      "strtof"};

// The best nanoseconds per number seen so far.
double best_ns[set_count][contender_count];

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

void run(benchmark::State& state, Set set, Contender c) {
#ifdef ARCHOURS_HAVE_X87
    if (c == x87_form) use_arithmetic(x87_arithmetic);
#else
    if (c == x87_form) return state.SkipWithError("no x87 on this target");
#endif
    if (c == software_form) use_arithmetic(software_arithmetic);
    const auto& all = numbers(set);
    for (auto _ : state) {
        const auto begin = std::chrono::steady_clock::now();
        for (const std::string& s : all) benchmark::DoNotOptimize(convert(c, s));
        const std::chrono::duration<double, std::nano> spent = std::chrono::steady_clock::now() - begin;
        best_ns[set][c] = std::min(best_ns[set][c], spent.count() / static_cast<double>(all.size()));
    }
    state.SetItemsProcessed(state.iterations() * static_cast<benchmark::IterationCount>(all.size()));
}

void ratios(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(best_ns);
    const char* const set_names[set_count] = {"dialogue", "exponents"};
    for (int s = 0; s < set_count; ++s) {
        for (int c : {software_form, x87_form}) {
            if (best_ns[s][c] == std::numeric_limits<double>::infinity()) continue;
            const std::string name = std::string(set_names[s]) + (c == software_form ? " software" : " x87");
            state.counters[name + "/from_chars"] = best_ns[s][c] / best_ns[s][from_chars];
            state.counters[name + "/strtof"] = best_ns[s][c] / best_ns[s][strtof];
        }
    }
}

const bool registered = [] {
    for (auto& row : best_ns) std::fill(std::begin(row), std::end(row), std::numeric_limits<double>::infinity());
    const char* const set_names[set_count] = {"dialogue", "exponents"};
    for (int s = 0; s < set_count; ++s) {
        for (int c = 0; c < contender_count; ++c) {
            const std::string name = std::string(set_names[s]) + "/" + contender_names[c];
            benchmark::RegisterBenchmark(name.c_str(), run, static_cast<Set>(s), static_cast<Contender>(c));
        }
    }
    benchmark::RegisterBenchmark("ratios of the best times", ratios)->Iterations(1);
    return true;
}();

}  // namespace
