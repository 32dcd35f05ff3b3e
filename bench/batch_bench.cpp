// --batch on a file of many lines on each arithmetic form (NO87=1 for the
// software form), against the floor (batch_floor beside it: the same lines
// by a plain program, not bit-exact) and against the same lines given to the
// argument form one process each: wall time, medians and ranges over
// repeated runs, and --batch's peak memory. Within each run the two forms
// and the floor go one after the other, so that the ratios of each run are
// of times taken side by side. The argument form runs a sample of the
// lines; its time for all of them is the sample's time per line times their
// count.
//
// The peak memory is the program's own high-water mark (VmHWM), read while
// it waits for more input after its last result: a child's ru_maxrss counts
// the memory of the process it was started from, before its exec.
//   batch_bench [PROGRAM [LINES [RUNS [SAMPLE [FLOOR]]]]]
//     defaults: archours beside this program, 1000000 lines, 11 runs, 500
//     lines for the argument form (0: none), batch_floor beside this program
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

extern char** environ;

namespace {

// Exits when the program fails, so that no figure stands for a failed run.
void expect_success(int status, const char* program) {
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "batch_bench: %s failed\n", program);
        std::exit(1);
    }
}

// One run with standard input and output from and to the files given: its
// wall time. `environment`: the whole environment, this one's by default.
double run_once(const std::vector<std::string>& words, const std::string& in, const std::string& out,
                char** environment = environ) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<char*> argv;
    for (const std::string& w : words) argv.push_back(const_cast<char*>(w.c_str()));
    argv.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environment) != 0) {
        std::perror(argv[0]);
        std::exit(1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    const auto end = std::chrono::steady_clock::now();
    posix_spawn_file_actions_destroy(&actions);
    expect_success(status, argv[0]);
    return std::chrono::duration<double>(end - start).count();
}

long high_water_kb(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with("VmHWM:")) return std::atol(line.c_str() + 6);
    }
    return -1;
}

// --batch with the file's lines on a pipe that stays open: once every
// result line has come, the program waits for more, its peak is read, and
// then its input ends.
long batch_peak_kb(const std::string& program, const std::string& input, long lines) {
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) std::exit(1);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    for (int fd : {in[0], in[1], out[0], out[1]}) posix_spawn_file_actions_addclose(&actions, fd);
    char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>("--batch"), nullptr};
    pid_t pid;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv, environ) != 0) std::exit(1);
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    close(out[1]);
    std::thread writer([&] {
        std::ifstream file(input, std::ios::binary);
        char chunk[65536];
        while (file.read(chunk, sizeof chunk) || file.gcount() > 0) {
            for (std::streamsize done = 0; done < file.gcount();) {
                const ssize_t n = write(in[1], chunk + done, static_cast<std::size_t>(file.gcount() - done));
                if (n <= 0) return;
                done += n;
            }
        }
    });
    long seen = 0;
    char chunk[65536];
    while (seen < lines) {
        const ssize_t n = read(out[0], chunk, sizeof chunk);
        if (n <= 0) break;
        seen += std::count(chunk, chunk + n, '\n');
    }
    writer.join();
    const long peak = seen == lines ? high_water_kb(pid) : -1;
    close(in[1]);
    while (read(out[0], chunk, sizeof chunk) > 0) {
    }
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    expect_success(status, argv[0]);
    return peak;
}

struct Spread {
    double median, low, high;
};

template <typename T>
Spread spread(std::vector<T> v) {
    std::sort(v.begin(), v.end());
    return {static_cast<double>(v[v.size() / 2]), static_cast<double>(v.front()), static_cast<double>(v.back())};
}

// Longitudes with seven decimals, minutes and seconds below 60: about 34
// bytes a line, so that 3 million lines make 100 MB. The same lines on
// every run (a fixed linear congruential sequence).
class Lines {
public:
    std::string next_line() {
        const auto degrees = next(719), minutes = next(60), seconds = next(60);
        const auto d = next(10000000), m = next(10000000), s = next(10000000);
        char text[64];
        std::snprintf(text, sizeof text, "%lld.%07llu %llu.%07llu %llu.%07llu", static_cast<long long>(degrees) - 359,
                      d, minutes, m, seconds, s);
        return text;
    }

private:
    unsigned long long next(unsigned long long below) {
        state_ = state_ * 6364136223846793005u + 1442695040888963407u;
        return (state_ >> 33) % below;
    }
    std::uint64_t state_ = 20261226;
};

std::string write_input(const std::string& path, long count) {
    std::ofstream out(path, std::ios::binary);
    Lines lines;
    for (long i = 0; i < count; ++i) out << lines.next_line() << '\n';
    return path;
}

long count_lines(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::count(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>(), '\n');
}

long file_size(const std::string& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    return static_cast<long>(in.tellg());
}

std::string program_beside(const char* self, const char* name) {
    std::string dir = self;
    const auto slash = dir.rfind('/');
    dir = slash == std::string::npos ? "." : dir.substr(0, slash);
    return dir + "/" + name;
}

// This environment with NO87=1 added (any NO87 of its own left out).
std::vector<char*> software_environment() {
    static char no87[] = "NO87=1";
    std::vector<char*> e;
    for (char** p = environ; *p; ++p) {
        if (std::string_view(*p).substr(0, 5) != "NO87=") e.push_back(*p);
    }
    e.push_back(no87);
    e.push_back(nullptr);
    return e;
}

// The times of one kind of run, and their ratios to another's run by run.
struct Timed {
    const char* name;
    std::vector<double> seconds;
};

void print_ratio(const Timed& a, const Timed& b) {
    std::vector<double> r;
    for (std::size_t i = 0; i < a.seconds.size(); ++i) r.push_back(a.seconds[i] / b.seconds[i]);
    const Spread s = spread(r);
    std::printf("  %s / %s: median %.2f x (range %.2f to %.2f)\n", a.name, b.name, s.median, s.low, s.high);
}

// The argument form on the sample's lines, one process each: the time per
// line of one run.
double argument_run(const std::string& program, long sample) {
    double seconds = 0;
    Lines lines;
    for (long i = 0; i < sample; ++i) {
        std::istringstream values(lines.next_line());
        std::string d, m, sec;
        values >> d >> m >> sec;
        seconds += run_once({program, d, m, sec}, "/dev/null", "/dev/null");
    }
    return seconds / static_cast<double>(sample);
}

}  // namespace

int main(int argc, char** argv) {
    const std::string program = argc > 1 ? argv[1] : program_beside(argv[0], "archours");
    const long count = argc > 2 ? std::atol(argv[2]) : 1000000;
    const int runs = argc > 3 ? std::atoi(argv[3]) : 11;
    const long sample = std::min(argc > 4 ? std::atol(argv[4]) : 500, count);
    const std::string floor = argc > 5 ? argv[5] : program_beside(argv[0], "batch_floor");
    if (count < 1 || runs < 1 || sample < 0) {
        std::fprintf(stderr, "usage: batch_bench [PROGRAM [LINES [RUNS [SAMPLE [FLOOR]]]]]\n");
        return 2;
    }
    char dir_template[] = "/tmp/batch_bench.XXXXXX";
    const std::string dir = mkdtemp(dir_template);
    const long few_count = std::min(count, 1000L);
    const std::string input = write_input(dir + "/lines", count);
    const std::string few = write_input(dir + "/few", few_count);

    // Every line converted: one result line each.
    run_once({program, "--batch"}, input, dir + "/results");
    if (count_lines(dir + "/results") != count) {
        std::fprintf(stderr, "batch_bench: not one result line for each line\n");
        return 1;
    }
    std::vector<char*> software = software_environment();
    Timed unit{"--batch", {}}, soft{"--batch NO87=1", {}}, plain{"floor", {}};
    std::vector<long> peaks, small_peaks;
    for (int i = 0; i < runs; ++i) {
        unit.seconds.push_back(run_once({program, "--batch"}, input, "/dev/null"));
        soft.seconds.push_back(run_once({program, "--batch"}, input, "/dev/null", software.data()));
        plain.seconds.push_back(run_once({floor}, input, "/dev/null"));
        peaks.push_back(batch_peak_kb(program, input, count));
        small_peaks.push_back(batch_peak_kb(program, few, few_count));
    }
    const Spread time = spread(unit.seconds), peak = spread(peaks), small_peak = spread(small_peaks);
    std::printf("--batch, %ld lines (%.1f MB), %d runs, each run the three one after the other:\n", count,
                static_cast<double>(file_size(input)) / 1e6, runs);
    for (const Timed* t : {&unit, &soft, &plain}) {
        const Spread w = spread(t->seconds);
        std::printf("  %-15s wall time median %.3f s (range %.3f to %.3f): %.2f million lines/s, %.1f MB/s\n", t->name,
                    w.median, w.low, w.high, static_cast<double>(count) / w.median / 1e6,
                    static_cast<double>(file_size(input)) / w.median / 1e6);
    }
    print_ratio(unit, plain);
    print_ratio(soft, plain);
    print_ratio(unit, soft);
    std::printf("  peak memory  median %.0f KiB (range %.0f to %.0f); on the first %ld lines alone %.0f KiB\n",
                peak.median, peak.low, peak.high, few_count, small_peak.median);

    if (sample > 0) {
        std::vector<double> per_line_runs;
        for (int i = 0; i < runs; ++i) per_line_runs.push_back(argument_run(program, sample));
        const Spread per_line = spread(per_line_runs);
        const double all = per_line.median * static_cast<double>(count);
        std::printf("argument form, one process per line, the first %ld lines, %d runs:\n", sample, runs);
        std::printf("  per line     median %.3f ms (range %.3f to %.3f)\n", per_line.median * 1e3, per_line.low * 1e3,
                    per_line.high * 1e3);
        std::printf("  all %ld lines so (extrapolated): %.0f s, %.0f times --batch's median\n", count, all,
                    all / time.median);
    }
    std::remove((dir + "/lines").c_str());
    std::remove((dir + "/few").c_str());
    std::remove((dir + "/results").c_str());
    rmdir(dir.c_str());
}
