// The whole program run through pipes, against /bin/true: wall time and peak
// memory, medians of repeated runs taken alternately, as ratios.
//
// Each run is a forked child that executes the program, and its peak is
// the child's own maximum resident set from wait4. A child starts as a copy
// of this process, so that figure is never below the pages it was forked
// with (this process's anonymous memory, printed as the floor); posix_spawn
// would share this process's memory instead and report all of it.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

struct Sample {
    double seconds;
    long peak_kib;
};

Sample run_once(const std::string& path, const std::string& input) {
    int in[2];
    if (pipe(in) != 0) std::exit(1);
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid < 0) std::exit(1);
    if (pid == 0) {
        const int out = open("/dev/null", O_WRONLY);
        if (out < 0 || dup2(in[0], 0) < 0 || dup2(out, 1) < 0) _exit(126);
        close(in[0]);
        close(in[1]);
        close(out);
        char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
        execve(path.c_str(), argv, environ);
        _exit(127);
    }
    close(in[0]);
    if (write(in[1], input.data(), input.size()) < 0) {
        // /bin/true may be gone before it is written to.
    }
    close(in[1]);
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid) std::exit(1);
    const auto end = std::chrono::steady_clock::now();
    if (!WIFEXITED(status) || WEXITSTATUS(status) >= 126) {
        std::fprintf(stderr, "%s did not run (status %d)\n", path.c_str(), status);
        std::exit(1);
    }
    return {std::chrono::duration<double>(end - start).count(), usage.ru_maxrss};
}

template <typename T>
T median(std::vector<T> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

struct Samples {
    std::vector<double> seconds;
    std::vector<long> peaks;
    void add(const Sample& s) {
        seconds.push_back(s.seconds);
        peaks.push_back(s.peak_kib);
    }
};

// This process's anonymous resident memory, in KiB, from /proc/self/status.
long own_anonymous_kib() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("RssAnon:", 0) == 0) return std::atol(line.c_str() + 8);
    }
    return -1;
}

std::string program_beside(const char* self) {
    std::string dir = self;
    const auto slash = dir.rfind('/');
    dir = slash == std::string::npos ? "." : dir.substr(0, slash);
    return dir + "/archours";
}

}  // namespace

int main(int argc, char** argv) {
    const std::string program = argc > 1 ? argv[1] : program_beside(argv[0]);
    const int runs = argc > 2 ? std::atoi(argv[2]) : 200;
    const std::string peer = "/bin/true";
    std::signal(SIGPIPE, SIG_IGN);  // /bin/true does not read its input
    const std::string input = "123\n45\n30\n\n";
    for (int i = 0; i < 10; ++i) run_once(program, input), run_once(peer, input);  // warm the caches
    Samples ours, theirs;
    for (int i = 0; i < runs; ++i) {
        ours.add(run_once(program, input));
        theirs.add(run_once(peer, input));
    }
    const double our_time = median(ours.seconds), peer_time = median(theirs.seconds);
    const long our_peak = median(ours.peaks), peer_peak = median(theirs.peaks);
    std::printf("%-34s %12s %12s\n", "command (median of runs)", "wall ms", "peak KiB");
    std::printf("%-34s %12.3f %12ld\n", "archours, piped typical run", our_time * 1e3, our_peak);
    std::printf("%-34s %12.3f %12ld\n", peer.c_str(), peer_time * 1e3, peer_peak);
    std::printf("floor of a child's peak (this bench's anonymous memory): %ld KiB\n", own_anonymous_kib());
    std::printf("ratio archours / true: time %.2f, peak memory %.2f (%d runs each, alternately)\n",
                our_time / peer_time, static_cast<double>(our_peak) / static_cast<double>(peer_peak), runs);
}
