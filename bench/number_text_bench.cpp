// format_single on each arithmetic form against std::to_chars (general, 7
// digits) and snprintf("%.7G") on the same random finite Singles; the ratios
// to to_chars are printed at the end.
#include <benchmark/benchmark.h>

#include <bit>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "console/number_text.h"

namespace {

using namespace archours;

const std::vector<float>& values() {
    static const std::vector<float> v = [] {
        std::vector<float> out;
        std::mt19937 random(7);
        while (out.size() < 4096) {
            const std::uint32_t bits = static_cast<std::uint32_t>(random());
            if ((bits & 0x7F800000u) != 0x7F800000u) out.push_back(std::bit_cast<float>(bits));
        }
        return out;
    }();
    return v;
}

void run_format_single(benchmark::State& state, const ArithmeticForm& form) {
    use_arithmetic(form);
    const std::vector<float>& v = values();
    std::size_t i = 0;
    for (auto _ : state) {
        NumberText t = format_single(v[i++ & 4095]);
        benchmark::DoNotOptimize(t);
    }
}

void BM_format_single_software(benchmark::State& state) { run_format_single(state, software_arithmetic); }
BENCHMARK(BM_format_single_software);

#ifdef ARCHOURS_HAVE_X87
void BM_format_single_x87(benchmark::State& state) { run_format_single(state, x87_arithmetic); }
BENCHMARK(BM_format_single_x87);
#endif

void BM_to_chars(benchmark::State& state) {
    const std::vector<float>& v = values();
    std::size_t i = 0;
    char buffer[32];
    for (auto _ : state) {
        auto r = std::to_chars(buffer, buffer + sizeof buffer, v[i++ & 4095], std::chars_format::general, 7);
        benchmark::DoNotOptimize(r);
        benchmark::DoNotOptimize(buffer);
    }
}
BENCHMARK(BM_to_chars);

void BM_snprintf(benchmark::State& state) {
    const std::vector<float>& v = values();
    std::size_t i = 0;
    char buffer[32];
    for (auto _ : state) {
        int n = std::snprintf(buffer, sizeof buffer, "%.7G", static_cast<double>(v[i++ & 4095]));
        benchmark::DoNotOptimize(n);
        benchmark::DoNotOptimize(buffer);
    }
}
BENCHMARK(BM_snprintf);

// Keeps each benchmark's time per value for the ratios: the median when
// the runs are repeated, else the one run.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            const std::string& name = r.run_name.function_name;
            if (r.run_type == Run::RT_Iteration && !medians.count(name)) times[name] = r.GetAdjustedRealTime();
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median") {
                medians.insert(name);
                times[name] = r.GetAdjustedRealTime();
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::set<std::string> medians;
    std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const auto base = reporter.times.find("BM_to_chars");
    if (base == reporter.times.end()) return 0;
    std::printf("\ntime per value relative to std::to_chars (goal for the software form: at most 0.5)\n");
    for (const auto& [name, t] : reporter.times) std::printf("  %-28s %.3f\n", name.c_str(), t / base->second);
    return 0;
}
