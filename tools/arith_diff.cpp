// The long differential run: the software form against the x87, bit for bit
// and fault for fault, on operands aimed at the hard cases, over all cores.
// Usage: arith_diff [total operations, default 10^9]
#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "runtime/real_arithmetic.h"

#include "arith_operands.h"

namespace archours {
namespace {

using namespace operands;






double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A quick throughput figure for one form's multiply on ordinary operands,
// called through the form as the program calls it.
double multiply_nanoseconds(const ArithmeticForm& form) {
    form.reset();
    // The fixed seed gives each form the same operands, so the two printed figures can be
    // compared.
    Operands gen(99);
    constexpr unsigned size = 4096;
    std::vector<Extended> a(size), b(size);
    for (unsigned i = 0; i < size; ++i) {
        a[i] = ext(gen.coin(), bias - 40 + gen.below(80), gen.next() | top);
        b[i] = ext(gen.coin(), bias - 40 + gen.below(80), gen.next() | top);
    }
    constexpr std::uint64_t rounds = 20'000'000;
    std::uint64_t sink = 0;
    const auto start = std::chrono::steady_clock::now();
    for (std::uint64_t i = 0; i < rounds; ++i) {
        unsigned faults;
        const Extended r = form.multiply(a[i % size], b[i % size], faults);
        // Both the significand and the faults go into the sum, so neither output of the multiply
        // is left unused.
        sink += r.significand + faults;
    }
    // The time covers the indexing and the sum as well as the call. A run of 0.1 seconds over
    // 20,000,000 rounds gives 5 ns.
    const double ns = seconds_since(start) * 1e9 / static_cast<double>(rounds);
    if (sink == 42) std::printf(" ");  // keeps the loop
    return ns;
}

#ifdef ARCHOURS_HAVE_X87
std::string show(Extended x) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "%c%04X:%016" PRIX64, x.sign ? '-' : '+', x.exponent, x.significand);
    return buf;
}
// The text overloads let the one generic lambda in run_slice print whatever an operation returns;
// an operation with a new result type needs an overload here.
std::string text(Extended x) { return show(x); }
std::string text(std::uint64_t v) {
    char buf[24];
    std::snprintf(buf, sizeof buf, "%" PRIX64, v);
    return buf;
}
std::string text(Ordering o) { return std::to_string(static_cast<int>(o)); }

// Shared by all threads working on one operation. The counts are atomic and the list is guarded by
// the lock; one case can raise both counts. Which five examples are kept depends on which threads
// arrive first, so they can vary between runs while the counts do not.
struct Tally {
    std::atomic<std::uint64_t> results{0}, faults{0};
    std::mutex lock;
    std::vector<std::string> first;
    void note(bool result_differs, bool faults_differ, const std::string& what) {
        if (result_differs) ++results;
        if (faults_differ) ++faults;
        std::lock_guard<std::mutex> hold(lock);
        if (first.size() < 5) first.push_back(what);
    }
};

// One slice of one operation on one thread.
void run_slice(int operation, std::uint64_t count, std::uint64_t seed, Tally& tally) {
    software_arithmetic.reset();
    x87_arithmetic.reset();  // the unit's settings are per thread
    Operands gen(seed);
    // Callers make the same test before calling, so the operand strings are built only for a
    // mismatch and not for every one of the many cases that agree.
    auto compare_results = [&](const std::string& what, const auto& s, const auto& h, unsigned fs, unsigned fh) {
        if (!(s == h) || fs != fh) {
            tally.note(!(s == h), fs != fh,
                       what + ": software " + text(s) + " f" + std::to_string(fs) + ", x87 " + text(h) + " f" +
                           std::to_string(fh));
        }
    };
    for (std::uint64_t i = 0; i < count; ++i) {
        unsigned fs, fh;
        // Numbers 0 to 3 are cast straight to Op, so the order of Op has to match the first four
        // names in run.
        if (operation < 4) {
            const Op op = static_cast<Op>(operation);
            Extended a, b;
            gen.pair(op, a, b);
            const Extended s = apply(software_arithmetic, op, a, b, fs);
            const Extended h = apply(x87_arithmetic, op, a, b, fh);
            if (!(s == h) || fs != fh) compare_results(show(a) + " op" + std::to_string(operation) + " " + show(b), s, h, fs, fh);
            continue;
        }
        switch (operation) {
            case 4: {
                const Extended x = gen.to_narrow(24, 127, 127);
                // Comparing bit patterns instead of floats tells +0 from -0 and lets identical
                // NaNs count as equal. The widening to 64 bits selects the hexadecimal text
                // overload.
                const std::uint64_t s = std::bit_cast<std::uint32_t>(software_arithmetic.store_single(x, fs));
                const std::uint64_t h = std::bit_cast<std::uint32_t>(x87_arithmetic.store_single(x, fh));
                if (s != h || fs != fh) compare_results("store_single " + show(x), s, h, fs, fh);
                break;
            }
            case 5: {
                const Extended x = gen.to_narrow(53, 1023, 1023);
                const std::uint64_t s = std::bit_cast<std::uint64_t>(software_arithmetic.to_binary64(x, fs));
                const std::uint64_t h = std::bit_cast<std::uint64_t>(x87_arithmetic.to_binary64(x, fh));
                if (s != h || fs != fh) compare_results("to_binary64 " + show(x), s, h, fs, fh);
                break;
            }
            case 6: {
                const Extended x = gen.near_integer();
                const Extended s = software_arithmetic.round_down(x, fs);
                const Extended h = x87_arithmetic.round_down(x, fh);
                if (!(s == h) || fs != fh) compare_results("round_down " + show(x), s, h, fs, fh);
                break;
            }
            // Operation 7, compare, lands here, and so would any higher number: a new operation
            // needs a case of its own as well as a name in run.
            default: {
                Extended a, b;
                gen.compare_pair(a, b);
                const Ordering s = software_arithmetic.compare(a, b, fs);
                const Ordering h = x87_arithmetic.compare(a, b, fh);
                if (s != h || fs != fh) compare_results("compare " + show(a) + " " + show(b), s, h, fs, fh);
                break;
            }
        }
    }
}
#endif

int run(int argc, char** argv) {
    std::uint64_t total = 1'000'000'000;
    if (argc > 1) {
        char* end = nullptr;
        const unsigned long long n = std::strtoull(argv[1], &end, 10);
        // Rejects text without digits, trailing characters and zero. For example, 1e9 is refused
        // because parsing stops at the e.
        if (end == argv[1] || *end != '\0' || n == 0) {
            std::fprintf(stderr, "usage: %s [total operations]\n", argv[0]);
            return 2;
        }
        total = n;
    }
    std::printf("software multiply: %.2f ns/op\n", multiply_nanoseconds(software_arithmetic));
#ifndef ARCHOURS_HAVE_X87
    (void)total;
    std::printf("no x87 on this target: nothing to compare against\n");
    return 0;
#else
    std::printf("x87 multiply: %.2f ns/op\n", multiply_nanoseconds(x87_arithmetic));
    const char* names[] = {"add", "subtract", "multiply", "divide", "store_single", "to_binary64", "round_down", "compare"};
    constexpr int operations = 8;
    // hardware_concurrency may return 0 when the count is unknown; at least one thread is needed,
    // since the count is divided by this below.
    const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
    std::printf("%u threads, %" PRIu64 " operations in all\n\n", threads, total);
    std::printf("%-13s %12s %15s %14s %9s\n", "operation", "cases", "results differ", "faults differ", "seconds");
    std::uint64_t all_results = 0, all_faults = 0, all_cases = 0;
    const auto all_start = std::chrono::steady_clock::now();
    for (int op = 0; op < operations; ++op) {
        // The first total % 8 operations take one extra case, so the counts add up to the total
        // exactly: 1003 gives three operations 126 cases and five 125.
        const std::uint64_t count = total / operations + (static_cast<std::uint64_t>(op) < total % operations);
        Tally tally;
        const auto start = std::chrono::steady_clock::now();
        std::vector<std::thread> pool;
        for (unsigned t = 0; t < threads; ++t) {
            // The same split again among threads: 125,000,000 cases on 12 threads give the first
            // eight 10,416,667 each and the other four 10,416,666.
            const std::uint64_t slice = count / threads + (t < count % threads);
            // The operation fills the upper half and the thread the lower. The multiplier is odd,
            // so its 32-bit product differs for each thread and no two slices share a seed.
            // Nothing depends on the clock, but another thread count cuts the work into different
            // slices.
            const std::uint64_t seed = (static_cast<std::uint64_t>(op + 1) << 32) ^ (t * 0x51ED2701u) ^ 0xA5A5;
            // std::thread copies its arguments, and a Tally with its mutex and atomics cannot be
            // copied, hence std::ref.
            pool.emplace_back(run_slice, op, slice, seed, std::ref(tally));
        }
        // All threads must finish before the tally is read, because the list is printed below
        // without the lock, and before the tally goes out of scope at the end of this pass.
        for (std::thread& t : pool) t.join();
        const double took = seconds_since(start);
        std::printf("%-13s %12" PRIu64 " %15" PRIu64 " %14" PRIu64 " %9.2f\n", names[op], count, tally.results.load(),
                    tally.faults.load(), took);
        for (const std::string& s : tally.first) std::printf("    %s\n", s.c_str());
        std::fflush(stdout);
        all_results += tally.results;
        all_faults += tally.faults;
        all_cases += count;
    }
    std::printf("%-13s %12" PRIu64 " %15" PRIu64 " %14" PRIu64 " %9.2f\n", "all", all_cases, all_results, all_faults,
                seconds_since(all_start));
    // The exit status is 0 only when neither results nor faults differed in any operation, so a
    // script can rely on it without reading the table; 2 is kept for a bad argument.
    return all_results == 0 && all_faults == 0 ? 0 : 1;
#endif
}

}  // namespace
}  // namespace archours

int main(int argc, char** argv) { return archours::run(argc, argv); }
