// The whole program run through pipes, against /bin/true: wall time and peak
// memory, medians of repeated runs, as ratios.
#include <fcntl.h>
#include <spawn.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

struct Sample {
    double seconds;
    long peak_kb;
};

void write_input(int fd, const std::string& input) {
    if (write(fd, input.data(), input.size()) < 0) {
        // /bin/true may be gone before it is written to.
    }
    close(fd);
}

double run_once(const std::string& path, const std::string& input) {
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
    write_input(in[1], input);
    int status;
    waitpid(pid, &status, 0);
    const auto end = std::chrono::steady_clock::now();
    posix_spawn_file_actions_destroy(&actions);
    return std::chrono::duration<double>(end - start).count();
}

long kib_field(pid_t pid, const std::string& name) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string word;
    while (status >> word) {
        if (word == name) {
            long kib = 0;
            status >> kib;
            return kib;
        }
    }
    return -1;
}

// The peak resident memory of the program's own image (VmHWM), read when it
// exits, stopped there through ptrace. A child's ru_maxrss would count the
// memory it had before its exec as well: with posix_spawn, which shares the
// parent's memory up to the exec, this benchmark's own.
long peak_once(const std::string& path, const std::string& input) {
    int in[2];
    if (pipe(in) != 0) std::exit(1);
    const pid_t pid = fork();
    if (pid < 0) std::exit(1);
    if (pid == 0) {
        dup2(in[0], 0);
        close(in[0]);
        close(in[1]);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        close(null);
        ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
        execl(path.c_str(), path.c_str(), static_cast<char*>(nullptr));  // stops at the exec
        _exit(127);
    }
    close(in[0]);
    write_input(in[1], input);
    int status;
    if (waitpid(pid, &status, 0) != pid || !WIFSTOPPED(status)) {
        std::fprintf(stderr, "%s did not start under ptrace\n", path.c_str());
        std::exit(1);
    }
    ptrace(PTRACE_SETOPTIONS, pid, nullptr, PTRACE_O_TRACEEXIT | PTRACE_O_EXITKILL);
    ptrace(PTRACE_CONT, pid, nullptr, nullptr);
    long peak = -1;
    while (waitpid(pid, &status, 0) == pid && WIFSTOPPED(status)) {
        int pass_on = 0;
        if (status >> 8 == (SIGTRAP | (PTRACE_EVENT_EXIT << 8))) {
            peak = kib_field(pid, "VmHWM:");
        } else {
            pass_on = WSTOPSIG(status);  // the program's own signals reach it
        }
        ptrace(PTRACE_CONT, pid, nullptr, reinterpret_cast<void*>(static_cast<long>(pass_on)));
    }
    if (peak < 0) {
        std::fprintf(stderr, "no VmHWM of %s at its exit\n", path.c_str());
        std::exit(1);
    }
    return peak;
}

template <typename T>
T median(std::vector<T> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

Sample measure(const std::string& path, const std::string& input, int runs) {
    std::vector<double> seconds;
    std::vector<long> peaks;
    for (int i = 0; i < runs; ++i) seconds.push_back(run_once(path, input));
    for (int i = 0; i < runs; ++i) peaks.push_back(peak_once(path, input));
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
