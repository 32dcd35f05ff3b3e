// What the Google Benchmark programs here share: repetitions in random
// order (ours and the peer alternate instead of running one after the
// other), and each benchmark's median time over them for the ratios.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace bench {

// The arguments with random interleaving and 12 repetitions of a tenth of
// a second each, unless the command line sets them itself.
inline std::vector<char*> interleaved_arguments(int argc, char** argv) {
    static std::string interleave = "--benchmark_enable_random_interleaving=true";
    static std::string repetitions = "--benchmark_repetitions=12";
    static std::string min_time = "--benchmark_min_time=0.1";
    std::vector<char*> out(argv, argv + argc);
    auto given = [&](std::string_view flag) {
        for (int i = 1; i < argc; ++i) {
            if (std::string_view(argv[i]).starts_with(flag)) return true;
        }
        return false;
    };
    if (!given("--benchmark_enable_random_interleaving")) out.push_back(interleave.data());
    if (!given("--benchmark_repetitions")) out.push_back(repetitions.data());
    if (!given("--benchmark_min_time")) out.push_back(min_time.data());
    out.push_back(nullptr);
    return out;
}

// The console's report, and each benchmark's median time (per iteration,
// in nanoseconds; the one run's time when there are no repetitions).
class MedianReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            const std::string name = r.run_name.str();
            if (r.run_type == Run::RT_Iteration && !from_median_.count(name)) nanoseconds[name] = ns(r);
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median") {
                from_median_[name] = true;
                nanoseconds[name] = ns(r);
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    std::map<std::string, double> nanoseconds;

private:
    static double ns(const Run& r) {
        return r.GetAdjustedRealTime() * benchmark::GetTimeUnitMultiplier(benchmark::kNanosecond) /
               benchmark::GetTimeUnitMultiplier(r.time_unit);
    }
    std::map<std::string, bool> from_median_;
};

// Runs the benchmarks interleaved; gives the medians.
inline std::map<std::string, double> run_interleaved(int argc, char** argv) {
    std::vector<char*> args = interleaved_arguments(argc, argv);
    int count = static_cast<int>(args.size()) - 1;
    benchmark::Initialize(&count, args.data());
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return reporter.nanoseconds;
}

}  // namespace bench
