// Formats every one of the 2^32 Single patterns by the extended chain on the
// x87 form and by format_single (the one product wherever it answers) on the
// software form, compares the two and checks against the independent
// reference; prints the counts and the time.
//
//   all_singles [magnitudes [threads]]   (default: all 2^31, each with both
//   signs, on every core)
//
// Or compares two builds (an x86-64 one and a cross-built one, say) on a
// fixed sample of patterns: one writes the texts by the chain, the other
// checks both ways on each of its forms.
//
//   all_singles --write-sample FILE [count]   (default 2^20 patterns)
//   all_singles --check-sample FILE
//
// The arithmetic form is one global choice, so the threads work in rounds:
// all format a block by the chain with the x87 form, then all switch to the
// software form, format the same block again, compare, and check the
// reference.
#include <algorithm>
#include <atomic>
#include <barrier>
#include <bit>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "console/number_text.h"

#include "number_text_reference.h"

using namespace archours;

namespace {

struct Counts {
    std::uint64_t patterns = 0;
    std::uint64_t forms_differ = 0;
    std::uint64_t near_threshold = 0;  // finite values the reference flags
    std::uint64_t other_rounding = 0;  // text of the other rounding, near the threshold
    std::uint64_t unexplained = 0;
    std::uint64_t one_product = 0;  // finite non-zero: seven_digits_directly answers
    std::uint64_t by_chain = 0;     // finite non-zero: it leaves them to the chain
};

std::mutex report_lock;
int reported = 0;

void report(const char* what, std::uint32_t bits, std::string_view got, std::string_view want) {
    std::lock_guard<std::mutex> hold(report_lock);
    if (++reported > 20) return;
    std::printf("%s %08X: \"%.*s\" against \"%.*s\"\n", what, bits, static_cast<int>(got.size()), got.data(),
                static_cast<int>(want.size()), want.data());
}

// The reference for -x from that of x: the sign is kept apart from the digits.
std::string negated(const std::string& text) { return std::string("-").append(text, 1); }

void check_against_reference(std::uint32_t magnitude, const NumberText texts[2], Counts& c) {
    const float positive = std::bit_cast<float>(magnitude);
    const reference::Expected want = reference::expected_for(positive);
    const bool special = magnitude == 0 || magnitude >= 0x7F800000u;
    if (!special && want.near) c.near_threshold += 2;
    for (int s = 0; s < 2; ++s) {
        const std::uint32_t bits = magnitude | (s ? 0x80000000u : 0u);
        reference::Expected w;
        if (s == 0) {
            w = want;
        } else if (special) {
            w = reference::expected_for(std::bit_cast<float>(bits));
        } else {
            w = want;
            w.exact.text = negated(w.exact.text);
            if (w.near) w.other.text = negated(w.other.text);
        }
        const std::string_view got = texts[s].view();
        if (got == w.exact.text) continue;
        if (w.near && got == w.other.text) {
            ++c.other_rounding;
        } else {
            ++c.unexplained;
            report("reference", bits, got, w.exact.text);
        }
    }
}

// Spread over all signs, exponents and fractions alike: an odd multiplier
// visits 2^32 distinct patterns before it repeats.
std::uint32_t sample_pattern(std::uint32_t i) { return i * 0x9E3779B1u; }

int write_sample(const char* path, std::uint32_t count) {
    std::ofstream out(path, std::ios::binary);
    start_arithmetic(FormChoice::unit_if_present);  // as a program run chooses
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t bits = sample_pattern(i);
        char line[48];
        const NumberText text = format_single_by_chain(std::bit_cast<float>(bits));
        const int n = std::snprintf(line, sizeof line, "%08X %.*s\n", bits, static_cast<int>(text.length), text.chars);
        out.write(line, n);
    }
    out.close();
    if (!out) {
        std::fprintf(stderr, "cannot write %s\n", path);
        return 2;
    }
    std::printf("%u patterns written by the chain with the %s form\n", count, current_arithmetic().name);
    return 0;
}

// Each line: the pattern in hex, a blank, the text another build gave it.
int check_sample(const char* path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", path);
        return 2;
    }
    std::vector<const ArithmeticForm*> forms{&software_arithmetic};
#ifdef ARCHOURS_HAVE_X87
    forms.push_back(&x87_arithmetic);
#endif
    std::uint64_t lines = 0, differ = 0, malformed = 0;
    for (std::string line; std::getline(in, line);) {
        ++lines;
        char* end = nullptr;
        const unsigned long bits = std::strtoul(line.c_str(), &end, 16);
        if (end != line.c_str() + 8 || *end != ' ' || sample_pattern(static_cast<std::uint32_t>(lines - 1)) != bits) {
            if (++malformed <= 5)
                std::printf("line %llu not of the sample: %s\n", static_cast<unsigned long long>(lines), line.c_str());
            continue;
        }
        const std::string_view want(end + 1);
        for (const ArithmeticForm* form : forms) {
            use_arithmetic(*form);
            const Single x = std::bit_cast<float>(static_cast<std::uint32_t>(bits));
            for (const NumberText& got : {format_single(x), format_single_by_chain(x)}) {
                if (got.view() != want) {
                    ++differ;
                    report(form->name, static_cast<std::uint32_t>(bits), got.view(), want);
                }
            }
        }
    }
    std::printf("%llu patterns checked both ways with the", static_cast<unsigned long long>(lines));
    for (const ArithmeticForm* form : forms) std::printf(" %s", form->name);
    std::printf(" form%s: %llu differ, %llu lines not of the sample\n", forms.size() > 1 ? "s" : "",
                static_cast<unsigned long long>(differ), static_cast<unsigned long long>(malformed));
    return lines > 0 && differ == 0 && malformed == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 3 && std::strcmp(argv[1], "--write-sample") == 0) {
        const std::uint32_t count = argc > 3 ? static_cast<std::uint32_t>(std::strtoul(argv[3], nullptr, 0)) : 1u << 20;
        return write_sample(argv[2], count);
    }
    if (argc == 3 && std::strcmp(argv[1], "--check-sample") == 0) return check_sample(argv[2]);
#ifndef ARCHOURS_HAVE_X87
    std::printf("no x87 form on this target: only the reference is checked\n");
#endif
    const std::uint64_t total = argc > 1 ? std::strtoull(argv[1], nullptr, 0) : (std::uint64_t{1} << 31);
    const unsigned threads = argc > 2 ? std::max(1u, static_cast<unsigned>(std::strtoul(argv[2], nullptr, 0)))
                                      : std::max(1u, std::thread::hardware_concurrency());
    constexpr std::uint32_t block = 1u << 16;  // magnitudes per thread and round
    const std::uint64_t per_round = std::uint64_t{block} * threads;
    const std::uint64_t rounds = (total + per_round - 1) / per_round;

    std::vector<Counts> counts(threads);
    std::atomic<std::uint64_t> round_done{0};
    const auto start = std::chrono::steady_clock::now();

#ifdef ARCHOURS_HAVE_X87
    use_arithmetic(x87_arithmetic);
    bool on_software = false;
    std::barrier sync(static_cast<std::ptrdiff_t>(threads), [&]() noexcept {
        on_software = !on_software;
        use_arithmetic(on_software ? software_arithmetic : x87_arithmetic);
    });
#else
    use_arithmetic(software_arithmetic);
#endif

    auto work = [&](unsigned id) {
        std::vector<NumberText> first(std::size_t{block} * 2);
        Counts& c = counts[id];
        for (std::uint64_t r = 0; r < rounds; ++r) {
            const std::uint64_t begin = r * per_round + std::uint64_t{id} * block;
            const std::uint64_t end = std::min<std::uint64_t>(begin + block, total);
#ifdef ARCHOURS_HAVE_X87
            for (std::uint64_t m = begin; m < end; ++m) {
                for (unsigned s = 0; s < 2; ++s) {
                    const std::uint32_t bits = static_cast<std::uint32_t>(m) | (s ? 0x80000000u : 0u);
                    first[static_cast<std::size_t>((m - begin) * 2 + s)] =
                        format_single_by_chain(std::bit_cast<float>(bits));
                }
            }
            sync.arrive_and_wait();  // now on the software form
#endif
            for (std::uint64_t m = begin; m < end; ++m) {
                NumberText texts[2];
                for (unsigned s = 0; s < 2; ++s) {
                    const std::uint32_t bits = static_cast<std::uint32_t>(m) | (s ? 0x80000000u : 0u);
                    texts[s] = format_single(std::bit_cast<float>(bits));
#ifdef ARCHOURS_HAVE_X87
                    const NumberText& other = first[static_cast<std::size_t>((m - begin) * 2 + s)];
                    if (!(texts[s] == other)) {
                        ++c.forms_differ;
                        report("forms", bits, texts[s].view(), other.view());
                    }
#endif
                }
                c.patterns += 2;
                if (m != 0 && m < 0x7F800000u) {
                    RoundedDigits direct;
                    (seven_digits_directly(static_cast<std::uint32_t>(m), direct) ? c.one_product : c.by_chain) += 2;
                }
                check_against_reference(static_cast<std::uint32_t>(m), texts, c);
            }
#ifdef ARCHOURS_HAVE_X87
            sync.arrive_and_wait();  // back on the x87 form
#endif
            if (id == 0) {
                const std::uint64_t done = ++round_done;
                if (done % 64 == 0) {
                    const double seconds =
                        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
                    std::fprintf(stderr, "%llu of %llu rounds, %.0f s\n", static_cast<unsigned long long>(done),
                                 static_cast<unsigned long long>(rounds), seconds);
                }
            }
        }
    };

    std::vector<std::thread> pool;
    for (unsigned id = 0; id < threads; ++id) pool.emplace_back(work, id);
    for (std::thread& t : pool) t.join();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    Counts sum;
    for (const Counts& c : counts) {
        sum.patterns += c.patterns;
        sum.forms_differ += c.forms_differ;
        sum.near_threshold += c.near_threshold;
        sum.other_rounding += c.other_rounding;
        sum.unexplained += c.unexplained;
        sum.one_product += c.one_product;
        sum.by_chain += c.by_chain;
    }
    std::printf("patterns: %llu on %u threads, %.1f s\n", static_cast<unsigned long long>(sum.patterns), threads,
                seconds);
    std::printf("software (one product) and x87 (chain) texts differ: %llu\n",
                static_cast<unsigned long long>(sum.forms_differ));
    std::printf("exact tail within the scaling error of the 16th-digit threshold: %llu\n",
                static_cast<unsigned long long>(sum.near_threshold));
    std::printf("  of these, texts of the other rounding there: %llu\n",
                static_cast<unsigned long long>(sum.other_rounding));
    std::printf("texts that differ from the reference otherwise: %llu\n",
                static_cast<unsigned long long>(sum.unexplained));
    std::printf("software form's seven digits: by one product %llu, by the chain %llu; zeros, infinities, NaNs %llu\n",
                static_cast<unsigned long long>(sum.one_product), static_cast<unsigned long long>(sum.by_chain),
                static_cast<unsigned long long>(sum.patterns - sum.one_product - sum.by_chain));
    return (sum.forms_differ == 0 && sum.unexplained == 0) ? 0 : 1;
}
