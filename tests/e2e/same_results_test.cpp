// The forms for scripts give, for every input, exactly what the dialogue
// gives: its result row, or a refusal of the value it refuses. 10,000 random
// triples under each arithmetic form: the dialogue's transcript of each is
// made in this process (the program's own dialogue on the test double, both
// streams redirected), all of them go through one --batch run of the built
// program, and a sample goes through the built program's piped dialogue
// (byte for byte against the transcript) and its argument form, one run
// each. The built program may be an emulated or a Windows one: the
// transcripts are then this build's.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "console/screen.h"
#include "conversion/dialogue.h"
#include "platform_double.h"
#include "run_program.h"
#include "runtime/frame.h"

namespace archours {
namespace {

using testing::RunOptions;
using testing::RunResult;

constexpr int triple_count = 10000;

// Each value as typed (in the dialogue and as an argument) and as written
// on a --batch line, where a blank would end it: the same but for blanks
// inside a decimal number, which the grammar leaves out.
struct Value {
    std::string typed, batch;
};
using Triple = std::array<Value, 3>;

class RandomValues {
    static constexpr std::array<const char*, 14> edges = {
        "3.4028234E38", "3.40282346E38", "3.4028235E38", "3.40282356E38", "3.4028236E38",
        "3.402824E38",  "1E38",          "1E39",         "&H7FFFFFFF&",   "&HFFFFFFFF",
        "&H100000000",  "1.4E-45",       "1E-46",        "1.1754943E-38"};
    static constexpr std::array<const char*, 10> refused = {"abc",  "1..2", "12x",   "--1", "+-1",
                                                            "1e5x", "&HG",  "1.2.3", "x1",  "1-"};

public:
    explicit RandomValues(std::uint64_t seed) : rng_(seed) {}

    // Each draw in a statement of its own, so that every platform draws the
    // same values in the same order.
    Value next() {
        const int kind = below(100);
        if (kind >= 62 && kind < 88) return kind < 72 ? same(radix()) : kind < 80 ? same(with_suffix()) : with_blanks();
        if (kind >= 98) return same(pick(refused));
        std::string text = sign();
        text += kind < 18   ? std::to_string(below(400))
                : kind < 28 ? std::to_string(60 + below(1000000))
                : kind < 46 ? decimal()
                : kind < 62 ? exponent_form()
                            : pick(edges);
        return same(text);
    }

private:
    int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
    static Value same(std::string text) { return {text, text}; }
    std::string sign() { return pick(std::array<const char*, 6>{"", "", "", "", "-", "+"}); }
    template <std::size_t n>
    std::string pick(const std::array<const char*, n>& list) {
        return list[static_cast<std::size_t>(below(static_cast<int>(n)))];
    }
    std::string digits(int count, int base = 10) {
        std::string out;
        for (int i = 0; i < count; ++i) out += "0123456789ABCDEF"[below(base)];
        return out;
    }
    std::string decimal() {
        const std::string whole = below(5) == 0 ? "" : std::to_string(below(1000));
        return whole + "." + digits(1 + below(7));
    }
    std::string exponent_form() {
        std::string text = digits(1);
        if (below(2)) text += "." + digits(1 + below(7));
        text += pick(std::array<const char*, 4>{"E", "e", "D", "d"});
        text += pick(std::array<const char*, 3>{"", "+", "-"});
        return text + std::to_string(below(41));
    }
    std::string radix() {
        std::string prefix = pick(std::array<const char*, 5>{"&H", "&h", "&O", "&o", "&"});
        const int base = prefix.size() == 2 && (prefix[1] == 'H' || prefix[1] == 'h') ? 16 : 8;
        std::string number = digits(1 + below(base == 16 ? 8 : 10), base);
        if (below(8) == 0) number = "-" + number;
        return prefix + number + (below(4) == 0 ? "&" : "");
    }
    std::string with_suffix() {
        std::string number = sign();
        number += below(3) ? std::to_string(below(40000)) : decimal();
        return number + pick(std::array<const char*, 4>{"!", "#", "%", "&"});
    }
    // Blanks between the digits, and around the number.
    Value with_blanks() {
        std::string number = std::to_string(below(100000));
        number += "." + digits(1 + below(4));
        std::string typed = below(2) ? " " : "";
        for (char c : number) {
            typed += c;
            if (below(3) == 0) typed += ' ';
        }
        return {typed, number};
    }

    std::mt19937_64 rng_;
};

// What the dialogue made of a triple: its result row without the leading
// blanks, or the first value it refused and its message.
struct Verdict {
    std::string result;   // empty when refused
    int refused_at = -1;  // 0 degrees, 1 minutes, 2 seconds
    std::string message;  // "", "Overflow" or "Type mismatch"
};

std::string dialogue_input(const Triple& t) { return t[0].typed + "\n" + t[1].typed + "\n" + t[2].typed + "\n\n"; }

// The program's dialogue, here, with both streams redirected.
std::string dialogue_transcript(const Triple& t, bool no87) {
    TestPlatform platform;
    platform.stdin_console = false;
    platform.stdout_console = false;
    platform.stdin_bytes = dialogue_input(t);
    if (no87) platform.env = {"NO87=1"};
    set_platform(&platform);
    try {
        start_program(conversion_program, screen_hooks());
        run_conversion_dialogue();
    } catch (const ProgramExit&) {
    }
    set_platform(nullptr);
    return platform.stdout_bytes;
}

Verdict verdict_of(const std::string& transcript) {
    Verdict v;
    const std::size_t redo = transcript.find("Redo from start");
    if (redo == std::string::npos) {
        const std::string heading = "HOURS, MINUTES and SECONDS OF TIME \r\n\r\n";
        const std::size_t start = transcript.find(heading) + heading.size();
        const std::string row = transcript.substr(start, transcript.find("\r\n", start) - start);
        v.result = row.substr(row.find_first_not_of(' '));
        return v;
    }
    const std::string before = transcript.substr(0, redo);
    std::size_t last_prompt = 0;
    for (int i = 0; i < 3; ++i) {
        const char* prompts[3] = {"degrees.... ", "minutes.... ", "seconds ... "};
        const std::size_t at = before.rfind(prompts[i]);
        if (at != std::string::npos && at >= last_prompt) {
            last_prompt = at;
            v.refused_at = i;
        }
    }
    for (const char* message : {"Overflow", "Type mismatch"}) {
        if (before.ends_with(std::string("\r\n") + message + "\r\n")) v.message = message;
    }
    return v;
}

// The refusal the forms give where the dialogue refused.
std::string refusal(const Verdict& v, const std::string& text) {
    const char* names[3] = {"degrees", "minutes", "seconds"};
    const char* why = v.message == "Overflow"        ? "are too large"
                      : v.message == "Type mismatch" ? "do not match their type suffix"
                                                     : "are not a number";
    return std::string("the ") + names[v.refused_at] + " '" + text + "' " + why;
}

struct Case {
    Triple triple;
    std::string transcript;
    Verdict verdict;
};

std::vector<Triple> random_triples() {
    RandomValues values(20261226);
    std::vector<Triple> triples(triple_count);
    for (Triple& t : triples) {
        for (Value& v : t) v = values.next();
    }
    return triples;
}

std::vector<Case> dialogue_cases(const std::vector<Triple>& triples, bool no87) {
    std::vector<Case> cases;
    for (const Triple& t : triples) {
        Case c{t, dialogue_transcript(t, no87), {}};
        c.verdict = verdict_of(c.transcript);
        cases.push_back(std::move(c));
    }
    return cases;
}

// ---- --batch, on files: the input is larger than a pipe holds ----

struct FileRun {
    std::string out, err;
    int exit_code = -1;
};

std::string read_whole(const std::filesystem::path& path) {
    std::string text(static_cast<std::size_t>(std::filesystem::file_size(path)), '\0');
    std::ifstream(path, std::ios::binary).read(text.data(), static_cast<std::streamsize>(text.size()));
    return text;
}

FileRun run_batch_on_file(const std::string& input, bool no87, const std::string& format = "text") {
    const auto dir = std::filesystem::temp_directory_path() / ("same_results_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const auto in = dir / "in", out = dir / "out", err = dir / "err";
    std::ofstream(in, std::ios::binary) << input;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<std::string> words = testing::runnable({testing::program_path(), "--batch", "--format", format});
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    std::vector<std::string> env = {"PATH=/usr/bin:/bin"};
    if (no87) env.push_back("NO87=1");
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    FileRun run;
    pid_t pid;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) return run;
    posix_spawn_file_actions_destroy(&actions);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            ADD_FAILURE() << "--batch took more than 20 s";
            break;
        }
        usleep(2000);
    }
    if (WIFEXITED(status)) run.exit_code = WEXITSTATUS(status);
    run.out = read_whole(out);
    run.err = read_whole(err);
    std::filesystem::remove_all(dir);
    return run;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The batch values joined in the ways a file may join them, with comments
// and empty lines among them; gives the line number of each triple.
std::string batch_input(const std::vector<Case>& cases, std::vector<int>& line_of) {
    std::mt19937 rng(7);
    auto below = [&rng](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
    const char* separators[] = {" ", "\t", ",", ", ", " , ", "\t,\t", "  "};
    const char* ends[] = {"\n", "\r\n"};
    std::string input;
    int line = 0;
    for (const Case& c : cases) {
        if (below(50) == 0) {
            input += below(2) ? "# a comment\n" : " \t\r\n";
            ++line;
        }
        input += below(4) == 0 ? " " : "";
        for (int i = 0; i < 3; ++i)
            input += (i ? separators[below(7)] : "") + c.triple[static_cast<std::size_t>(i)].batch;
        input += below(4) == 0 ? "\t" : "";
        line_of.push_back(++line);
        if (&c != &cases.back()) input += ends[below(2)];  // the last line has no line end
    }
    return input;
}

// ---- The machine formats: each row's numbers are the dialogue's ----

// The result row's three numbers: "8 Hs.    15 Min.    1.999 Sec." gives
// 8, 15 and 1.999.
std::array<std::string, 3> numbers_of(const std::string& result) {
    std::istringstream words(result);
    std::array<std::string, 3> numbers;
    std::string label;
    for (std::string& n : numbers) words >> n >> label;
    return numbers;
}

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

// What the row of each case must be, in the order of the lines.
std::vector<std::string> expected_rows(const std::vector<Case>& cases, const std::vector<int>& line_of,
                                       const std::string& format) {
    std::vector<std::string> rows;
    if (format == "tsv")
        rows.push_back(
            "file\tline\tarc_degrees\tarc_minutes\tarc_seconds\ttime_hours\ttime_minutes\ttime_seconds\terror");
    const char* value_fields[3] = {"arc_degrees", "arc_minutes", "arc_seconds"};
    const char* result_fields[3] = {"time_hours", "time_minutes", "time_seconds"};
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Verdict& v = cases[i].verdict;
        const Triple& t = cases[i].triple;
        const bool refused = v.result.empty();
        const std::array<std::string, 3> numbers = refused ? std::array<std::string, 3>{} : numbers_of(v.result);
        const std::string error = refused ? refusal(v, t[static_cast<std::size_t>(v.refused_at)].batch) : "";
        std::string row;
        if (format == "tsv") {
            row = "-\t" + std::to_string(line_of[i]);
            for (const Value& value : t) row += "\t" + value.batch;
            for (const std::string& n : numbers) row += "\t" + n;
            row += "\t" + error;
        } else {
            row = "{\"file\":\"-\",\"line\":" + std::to_string(line_of[i]);
            for (std::size_t k = 0; k < 3; ++k)
                row += std::string(",\"") + value_fields[k] + "\":" + quoted(t[k].batch);
            for (std::size_t k = 0; k < 3; ++k)
                row += std::string(",\"") + result_fields[k] + "\":" + (refused ? "null" : quoted(numbers[k]));
            row += ",\"error\":" + (refused ? quoted(error) : "null") + "}";
        }
        rows.push_back(row);
    }
    return rows;
}

// ---- The sample, one run each ----

constexpr int sample_threads = 4;

int sample_size() {
    const char* given = std::getenv("ARCHOURS_SAME_RESULTS_SAMPLE");
    return std::min(given ? std::atoi(given) : 48, triple_count);
}

// Every other triple is given after "--". Without it, an argument that
// starts with "-" and is not a number (no digit in it, or refused by the
// dialogue) is an option, and an unknown one.
bool after_end_of_options(std::size_t i) { return i % 2 == 0; }

const Value* unknown_option(const Triple& t, bool no87) {
    for (const Value& v : t) {
        if (!v.typed.starts_with('-')) continue;
        if (v.typed.find_first_of("0123456789") == std::string::npos) return &v;
        const Verdict alone = verdict_of(dialogue_transcript({v, Value{"0", "0"}, Value{"0", "0"}}, no87));
        if (alone.refused_at == 0 && alone.message.empty()) return &v;
    }
    return nullptr;
}

struct SampleRuns {
    RunResult piped, arguments;
};

// A run that ends with code 1 having written nothing at all is no end of
// the program's (each of its ends with 1 writes why): it is a start that
// failed, which Wine gives about once in 6,000 runs. Such a run is made once
// more, and counted.
std::atomic<int> runs_made_again{0};

bool failed_start(int exit_code, const std::string& out, const std::string& err) {
    return exit_code == 1 && out.empty() && err.empty();
}

RunResult run_once_more_if_unstarted(const RunOptions& o) {
    RunResult run = testing::run_program(o);
    if (!failed_start(run.exit_code, run.out, run.err)) return run;
    ++runs_made_again;
    return testing::run_program(o);
}

std::vector<SampleRuns> run_sample(const std::vector<Case>& cases, bool no87) {
    std::vector<SampleRuns> runs(static_cast<std::size_t>(sample_size()));
    std::atomic<std::size_t> next{0};
    auto work = [&] {
        for (std::size_t i; (i = next++) < runs.size();) {
            RunOptions o;
            o.timeout_ms = 10000;
            if (no87) o.env = {"NO87=1"};
            o.input = dialogue_input(cases[i].triple);
            runs[i].piped = run_once_more_if_unstarted(o);
            o.input.clear();
            if (after_end_of_options(i)) o.args.push_back("--");
            for (const Value& v : cases[i].triple) o.args.push_back(v.typed);
            runs[i].arguments = run_once_more_if_unstarted(o);
        }
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < sample_threads; ++t) threads.emplace_back(work);
    for (std::thread& t : threads) t.join();
    return runs;
}

// The triples' text, hashed (FNV-1a), so that runs on two platforms can be
// seen to have drawn the same ones.
std::uint32_t fingerprint(const std::vector<Case>& cases) {
    std::uint32_t h = 2166136261u;
    for (const Case& c : cases) {
        for (const Value& v : c.triple) {
            for (const char ch : v.typed + '\n') h = (h ^ static_cast<unsigned char>(ch)) * 16777619u;
        }
    }
    return h;
}

std::string shown(const Triple& t) { return "'" + t[0].typed + "' '" + t[1].typed + "' '" + t[2].typed + "'"; }

class SameResults : public ::testing::TestWithParam<bool> {};

TEST_P(SameResults, BatchArgumentsAndDialogueAgree) {
    const bool no87 = GetParam();
    const std::vector<Case> cases = dialogue_cases(random_triples(), no87);

    std::vector<int> line_of;
    const std::string input = batch_input(cases, line_of);
    FileRun batch = run_batch_on_file(input, no87);
    if (failed_start(batch.exit_code, batch.out, batch.err)) {
        ++runs_made_again;
        batch = run_batch_on_file(input, no87);
    }
    std::vector<std::string> want_out, want_err;
    int refused = 0;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Verdict& v = cases[i].verdict;
        if (v.result.empty()) {
            ++refused;
            want_err.push_back("archours: line " + std::to_string(line_of[i]) + ": " +
                               refusal(v, cases[i].triple[static_cast<std::size_t>(v.refused_at)].batch));
        } else {
            want_out.push_back(v.result);
        }
    }
    const std::vector<std::string> got_out = lines_of(batch.out), got_err = lines_of(batch.err);
    int batch_differences = 0;
    for (std::size_t i = 0; i < std::max(want_out.size(), got_out.size()); ++i) {
        const std::string want = i < want_out.size() ? want_out[i] : "(none)",
                          got = i < got_out.size() ? got_out[i] : "(none)";
        if (want != got && ++batch_differences <= 10)
            ADD_FAILURE() << "result " << i << ": " << got << "\n  dialogue: " << want;
    }
    for (std::size_t i = 0; i < std::max(want_err.size(), got_err.size()); ++i) {
        const std::string want = i < want_err.size() ? want_err[i] : "(none)",
                          got = i < got_err.size() ? got_err[i] : "(none)";
        if (want != got && ++batch_differences <= 10)
            ADD_FAILURE() << "refusal " << i << ": " << got << "\n  wanted: " << want;
    }
    EXPECT_TRUE(batch.out.ends_with('\n'));
    EXPECT_EQ(batch.exit_code, refused > 0 ? 1 : 0);

    int format_differences = 0;
    for (const std::string format : {"tsv", "json"}) {
        const FileRun rows = run_batch_on_file(input, no87, format);
        const std::vector<std::string> want = expected_rows(cases, line_of, format), got = lines_of(rows.out);
        for (std::size_t i = 0; i < std::max(want.size(), got.size()); ++i) {
            const std::string w = i < want.size() ? want[i] : "(none)", g = i < got.size() ? got[i] : "(none)";
            if (w != g && ++format_differences <= 10)
                ADD_FAILURE() << format << " row " << i << ": " << g << "\n  wanted: " << w;
        }
        EXPECT_EQ(rows.err, "");
        EXPECT_EQ(rows.exit_code, refused > 0 ? 1 : 0);
    }

    const std::vector<SampleRuns> sample = run_sample(cases, no87);
    int piped_differences = 0, argument_differences = 0, options_refused = 0;
    for (std::size_t i = 0; i < sample.size(); ++i) {
        const Case& c = cases[i];
        const RunResult& piped = sample[i].piped;
        if (piped.out != c.transcript && ++piped_differences <= 10) {
            ADD_FAILURE() << shown(c.triple) << ": the piped dialogue (exit code " << piped.exit_code
                          << (piped.timed_out ? ", timed out" : "") << ", standard error '" << piped.err << "') wrote\n"
                          << piped.out << "\nwhere this build's wrote\n"
                          << c.transcript;
        }
        const RunResult& args = sample[i].arguments;
        std::string args_out = c.verdict.result.empty() ? "" : c.verdict.result + "\n";
        std::string args_err =
            c.verdict.result.empty()
                ? "archours: " + refusal(c.verdict, c.triple[static_cast<std::size_t>(c.verdict.refused_at)].typed) +
                      "\n"
                : "";
        const int want_code = c.verdict.result.empty() ? 2 : 0;
        if (const Value* option = after_end_of_options(i) ? nullptr : unknown_option(c.triple, no87)) {
            ++options_refused;
            args_out = "";
            args_err = "archours: unknown argument '" + option->typed + "' (try --help)\n";
        }
        if ((args.out != args_out || args.err != args_err || args.exit_code != want_code) &&
            ++argument_differences <= 10) {
            ADD_FAILURE() << shown(c.triple) << ": the arguments gave " << args.exit_code << ", " << args.out
                          << args.err << "\n  dialogue: " << args_out << args_err;
        }
    }
    std::printf(
        "%s: %d triples (%d refused, fingerprint %08X), --batch: %d differences, its tsv and json: %d; sample of %zu, "
        "piped dialogue: %d, arguments: %d (%d refused as unknown options); runs made again: %d\n",
        no87 ? "NO87 set" : "NO87 not set", triple_count, refused, fingerprint(cases), batch_differences,
        format_differences, sample.size(), piped_differences, argument_differences, options_refused,
        runs_made_again.exchange(0));
}

std::string form_case_name(const ::testing::TestParamInfo<bool>& no87) {
    return no87.param ? "no87" : "unit_if_present";
}

INSTANTIATE_TEST_SUITE_P(Forms, SameResults, ::testing::Values(false, true), form_case_name);

}  // namespace
}  // namespace archours
