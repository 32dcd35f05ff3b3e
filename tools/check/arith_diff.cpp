// The long differential run: the software form against the x87, bit for bit
// and fault for fault, on operands aimed at the hard cases, over all cores.
// Usage: arith_diff [total operations, default 10^9]
//
// Or the same cases across two builds (an x86-64 one and a cross-built one):
// one writes its default form's results to a file, the other checks its
// forms against them.
//   arith_diff --write-results FILE [total operations, default 10^6]
//   arith_diff --check-results FILE
#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "runtime/arithmetic/real_arithmetic.h"

#include "arith_operands.h"

namespace archours {
namespace {

using namespace operands;






// Uses the steady clock, so a change of the system time during a long run cannot distort the
// figure.
double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A quick throughput figure for one form's multiply on ordinary operands,
// called through the form as the program calls it.
double multiply_nanoseconds(const ArithmeticForm& form) {
    // The reset comes first because the form must be set up on the calling thread before its
    // operations are used; no start_arithmetic call precedes this path.
    form.reset();
    Operands gen(99);
    constexpr unsigned size = 4096;
    std::vector<Extended> a(size), b(size);
    for (unsigned i = 0; i < size; ++i) {
        // Exponents stay within about 40 of the bias, so a product stays within about 80 of it,
        // far from overflow and underflow. The timing thus covers the ordinary path and not the
        // special cases.
        a[i] = ext(gen.coin(), bias - 40 + gen.below(80), gen.next() | top);
        b[i] = ext(gen.coin(), bias - 40 + gen.below(80), gen.next() | top);
    }
    constexpr std::uint64_t rounds = 20'000'000;
    std::uint64_t sink = 0;
    const auto start = std::chrono::steady_clock::now();
    for (std::uint64_t i = 0; i < rounds; ++i) {
        unsigned faults;
        // The size is a constant power of two, so the remainder reduces to a bit mask and adds
        // little to the time measured. Filling the arrays beforehand keeps the generator's cost
        // out of it too.
        const Extended r = form.multiply(a[i % size], b[i % size], faults);
        sink += r.significand + faults;
    }
    const double ns = seconds_since(start) * 1e9 / static_cast<double>(rounds);
    if (sink == 42) std::printf(" ");  // keeps the loop
    return ns;
}

// Indexed by operation number. The order must match the cases in draw and evaluate, and the first
// four are also cast to Op, so they must follow its enumerators. The number is stored in results
// files as well: reordering changes what existing files mean.
const char* const names[] = {"add", "subtract", "multiply", "divide", "store_single", "to_binary64", "round_down", "compare"};
constexpr int operations = 8;

// Sign, four hex digits of exponent, then sixteen of significand: exponent 3FFF with only the top
// significand bit set shows as "+3FFF:8000000000000000".
std::string show(Extended x) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "%c%04X:%016" PRIX64, x.sign ? '-' : '+', x.exponent, x.significand);
    return buf;
}

// One operation on its operands, drawn as the generator aims them.
struct Case {
    int operation = 0;
    Extended a, b;
};

// Operations 4 to 6 take one operand. This decides only what is printed; their unused b is still
// written to a results file, which keeps the records at one length.
bool takes_two(int operation) { return operation < 4 || operation == 7; }

// Each call advances the generator, so a run of cases can be repeated only from the same seed with
// the same sequence of operations. For the two narrowing stores, 24 and 127 are the precision and
// largest exponent of binary32, 53 and 1023 those of binary64. Operands not drawn stay
// value-initialised.
Case draw(int operation, Operands& gen) {
    Case c{operation, {}, {}};
    switch (operation) {
        case 4: c.a = gen.to_narrow(24, 127, 127); break;
        case 5: c.a = gen.to_narrow(53, 1023, 1023); break;
        case 6: c.a = gen.near_integer(); break;
        case 7: gen.compare_pair(c.a, c.b); break;
        default: gen.pair(static_cast<Op>(operation), c.a, c.b); break;
    }
    return c;
}

// What a form gives: an Extended, or the bits of a Single, a binary64 or an
// ordering in the significand; and the faults.
struct Outcome {
    Extended value;
    unsigned faults = 0;
    friend bool operator==(const Outcome&, const Outcome&) = default;
};

// Scalar results go into the significand as raw bits while the other fields keep their defaults,
// so one equality test on Outcome serves all eight operations. The bit casts make the comparison
// exact: +0 and -0 differ, and so do NaNs with different payloads, where a floating-point
// comparison would mislead.
Outcome evaluate(const ArithmeticForm& form, const Case& c) {
    Outcome o;
    switch (c.operation) {
        case 4: o.value.significand = std::bit_cast<std::uint32_t>(form.store_single(c.a, o.faults)); break;
        case 5: o.value.significand = std::bit_cast<std::uint64_t>(form.to_binary64(c.a, o.faults)); break;
        case 6: o.value = form.round_down(c.a, o.faults); break;
        case 7: o.value.significand = static_cast<std::uint64_t>(form.compare(c.a, c.b, o.faults)); break;
        default: o.value = apply(form, static_cast<Op>(c.operation), c.a, c.b, o.faults); break;
    }
    return o;
}

std::string show(const Case& c) {
    std::string text = names[c.operation];
    text += ' ';
    text += show(c.a);
    if (takes_two(c.operation)) {
        text += ' ';
        text += show(c.b);
    }
    return text;
}

// A scalar prints as bare hex, any other result as a full Extended, followed by the fault bits in
// decimal. A Single of 1.0 without faults gives "3F800000 f0".
std::string show(int operation, const Outcome& o) {
    char buf[24];
    std::snprintf(buf, sizeof buf, "%" PRIX64, o.value.significand);
    const bool scalar = operation == 4 || operation == 5 || operation == 7;
    return (scalar ? std::string(buf) : show(o.value)) + " f" + std::to_string(o.faults);
}

// Shared by the threads working on one operation. The counters are atomic, but the vector of
// sample lines needs the lock. Callers note only outcomes that differ; one outcome can count under
// both results and faults. At most five lines are kept, and with several threads their choice
// depends on timing.
struct Tally {
    std::atomic<std::uint64_t> results{0}, faults{0};
    std::mutex lock;
    std::vector<std::string> first;
    void note(const Case& c, const char* name, const Outcome& got, const char* other_name, const Outcome& other) {
        if (!(got.value == other.value)) ++results;
        if (got.faults != other.faults) ++faults;
        std::lock_guard<std::mutex> hold(lock);
        if (first.size() < 5) {
            std::string line = show(c) + ": " + name + " ";
            line += show(c.operation, got);
            line += std::string(", ") + other_name + " ";
            line += show(c.operation, other);
            first.push_back(line);
        }
    }
};

// The operation sits in the upper 32 bits and the thread only affects the lower 32, so no two
// pairs share a seed: the multiplier is odd, hence distinct threads stay distinct even when the
// product wraps. Operation 0 on thread 0 gives 0x10000A5A5. Seeds are fixed, so a run with the
// same total and thread count draws the same cases.
std::uint64_t seed_of(int operation, unsigned thread) {
    return (static_cast<std::uint64_t>(operation + 1) << 32) ^ (thread * 0x51ED2701u) ^ 0xA5A5;
}

// Splits a total without losing the remainder: the first total % parts shares get one more. Ten
// over four parts gives 3, 3, 2, 2. The parts must not be zero.
std::uint64_t share(std::uint64_t total, std::uint64_t parts, std::uint64_t part) {
    return total / parts + (part < total % parts);
}

#ifdef ARCHOURS_HAVE_X87
// One slice of one operation on one thread.
void run_slice(int operation, std::uint64_t count, std::uint64_t seed, Tally& tally) {
    software_arithmetic.reset();
    x87_arithmetic.reset();  // the unit's settings are per thread
    Operands gen(seed);
    for (std::uint64_t i = 0; i < count; ++i) {
        const Case c = draw(operation, gen);
        const Outcome s = evaluate(software_arithmetic, c);
        const Outcome h = evaluate(x87_arithmetic, c);
        if (!(s == h)) tally.note(c, "software", s, "x87", h);
    }
}
#endif

// ---- results written by one build, checked by another -------------------
// The file: a header line naming the form that wrote it, then one record of
// 35 bytes, little-endian, per case: operation, a, b, result, faults.

constexpr char results_header[] = "archours arithmetic results, form ";

// Shifts out the low byte first, so the file does not depend on the byte order of the machine that
// writes it: 0x3FFF in two bytes becomes FF 3F.
void put(std::string& out, std::uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out += static_cast<char>(v >> (8 * i) & 0xFF);
}
// Written field by field, 11 bytes without the padding a struct copy would carry. take_extended
// must read the same fields in the same order.
void put(std::string& out, const Extended& x) {
    put(out, x.sign, 1);
    put(out, x.exponent, 2);
    put(out, x.significand, 8);
}
// Moves the caller's pointer past what it read, so successive calls walk through a record; that
// many bytes must remain. Each byte is widened before the shift, since shifting a promoted int by
// 32 or more is undefined.
std::uint64_t take(const unsigned char*& p, int bytes) {
    std::uint64_t v = 0;
    for (int i = 0; i < bytes; ++i) v |= std::uint64_t{*p++} << (8 * i);
    return v;
}
Extended take_extended(const unsigned char*& p) {
    Extended x;
    x.sign = take(p, 1) != 0;
    x.exponent = static_cast<std::uint16_t>(take(p, 2));
    x.significand = take(p, 8);
    return x;
}
// One byte of operation, three Extended values (a, b, result) of 1 + 2 + 8 bytes, one byte of
// faults.
constexpr std::size_t record_size = 1 + 3 * 11 + 1;

int write_results(const char* path, std::uint64_t total) {
    std::FILE* out = std::fopen(path, "wb");
    if (!out) {
        std::fprintf(stderr, "cannot write %s\n", path);
        return 2;
    }
    // The form must be chosen before current_arithmetic is read, as its name goes into the header
    // and every case is evaluated with it.
    start_arithmetic(FormChoice::unit_if_present);  // as a program run chooses
    const ArithmeticForm& form = current_arithmetic();
    std::fprintf(out, "%s%s\n", results_header, form.name);
    std::string record;
    for (int op = 0; op < operations; ++op) {
        // A fresh generator per operation keeps its cases independent of how many the earlier
        // operations drew. The default million gives each of the eight 125,000 cases.
        Operands gen(seed_of(op, 0));
        for (std::uint64_t i = share(total, operations, static_cast<std::uint64_t>(op)); i > 0; --i) {
            const Case c = draw(op, gen);
            const Outcome o = evaluate(form, c);
            record.clear();
            put(record, static_cast<std::uint64_t>(op), 1);
            put(record, c.a);
            put(record, c.b);
            put(record, o.value);
            put(record, o.faults, 1);
            std::fwrite(record.data(), 1, record.size(), out);
        }
    }
    if (std::fclose(out) != 0) {
        std::fprintf(stderr, "cannot write %s\n", path);
        return 2;
    }
    std::printf("%" PRIu64 " cases written with the %s form\n", total, form.name);
    return 0;
}

int check_results(const char* path) {
    std::FILE* in = std::fopen(path, "rb");
    char header[128] = {};
    // A failed open and a wrong header share one message, so the file is closed only if it was
    // opened. The comparison leaves out the terminating zero of results_header, because the form's
    // name follows there. fgets stops after the newline, which leaves the stream at the first
    // record.
    if (!in || !std::fgets(header, sizeof header, in) ||
        std::strncmp(header, results_header, sizeof results_header - 1) != 0) {
        std::fprintf(stderr, "%s: not a file of arithmetic results\n", path);
        if (in) std::fclose(in);
        return 2;
    }
    header[std::strcspn(header, "\n")] = '\0';
    // Points into header, which therefore has to stay unchanged while the name is used in reports.
    const char* writer = header + sizeof results_header - 1;
    std::vector<const ArithmeticForm*> forms{&software_arithmetic};
#ifdef ARCHOURS_HAVE_X87
    forms.push_back(&x87_arithmetic);
#endif
    for (const ArithmeticForm* f : forms) f->reset();
    std::vector<std::uint64_t> cases(operations);
    // A Tally holds a mutex and atomics and can be neither copied nor moved, so the vector is
    // built at its full size and must not grow.
    std::vector<Tally> tallies(operations);
    std::uint64_t malformed = 0;
    unsigned char record[record_size];
    std::size_t n;
    // With an element size of 1, fread returns bytes, so after the loop n is the length of a
    // partial last record, or 0 at a clean end.
    while ((n = std::fread(record, 1, record_size, in)) == record_size) {
        const unsigned char* p = record;
        Case c;
        c.operation = static_cast<int>(take(p, 1));
        c.a = take_extended(p);
        c.b = take_extended(p);
        Outcome want;
        want.value = take_extended(p);
        want.faults = static_cast<unsigned>(take(p, 1));
        // The code comes from one unsigned byte, so this upper bound alone keeps the indexing
        // below in range. Skipping a bad record does not lose the alignment, as all records have
        // the same length.
        if (c.operation >= operations) {
            ++malformed;
            continue;
        }
        const auto op = static_cast<std::size_t>(c.operation);
        ++cases[op];
        for (const ArithmeticForm* f : forms) {
            const Outcome got = evaluate(*f, c);
            // Counted per form, so a single case can add two to a column when two forms are
            // checked.
            if (!(got == want)) tallies[op].note(c, f->name, got, writer, want);
        }
    }
    std::fclose(in);
    if (n != 0) ++malformed;  // a piece of a record at the end

    std::printf("results of the %s form checked with the", writer);
    for (const ArithmeticForm* f : forms) std::printf(" %s", f->name);
    std::printf(" form%s\n\n%-13s %12s %15s %14s\n", forms.size() > 1 ? "s" : "", "operation", "cases",
                "results differ", "faults differ");
    std::uint64_t all_cases = 0, all_results = 0, all_faults = 0;
    for (std::size_t op = 0; op < operations; ++op) {
        std::printf("%-13s %12" PRIu64 " %15" PRIu64 " %14" PRIu64 "\n", names[op], cases[op],
                    tallies[op].results.load(), tallies[op].faults.load());
        for (const std::string& s : tallies[op].first) std::printf("    %s\n", s.c_str());
        all_cases += cases[op];
        all_results += tallies[op].results;
        all_faults += tallies[op].faults;
    }
    std::printf("%-13s %12" PRIu64 " %15" PRIu64 " %14" PRIu64 "\n", "all", all_cases, all_results, all_faults);
    if (malformed) std::printf("malformed records: %" PRIu64 "\n", malformed);
    // A file with a header but no usable records fails too, since nothing was compared. Status 1
    // means differences or malformed data, 2 an unusable file or wrong arguments.
    return all_cases > 0 && all_results == 0 && all_faults == 0 && malformed == 0 ? 0 : 1;
}

int usage(const char* self) {
    std::fprintf(stderr,
                 "usage: %s [total operations]\n"
                 "       %s --write-results FILE [total operations, default 10^6]\n"
                 "       %s --check-results FILE\n",
                 self, self, self);
    return 2;
}

// Accepts a decimal number only if it fills the whole text: "1e9" stops at the e and is refused,
// as are an empty text and zero. On failure count keeps its value, so the caller's default
// survives.
bool parse_count(const char* text, std::uint64_t& count) {
    char* end = nullptr;
    const unsigned long long n = std::strtoull(text, &end, 10);
    if (end == text || *end != '\0' || n == 0) return false;
    count = n;
    return true;
}

int run(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--write-results") == 0) {
        std::uint64_t total = 1'000'000;
        // The count is parsed only when a fourth argument exists; otherwise the default total
        // stands.
        if (argc < 3 || argc > 4 || (argc == 4 && !parse_count(argv[3], total))) return usage(argv[0]);
        return write_results(argv[2], total);
    }
    if (argc > 1 && std::strcmp(argv[1], "--check-results") == 0) {
        if (argc != 3) return usage(argv[0]);
        return check_results(argv[2]);
    }
    std::uint64_t total = 1'000'000'000;
    // An unknown option also ends here: it is not a number, so the usage text is printed.
    if (argc > 2 || (argc == 2 && !parse_count(argv[1], total))) return usage(argv[0]);
    std::printf("software multiply: %.2f ns/op\n", multiply_nanoseconds(software_arithmetic));
#ifndef ARCHOURS_HAVE_X87
    std::printf("no x87 on this target: nothing to compare against\n");
    return 0;
#else
    std::printf("x87 multiply: %.2f ns/op\n", multiply_nanoseconds(x87_arithmetic));
    // hardware_concurrency may return 0 when the number is not known, and share must not divide by
    // zero.
    const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
    std::printf("%u threads, %" PRIu64 " operations in all\n\n", threads, total);
    std::printf("%-13s %12s %15s %14s %9s\n", "operation", "cases", "results differ", "faults differ", "seconds");
    std::uint64_t all_results = 0, all_faults = 0, all_cases = 0;
    const auto all_start = std::chrono::steady_clock::now();
    for (int op = 0; op < operations; ++op) {
        const std::uint64_t count = share(total, operations, static_cast<std::uint64_t>(op));
        // Operations run one after another, each with its own tally and threads, so the seconds
        // column is wall time for that operation alone. The tally outlives its threads because
        // they are joined within this pass.
        Tally tally;
        const auto start = std::chrono::steady_clock::now();
        std::vector<std::thread> pool;
        for (unsigned t = 0; t < threads; ++t) {
            // std::thread copies its arguments; std::ref makes the threads share the one tally,
            // which cannot be copied.
            pool.emplace_back(run_slice, op, share(count, threads, t), seed_of(op, t), std::ref(tally));
        }
        for (std::thread& t : pool) t.join();
        const double took = seconds_since(start);
        std::printf("%-13s %12" PRIu64 " %15" PRIu64 " %14" PRIu64 " %9.2f\n", names[op], count, tally.results.load(),
                    tally.faults.load(), took);
        for (const std::string& s : tally.first) std::printf("    %s\n", s.c_str());
        // Shows each finished row at once, even when the output goes to a pipe or file.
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
