// The whole program run through pipes, against /bin/true: wall time and peak
// memory, medians of repeated runs, as ratios.
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace {

struct Sample {
    double seconds;
    long peak_kb;
};

Sample run_once(const std::string& path, const std::string& input) {
    int in[2];
    if (pipe(in) != 0) std::exit(1);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_addclose(&actions, in[1]);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", 1, 0);
    char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
    const auto start = std::chrono::steady_clock::now();
    pid_t pid;
    if (posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, environ) != 0) {
        std::perror(path.c_str());
        std::exit(1);
    }
    close(in[0]);
    if (write(in[1], input.data(), input.size()) < 0) {
        // /bin/true may be gone before it is written to.
    }
    close(in[1]);
    int status;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    const auto end = std::chrono::steady_clock::now();
    posix_spawn_file_actions_destroy(&actions);
    return {std::chrono::duration<double>(end - start).count(), usage.ru_maxrss};
}

template <typename T>
T median(std::vector<T> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

Sample measure(const std::string& path, const std::string& input, int runs) {
    std::vector<double> seconds;
    std::vector<long> peaks;
    for (int i = 0; i < runs; ++i) {
        const Sample s = run_once(path, input);
        seconds.push_back(s.seconds);
        peaks.push_back(s.peak_kb);
    }
    return {median(seconds), median(peaks)};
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
    std::signal(SIGPIPE, SIG_IGN);  // /bin/true does not read its input
    const std::string input = "123\n45\n30\n\n";
    measure(program, input, 10);  // warm the caches
    const Sample ours = measure(program, input, runs);
    const Sample peer = measure("/bin/true", input, runs);
    std::printf("%-34s %12s %12s\n", "command (median of runs)", "wall ms", "peak KiB");
    std::printf("%-34s %12.3f %12ld\n", "archours, piped typical run", ours.seconds * 1e3, ours.peak_kb);
    std::printf("%-34s %12.3f %12ld\n", "/bin/true", peer.seconds * 1e3, peer.peak_kb);
    std::printf("ratio archours / true: time %.2f, peak memory %.2f (%d runs each)\n", ours.seconds / peer.seconds,
                static_cast<double>(ours.peak_kb) / static_cast<double>(peer.peak_kb), runs);
}
