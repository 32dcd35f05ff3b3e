/*
 * Spawns the program under test with its three standard streams on pipes, feeds it input,
 * optionally signals it, and collects its output, errors and way of ending. The command line
 * passes through the emulator choice first: the ELF machine of this process is compared with that
 * of the command, and the emulator's words go in front only on a match. A run then goes in a fixed
 * order: spawn, close the child's ends, write the input, signal, close the input, read until both
 * streams end or the deadline passes, and reap.
 */
#include "run_program.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string_view>

namespace archours::testing {

std::string program_path() {
    const char* path = std::getenv("ARCHOURS_BINARY");
    if (!path) throw std::runtime_error("ARCHOURS_BINARY is not set");
    return path;
}

std::vector<std::string> emulator_command() {
    std::vector<std::string> words;
    const char* value = std::getenv("ARCHOURS_EMULATOR");
    if (!value) return words;
    std::string_view rest = value;
    while (!rest.empty()) {
        const std::size_t bar = rest.find('|');
        // Empty words are dropped, so "a||b" gives "a" and "b". Without a further bar, substr
        // takes all that is left.
        if (bar != 0) words.emplace_back(rest.substr(0, bar));
        if (bar == std::string_view::npos) break;
        rest.remove_prefix(bar + 1);
    }
    return words;
}

std::vector<std::string> through_emulator(const std::vector<std::string>& argv) {
    std::vector<std::string> all = emulator_command();
    all.insert(all.end(), argv.begin(), argv.end());
    return all;
}

namespace {

// The machine field of an ELF file's header, or 0.
unsigned elf_machine(const std::string& path) {
    unsigned char header[20] = {};
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    const ssize_t n = read(fd, header, sizeof header);
    close(fd);
    if (n != static_cast<ssize_t>(sizeof header) || std::memcmp(header, "\177ELF", 4) != 0) return 0;
    const unsigned first = header[18], second = header[19];
    // The machine field is bytes 18 and 19, in the byte order that byte 5 names: B7 00 in a
    // little-endian file gives 0x00B7.
    return header[5] == 2 ? first << 8 | second : second << 8 | first;  // 2: big-endian
}

}  // namespace

std::vector<std::string> runnable(const std::vector<std::string>& argv) {
    if (argv.empty() || emulator_command().empty()) return argv;
    // Under the emulator this process's own file is the target's program.
    const unsigned target = elf_machine("/proc/self/exe");
    // The test for 0 keeps two files that could not be read as ELF from counting as the same
    // machine. argv[0] is opened as a path; PATH is not searched.
    return target != 0 && elf_machine(argv.front()) == target ? through_emulator(argv) : argv;
}

namespace {

void make_pipe(int fds[2]) {
    if (pipe(fds) != 0) throw std::runtime_error("pipe");
    // Without close-on-exec the child would inherit the writing end of its own input and never see
    // it end. The copies that dup2 makes on 0, 1 and 2 do not carry the flag.
    fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    fcntl(fds[1], F_SETFD, FD_CLOEXEC);
}

void set_nonblocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

void sleep_ms(int milliseconds) {
    if (milliseconds > 0) usleep(static_cast<useconds_t>(milliseconds) * 1000);
}

}  // namespace

RunResult run_program(const RunOptions& options) {
    // Writing to a program that has closed its input then fails with an error, which ends the
    // write loop, instead of killing the test process. The setting outlasts this call.
    signal(SIGPIPE, SIG_IGN);
    int in[2], out[2], err[2];
    make_pipe(in);
    make_pipe(out);
    make_pipe(err);
    int out_fd = out[1];
    int full = -1;
    if (options.output == Output::full_device) {
        full = open("/dev/full", O_WRONLY | O_CLOEXEC);
        out_fd = full;
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out_fd, 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    // The mode belongs to the open pipe end, so the child's copy shares it, while this process's
    // own ends stay blocking.
    if (options.nonblocking_input) set_nonblocking(in[0]);
    if (options.nonblocking_output) set_nonblocking(out_fd);
    // The program starts with the signals' own actions, whatever ours are
    // (a shell's background job ignores SIGINT, say).
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults, none;
    sigemptyset(&defaults);
    for (int sig : {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGPIPE}) sigaddset(&defaults, sig);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    std::vector<std::string> env_strings = options.env;
    env_strings.push_back("PATH=/usr/bin:/bin");
    std::vector<char*> envp;
    // These pointers lead into env_strings, which must not change until the spawn is done; the
    // same holds for words and argv below.
    for (std::string& s : env_strings) envp.push_back(s.data());
    envp.push_back(nullptr);
    std::vector<std::string> words = runnable({program_path()});
    words.insert(words.end(), options.args.begin(), options.args.end());
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);

    // Closed before the spawn, so that even the program's first write finds no reader.
    if (options.output == Output::closed_pipe) close(out[0]);
    pid_t pid;
    if (const int error = posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), envp.data())) {
        throw std::runtime_error("cannot run " + words.front() + ": " + std::strerror(error));
    }
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // A pipe reports its end only when every writing end is closed, so the copies kept here would
    // hold the read loop open until the deadline.
    close(in[0]);
    close(out[1]);
    close(err[1]);
    if (full >= 0) close(full);

    // Small inputs: the pipe takes them whole, then standard input ends.
    sleep_ms(options.input_delay_ms);
    std::size_t written = 0;
    while (written < options.input.size()) {
        const ssize_t n = write(in[1], options.input.data() + written, options.input.size() - written);
        if (n <= 0) break;
        written += static_cast<std::size_t>(n);
    }
    if (options.signal != 0) {
        sleep_ms(options.signal_after_ms);
        kill(pid, options.signal);
    }
    close(in[1]);
    sleep_ms(options.read_delay_ms);

    RunResult result;
    std::vector<pollfd> fds;
    if (options.output != Output::closed_pipe) fds.push_back({out[0], POLLIN, 0});
    fds.push_back({err[0], POLLIN, 0});
    // The time limit starts here, after the input and the delays.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(options.timeout_ms);
    while (!fds.empty()) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0) {
            result.timed_out = true;
            kill(pid, SIGKILL);
            break;
        }
        // A time-out or an interrupted wait goes round again, where the time left is worked out
        // anew.
        if (poll(fds.data(), fds.size(), static_cast<int>(left)) <= 0) continue;
        for (std::size_t i = 0; i < fds.size();) {
            if (fds[i].revents == 0) {
                ++i;
                continue;
            }
            char buffer[4096];
            const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n <= 0) {
                close(fds[i].fd);
                // The next entry moves into this place, so i stays as it is.
                fds.erase(fds.begin() + static_cast<long>(i));
                continue;
            }
            (fds[i].fd == err[0] ? result.err : result.out).append(buffer, static_cast<std::size_t>(n));
            ++i;
        }
    }
    for (const pollfd& p : fds) close(p.fd);
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.end_signal = WTERMSIG(status);
    return result;
}

}  // namespace archours::testing
