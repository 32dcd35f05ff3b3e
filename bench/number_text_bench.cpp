// format_single on each arithmetic form against std::to_chars (general, 7
// digits) and snprintf("%.7G") on the same Singles, on three sets: random
// bit patterns (every finite one alike), numbers as the dialogue reads
// them (integers and short decimals), and the values of result lines. Runs
// interleaved with repetitions; the ratios of the medians to to_chars are
// printed at the end, per set.
#include <benchmark/benchmark.h>

#include <bit>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "bench/interleaved.h"
#include "console/number_grammar.h"
#include "console/number_text.h"
#include "conversion/arc_to_time.h"

namespace {

using namespace archours;

constexpr std::size_t set_size = 4096;

std::vector<float> bit_patterns() {
    std::vector<float> out;
    std::mt19937 random(7);
    while (out.size() < set_size) {
        const std::uint32_t bits = static_cast<std::uint32_t>(random());
        if ((bits & 0x7F800000u) != 0x7F800000u) out.push_back(std::bit_cast<float>(bits));
    }
    return out;
}

// As typed: a sign now and then, up to three whole digits, a fraction of
// one to three digits on half of them.
std::string dialogue_text(std::mt19937& random) {
    auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
    std::string s = pick(8) == 0 ? "-" : "";
    s += std::to_string(pick(400));
    if (pick(2)) {
        s += '.';
        for (int d = 1 + pick(3); d > 0; --d) s += static_cast<char>('0' + pick(10));
    }
    return s;
}

std::vector<float> dialogue_numbers() {
    use_arithmetic(software_arithmetic);
    std::vector<float> out;
    std::mt19937 random(11);
    while (out.size() < set_size) out.push_back(parse_single(dialogue_text(random)).value);
    return out;
}

// The hours, minutes and seconds a result line shows, for typed arcs.
std::vector<float> result_values() {
    use_arithmetic(software_arithmetic);
    std::vector<float> out;
    std::mt19937 random(13);
    while (out.size() < set_size) {
        const Single degrees = parse_single(dialogue_text(random)).value;
        const Single minutes = parse_single(dialogue_text(random)).value;
        const Single seconds = parse_single(dialogue_text(random)).value;
        const ArcToTime t = convert_arc_to_time(degrees, minutes, seconds, [](int) {});
        out.insert(out.end(), {t.time_hours, t.time_minutes, t.shown_seconds});
    }
    out.resize(set_size);
    return out;
}

struct ValueSet {
    const char* name;
    std::vector<float> values;
};
const std::vector<ValueSet>& sets() {
    static const std::vector<ValueSet> all = {
        {"bit patterns", bit_patterns()},
        {"dialogue numbers", dialogue_numbers()},
        {"result values", result_values()},
    };
    return all;
}

void run_format_single(benchmark::State& state, const ArithmeticForm* form, const std::vector<float>* v) {
    use_arithmetic(*form);
    std::size_t i = 0;
    for (auto _ : state) {
        NumberText t = format_single((*v)[i++ % set_size]);
        benchmark::DoNotOptimize(t);
    }
}

void run_to_chars(benchmark::State& state, const std::vector<float>* v) {
    std::size_t i = 0;
    char buffer[32];
    for (auto _ : state) {
        auto r = std::to_chars(buffer, buffer + sizeof buffer, (*v)[i++ % set_size], std::chars_format::general, 7);
        benchmark::DoNotOptimize(r);
        benchmark::DoNotOptimize(buffer);
    }
}

void run_snprintf(benchmark::State& state, const std::vector<float>* v) {
    std::size_t i = 0;
    char buffer[32];
    for (auto _ : state) {
        int n = std::snprintf(buffer, sizeof buffer, "%.7G", static_cast<double>((*v)[i++ % set_size]));
        benchmark::DoNotOptimize(n);
        benchmark::DoNotOptimize(buffer);
    }
}

struct Form {
    const char* name;
    const ArithmeticForm* form;
};
const std::vector<Form>& forms() {
    static const std::vector<Form> all = {
        {"software", &software_arithmetic},
#ifdef ARCHOURS_HAVE_X87
        {"x87", &x87_arithmetic},
#endif
    };
    return all;
}

// Names as bench/figures reads them: "format_single (software)/bit patterns".
const bool registered = [] {
    for (const ValueSet& set : sets()) {
        const std::string on = std::string("/") + set.name;
        for (const Form& f : forms()) {
            benchmark::RegisterBenchmark((std::string("format_single (") + f.name + ")" + on).c_str(),
                                         run_format_single, f.form, &set.values);
        }
        benchmark::RegisterBenchmark(("to_chars" + on).c_str(), run_to_chars, &set.values);
        benchmark::RegisterBenchmark(("snprintf" + on).c_str(), run_snprintf, &set.values);
    }
    return true;
}();

}  // namespace

int main(int argc, char** argv) {
    const auto medians = bench::run_interleaved(argc, argv);
    std::printf("\nmedian time per value relative to std::to_chars, per set\n");
    for (const ValueSet& set : sets()) {
        const auto base = medians.find(std::string("to_chars/") + set.name);
        if (base == medians.end()) continue;
        for (const auto& [name, ns] : medians) {
            if (name.ends_with(std::string("/") + set.name))
                std::printf("  %-40s %.3f\n", name.c_str(), ns / base->second);
        }
    }
    return 0;
}
