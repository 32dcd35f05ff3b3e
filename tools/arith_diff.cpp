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

namespace archours {
namespace {

constexpr std::uint64_t top = std::uint64_t{1} << 63;
constexpr int bias = 16383;

Extended ext(bool sign, unsigned exponent, std::uint64_t significand) {
    return {sign, static_cast<std::uint16_t>(exponent), significand};
}

enum class Op { add, subtract, multiply, divide };

// The operand generator of the differential test, kept in step with it.
// Deterministic operands aimed at the hard cases. Significands are built from
// runs of ones and zeros as often as from plain random bits, so that carries,
// ties and near-ties come up far more often than by chance.
class Operands {
public:
    explicit Operands(std::uint64_t seed) : state_(seed) {}

    std::uint64_t next() {
        state_ += 0x9E3779B97F4A7C15;
        std::uint64_t z = state_;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EB;
        return z ^ (z >> 31);
    }
    unsigned below(unsigned n) { return static_cast<unsigned>(next() % n); }
    bool coin() { return next() & 1; }

    std::uint64_t pattern() {
        switch (below(4)) {
            case 0: return next();
            case 1: {  // runs
                std::uint64_t v = 0;
                int pos = 0;
                bool one = coin();
                while (pos < 64) {
                    const int len = 1 + static_cast<int>(below(24));
                    if (one) v |= (len >= 64 ? ~std::uint64_t{0} : ((std::uint64_t{1} << len) - 1)) << pos;
                    pos += len;
                    one = !one;
                }
                return v;
            }
            case 2: return ~std::uint64_t{0} << below(64);  // ones, then zeros
            default: return (std::uint64_t{1} << below(64)) ^ (coin() ? 0 : ~std::uint64_t{0} >> below(64));
        }
    }
    std::uint64_t normal_significand() { return pattern() | top; }

    // An exponent: around 1, anywhere, near overflow, or near the bottom.
    unsigned exponent() {
        switch (below(8)) {
            case 0: return 1 + below(0x7FFE);
            case 1: return 0x7FFE - below(80);
            case 2: return 1 + below(80);
            default: return bias - 70 + below(140);
        }
    }

    Extended finite() {
        const bool sign = coin();
        switch (below(16)) {
            case 0: return ext(sign, 0, pattern() >> below(64));  // subnormal (or zero)
            case 1: return ext(sign, 0, 0);
            case 2: return load_single(std::bit_cast<float>(static_cast<std::uint32_t>(pattern()) & 0x7F7FFFFF));
            case 3: return ext(sign, bias + below(70), normal_significand() & (~std::uint64_t{0} << below(64)));
            default: return ext(sign, exponent(), normal_significand());
        }
    }

    Extended any() {
        const bool sign = coin();
        switch (below(64)) {
            case 0: return ext(sign, 0x7FFF, top);
            case 1: return ext(sign, 0x7FFF, top | quiet() | (pattern() >> 2));  // NaN
            case 2: return ext(sign, 0x7FFF, top | (pattern() >> 2) | 1);        // mostly signalling
            case 3: return ext(sign, 0, top | pattern());                        // pseudo-denormal
            case 4: return ext(sign, below(0x8000), pattern() >> 1);             // unsupported or subnormal
            default: return finite();
        }
    }

    // Pairs: independent, nearly equal (cancellation), built to round at an
    // exact tie, landing near the ends of the range, and NaN against NaN.
    void pair(Op op, Extended& a, Extended& b) {
        switch (below(10)) {
            case 0:
            case 1:
            case 2:
                a = any();
                b = any();
                return;
            case 3: {  // nearly equal magnitudes
                a = finite();
                b = a;
                b.sign = op == Op::subtract ? a.sign : !a.sign;
                if (coin()) b.significand ^= pattern() >> below(64);
                if (coin() && b.exponent > 1) b.exponent = static_cast<std::uint16_t>(b.exponent - 1 + below(3));
                if (b.exponent != 0) b.significand |= top;
                if (below(4) == 0 && a.exponent > 1) {  // across a power of two: all 64 bits cancel
                    a.significand = top | below(4);
                    b.exponent = static_cast<std::uint16_t>(a.exponent - 1);
                    b.significand = ~std::uint64_t{0} - below(4);
                }
                return;
            }
            case 4: {  // second operand aligned so that the bits it sheds are exactly half
                // A power of two minus such a value is a tie again only after
                // normalising, when bits shifted out far below still count.
                a = finite();
                if (below(4) == 0 && a.exponent != 0) a.significand = top;
                const unsigned d = coin() ? 60 + below(8) : 1 + below(70);
                const std::uint64_t middle = coin() ? 0 : coin() ? pattern() >> below(64) : next() << 1;
                b = ext(coin(), a.exponent > d ? a.exponent - d : 0, top | middle | 1);
                const unsigned keep = coin() ? 0 : below(64);
                b.significand = (b.significand >> keep) << keep;
                return;
            }
            case 5: {  // odd significands of 65 or 66 bits in all: products at or near a tie
                const unsigned wa = 1 + below(64);
                const unsigned wb = std::min(64u, (coin() ? 65u : 66u) - wa);
                const auto odd = [&](unsigned w) {
                    std::uint64_t v = (next() | 1 | (std::uint64_t{1} << (w - 1)));
                    if (w < 64) v &= (std::uint64_t{1} << w) - 1;
                    return v << (64 - w);
                };
                a = ext(coin(), exponent(), odd(wa));
                b = ext(coin(), exponent(), odd(wb));
                if (op == Op::divide) {
                    // The tie comes from the product's side: a = (a * b) rounded.
                    unsigned f;
                    a = software_arithmetic.multiply(a, b, f);
                }
                if (coin()) place(op, a, b);
                return;
            }
            case 6:
                a = finite();
                b = finite();
                place(op, a, b);
                return;
            case 7: {  // just below a power of two, plus about one unit or times about one
                a = ext(coin(), exponent(), ~std::uint64_t{0} << below(4));
                const bool above_one = coin();
                const std::uint64_t sig = above_one ? top | below(4) : ~std::uint64_t{0} - below(4);
                if (op == Op::add || op == Op::subtract) {
                    b = ext(coin(), a.exponent > 64 ? a.exponent - 64 + below(3) : 0, sig);
                } else {
                    b = ext(coin(), above_one ? bias : bias - 1, sig);
                    place(op, a, b);
                }
                return;
            }
            case 8: {  // NaN against NaN: equal payloads, signs and quietness mixed
                a = ext(coin(), 0x7FFF, top | (pattern() >> 1) | 1);
                b = coin() ? a : ext(coin(), 0x7FFF, top | (pattern() >> 1) | 1);
                b.sign = coin();
                if (coin()) b.significand ^= std::uint64_t{1} << 62;
                return;
            }
            default:
                a = finite();
                b = finite();
                return;
        }
    }

    // Moves a so that the result's exponent lies near the subnormal range or
    // near overflow.
    void place(Op op, Extended& a, Extended& b) {
        if (a.exponent == 0) return;
        const int want = coin() ? static_cast<int>(below(140)) - 70 : 0x7FFE - static_cast<int>(below(4)) + 1;
        if (op == Op::add || op == Op::subtract) {
            // Both operands there, the second a little below the first.
            if (want < 1) return;
            a.exponent = static_cast<std::uint16_t>(std::min(want, 0x7FFE));
            if (b.exponent != 0) b.exponent = static_cast<std::uint16_t>(std::max(1, a.exponent - static_cast<int>(below(4))));
            return;
        }
        const int eb = b.exponent == 0 ? 1 : b.exponent;
        const int ea = op == Op::multiply ? want - eb + bias : want + eb - bias;
        if (ea >= 1 && ea <= 0x7FFE) a.exponent = static_cast<std::uint16_t>(ea);
    }

    // One operand for the conversions: aimed at the grid of the target.
    Extended to_narrow(int precision, int target_bias, int max_exponent) {
        const bool sign = coin();
        const int kind = static_cast<int>(below(8));
        if (kind <= 1) return any();
        int e;
        switch (kind) {
            case 2: e = max_exponent - static_cast<int>(below(3)); break;          // near overflow
            case 3: e = 1 - target_bias - static_cast<int>(below(precision + 4)); break;  // subnormal range
            default: e = static_cast<int>(below(2 * target_bias)) - target_bias; break;
        }
        std::uint64_t sig = normal_significand();
        const int dropped = 64 - precision;
        if (coin()) {  // exactly at a tie, or one unit of 2^-63 off it
            sig = (sig >> dropped << dropped) | (std::uint64_t{1} << (dropped - 1));
            if (coin()) sig += coin() ? 1 : -1;
        }
        if (kind == 3 && coin()) {  // a tie on the subnormal grid
            const int shift = dropped + (1 - target_bias - e);
            if (shift < 64) sig = (sig >> shift << shift) | (std::uint64_t{1} << (shift - 1)) | top;
        }
        return ext(sign, static_cast<unsigned>(e + bias), sig);
    }

    Extended near_integer() {
        if (below(8) == 0) return any();
        const bool sign = coin();
        const unsigned e = bias - 2 + below(68);
        std::uint64_t sig = normal_significand();
        const int fraction = static_cast<int>(bias + 63 - e);
        if (fraction > 0 && fraction < 64 && coin()) {
            const std::uint64_t mask = (std::uint64_t{1} << fraction) - 1;
            sig &= ~mask;
            if (coin()) sig |= std::uint64_t{1} << (fraction - 1);  // exactly .5
            if (sig == 0) sig = top;
        }
        return ext(sign, e, sig | top);
    }

    void compare_pair(Extended& a, Extended& b) {
        a = any();
        switch (below(4)) {
            case 0: b = a; break;
            case 1:
                b = a;
                b.significand += coin() ? 1 : -1;
                break;
            case 2:
                b = a;
                b.sign = !a.sign;
                break;
            default: b = any(); break;
        }
    }

private:
    std::uint64_t quiet() { return std::uint64_t{1} << 62; }
    std::uint64_t state_;
};


double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A quick throughput figure for one form's multiply on ordinary operands,
// called through the form as the program calls it.
double multiply_nanoseconds(const ArithmeticForm& form) {
    form.reset();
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
        sink += r.significand + faults;
    }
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
std::string text(Extended x) { return show(x); }
std::string text(std::uint64_t v) {
    char buf[24];
    std::snprintf(buf, sizeof buf, "%" PRIX64, v);
    return buf;
}
std::string text(Ordering o) { return std::to_string(static_cast<int>(o)); }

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

Extended apply(const ArithmeticForm& f, Op op, Extended a, Extended b, unsigned& faults) {
    switch (op) {
        case Op::add: return f.add(a, b, faults);
        case Op::subtract: return f.subtract(a, b, faults);
        case Op::multiply: return f.multiply(a, b, faults);
        case Op::divide: return f.divide(a, b, faults);
    }
    return {};
}

// One slice of one operation on one thread.
void run_slice(int operation, std::uint64_t count, std::uint64_t seed, Tally& tally) {
    software_arithmetic.reset();
    x87_arithmetic.reset();  // the unit's settings are per thread
    Operands gen(seed);
    auto compare_results = [&](const std::string& what, const auto& s, const auto& h, unsigned fs, unsigned fh) {
        if (!(s == h) || fs != fh) {
            tally.note(!(s == h), fs != fh,
                       what + ": software " + text(s) + " f" + std::to_string(fs) + ", x87 " + text(h) + " f" +
                           std::to_string(fh));
        }
    };
    for (std::uint64_t i = 0; i < count; ++i) {
        unsigned fs, fh;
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
    const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
    std::printf("%u threads, %" PRIu64 " operations in all\n\n", threads, total);
    std::printf("%-13s %12s %15s %14s %9s\n", "operation", "cases", "results differ", "faults differ", "seconds");
    std::uint64_t all_results = 0, all_faults = 0, all_cases = 0;
    const auto all_start = std::chrono::steady_clock::now();
    for (int op = 0; op < operations; ++op) {
        const std::uint64_t count = total / operations + (static_cast<std::uint64_t>(op) < total % operations);
        Tally tally;
        const auto start = std::chrono::steady_clock::now();
        std::vector<std::thread> pool;
        for (unsigned t = 0; t < threads; ++t) {
            const std::uint64_t slice = count / threads + (t < count % threads);
            const std::uint64_t seed = (static_cast<std::uint64_t>(op + 1) << 32) ^ (t * 0x51ED2701u) ^ 0xA5A5;
            pool.emplace_back(run_slice, op, slice, seed, std::ref(tally));
        }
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
    return all_results == 0 && all_faults == 0 ? 0 : 1;
#endif
}

}  // namespace
}  // namespace archours

int main(int argc, char** argv) { return archours::run(argc, argv); }
