/*
 * Runs a program on a pseudo-terminal and shows its output on an in-memory emulator. The
 * constructor forks a session leader, which forks the program and reports its pid, then each wait
 * status, through a pipe, since the test cannot wait for a grandchild itself. Output read from the
 * master goes to the log and the emulator, whose answers return through the master as input.
 * Nothing is read in the background: after the start, the screen, the output and the ended and
 * stopped flags move on only while pump or one of the waits runs.
 */
#include "pty_session.h"

#include "run_program.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/select.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

extern char** environ;

namespace archours::testing {

namespace {

using Clock = std::chrono::steady_clock;

// Applies to each of the two waits in wait_until_started, so a start may take about 20 s before it
// is given up.
constexpr int start_seconds = 10;

// Never negative, as select would refuse that. Parts of a millisecond are cut, so 0.9 ms left
// counts as 0.
int remaining_ms(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left < 0 ? 0 : static_cast<int>(left);
}

// Reads errno, so no call that might change it may come between the failure and this.
void fail(const char* what) { throw std::runtime_error(std::string(what) + ": " + std::strerror(errno)); }

}  // namespace

// Owned by a member that is complete before the constructor's body runs, so a throw from there
// still runs ~Impl. A -1 marks what was not opened or started yet.
struct PtySession::Impl {
    int master = -1;
    int slave = -1;        // kept open, so that the settings stay readable
    int status_pipe = -1;  // wait statuses from the session leader
    int stdin_write = -1;  // PtyOptions::stdin_pipe
    pid_t leader = -1;     // the session leader, standing in for a shell
    pid_t program = -1;
    int status = 0;
    bool ended = false;
    bool is_stopped = false;
    termios initial{};
    std::string output;
    std::unique_ptr<TerminalEmulator> terminal;
    std::string cursor_colour;         // PtyOptions::cursor_colour
    std::size_t colour_scan_from = 0;  // where in output to look for the next request
    bool answers_cursor_shape = true;  // PtyOptions::answers_cursor_shape

    ~Impl();
    void read_available(int wait_ms);
    void answer_colour_requests();
    void wait_until_started(int exec_report, const std::string& what);
};

// Also when the constructor fails: a leader left behind would keep the
// caller's output open (and ctest waiting) for ever.
PtySession::Impl::~Impl() {
    // Once ended, the leader has reaped the pid and the system may reuse it. The test for a
    // positive pid matters too: kill with -1 would signal every process it may.
    if (!ended && program > 0) {
        ::kill(program, SIGKILL);
        ::kill(program, SIGCONT);
    }
    if (leader > 0) {
        // The leader ends once the program has; never wait for ever, and not
        // at all when it never got as far as starting the program.
        for (int i = 0; i < 500; ++i) {
            // 500 rounds of 10 ms give the leader about 5 s; after that it is killed and reaped
            // with a blocking wait.
            if (::waitpid(leader, nullptr, WNOHANG) == leader) break;
            if (i == 499 || program <= 0) {
                ::kill(leader, SIGKILL);
                ::waitpid(leader, nullptr, 0);
                break;
            }
            ::usleep(10000);
        }
    }
    for (int fd : {master, slave, status_pipe, stdin_write}) {
        if (fd >= 0) ::close(fd);
    }
}

// The leader sends the program's pid; the program's exec closes the report
// pipe, or a failed one writes its errno there. Both within seconds.
void PtySession::Impl::wait_until_started(int exec_report, const std::string& what) {
    // End of file counts as readable too, which is how a successful exec shows itself.
    const auto readable = [](int fd, int seconds) {
        fd_set in;
        FD_ZERO(&in);
        FD_SET(fd, &in);
        timeval t{seconds, 0};
        return ::select(fd + 1, &in, nullptr, nullptr, &t) == 1;
    };
    // The pid is the first thing in the status pipe and must be taken here, before read_available
    // reads the rest as statuses. A leader that died early gives end of file, hence a short read.
    if (!readable(status_pipe, start_seconds) || ::read(status_pipe, &program, sizeof program) != sizeof program) {
        // Makes the destructor kill the leader at once and signal no program.
        program = -1;
        throw std::runtime_error("starting " + what + ": no process for it within " + std::to_string(start_seconds) +
                                 " s");
    }
    int error = 0;
    if (!readable(exec_report, start_seconds)) {
        throw std::runtime_error("starting " + what + ": no exec within " + std::to_string(start_seconds) + " s");
    }
    // A read of 0 bytes means the exec worked. That end of file comes only when no process holds
    // the writing end, so the constructor and the leader both close their copies.
    if (::read(exec_report, &error, sizeof error) == sizeof error) {
        ended = true;  // it exits at once
        std::string hint;
        if (error == ENOEXEC) hint = " (a cross-built program needs ARCHOURS_EMULATOR)";
        throw std::runtime_error("cannot run " + what + ": " + std::strerror(error) + hint);
    }
}

// Before the emulator's own answers to what came with it, as a terminal
// answers in order.
void PtySession::Impl::answer_colour_requests() {
    if (cursor_colour.empty()) return;
    constexpr std::string_view request = "\x1b]12;?";
    for (std::size_t at = output.find(request, colour_scan_from); at != std::string::npos;
         at = output.find(request, at + 1)) {
        const std::string answer = "\x1b]12;" + cursor_colour + "\a";
        if (::write(master, answer.data(), answer.size()) < 0) return;
    }
    // Keeps back one byte less than a request, so one split between two reads is found but none is
    // answered twice. The request has 6 bytes: after 100 bytes of output the next search starts at
    // 95.
    colour_scan_from = output.size() >= request.size() ? output.size() - request.size() + 1 : 0;
}

// Waits once and takes at most one read from each descriptor; callers loop for more. Running out
// of time and a failed select both return quietly, leaving the caller's deadline to decide.
void PtySession::Impl::read_available(int wait_ms) {
    // select rather than poll, which does not work on terminals everywhere.
    fd_set in;
    FD_ZERO(&in);
    FD_SET(master, &in);
    if (status_pipe >= 0) FD_SET(status_pipe, &in);
    // 1500 ms becomes 1 s and 500000 microseconds.
    timeval t{wait_ms / 1000, (wait_ms % 1000) * 1000};
    const int ready = ::select(std::max(master, status_pipe) + 1, &in, nullptr, nullptr, &t);
    if (ready <= 0) return;
    if (FD_ISSET(master, &in)) {
        char buffer[8192];
        const ssize_t n = ::read(master, buffer, sizeof buffer);
        if (n > 0) {
            output.append(buffer, static_cast<std::size_t>(n));
            answer_colour_requests();
            // A copy for the emulator alone: output keeps the bytes just as the program wrote
            // them.
            std::string shown(buffer, static_cast<std::size_t>(n));
            // With the request taken out, the emulator stays silent, like a terminal that does not
            // know it.
            if (!answers_cursor_shape) {
                constexpr std::string_view shape_request = "\x1bP$q q\x1b\\";
                for (std::size_t at; (at = shown.find(shape_request)) != std::string::npos;) {
                    shown.erase(at, shape_request.size());
                }
            }
            terminal->write(shown);
        }
    }
    if (status_pipe >= 0 && FD_ISSET(status_pipe, &in)) {
        int st;
        const ssize_t n = ::read(status_pipe, &st, sizeof st);
        if (n == static_cast<ssize_t>(sizeof st)) {
            // The leader writes nothing after the final status, so once ended is set this holds
            // how the program ended.
            status = st;
            if (WIFEXITED(st) || WIFSIGNALED(st)) {
                ended = true;
                is_stopped = false;
            } else if (WIFSTOPPED(st)) {
                is_stopped = true;
            } else if (WIFCONTINUED(st)) {
                is_stopped = false;
            }
        } else if (n == 0) {
            ::close(status_pipe);
            // A pipe at end of file is readable at once, so leaving it in the set would turn later
            // waits into busy loops.
            status_pipe = -1;
        }
    }
}

// The terminal gets its size and its emulator before the fork, so the program finds both ready. It
// returns once exec has succeeded and throws otherwise.
PtySession::PtySession(const std::vector<std::string>& argv, const PtyOptions& options)
    : impl_(std::make_unique<Impl>()) {
    Impl& s = *impl_;
    // O_NOCTTY keeps the terminal from becoming the test's own controlling terminal; the leader
    // claims it instead.
    s.master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (s.master < 0 || ::grantpt(s.master) != 0 || ::unlockpt(s.master) != 0) fail("posix_openpt");
    ::fcntl(s.master, F_SETFD, FD_CLOEXEC);
    const std::string slave_name = ::ptsname(s.master);
    // With a slave still open here, reading the master after the program's end does not fail for
    // want of one, so late output can be collected.
    s.slave = ::open(slave_name.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (s.slave < 0) fail("open pty slave");
    winsize size{};
    size.ws_row = static_cast<unsigned short>(options.rows);
    size.ws_col = static_cast<unsigned short>(options.columns);
    ::ioctl(s.master, TIOCSWINSZ, &size);
    ::tcgetattr(s.slave, &s.initial);

    s.terminal = std::make_unique<TerminalEmulator>(options.rows, options.columns);
    s.cursor_colour = options.cursor_colour;
    s.answers_cursor_shape = options.answers_cursor_shape;
    // Comes before on_answer, so that answers to the setup are dropped and not typed into the
    // program.
    s.terminal->write(options.terminal_setup);
    // The Impl is on the heap and owns the emulator, so this reference holds for as long as the
    // callback can run.
    s.terminal->on_answer([&s](std::string_view bytes) {
        while (!bytes.empty()) {
            const ssize_t n = ::write(s.master, bytes.data(), bytes.size());
            if (n <= 0) {
                if (n < 0 && errno == EINTR) continue;
                return;
            }
            bytes.remove_prefix(static_cast<std::size_t>(n));
        }
    });

    // Everything the children need, made before forking.
    std::vector<std::string> env_strings = {"TERM=xterm-256color"};
    // The environment is built from nothing but these, so other settings of the caller do not
    // reach the program.
    for (const char* keep : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "PATH", "HOME"}) {
        if (const char* v = std::getenv(keep)) env_strings.push_back(std::string(keep) + "=" + v);
    }
    for (const std::string& e : options.env) {
        // The name includes its '=': "TERM=vt100" replaces the TERM entry above but would leave
        // one such as "TERMINFO=x".
        const std::string name = e.substr(0, e.find('=') + 1);
        std::erase_if(env_strings, [&](const std::string& old) { return old.starts_with(name); });
        env_strings.push_back(e);
    }
    // Pointers into the strings, so both string lists must be complete first: growth could move
    // the text.
    std::vector<char*> env_pointers, argv_pointers;
    for (std::string& e : env_strings) env_pointers.push_back(e.data());
    env_pointers.push_back(nullptr);
    std::vector<std::string> argv_strings = runnable(argv);
    for (std::string& a : argv_strings) argv_pointers.push_back(a.data());
    argv_pointers.push_back(nullptr);
    const char* stdin_path = options.stdin_path.empty() ? nullptr : options.stdin_path.c_str();
    const char* stdout_path = options.stdout_path.empty() ? nullptr : options.stdout_path.c_str();
    const std::vector<int> ignored = options.ignored_signals;
    // Without its own group the program stays in the leader's, whose parent is in another session.
    // Such a group is orphaned, and the terminal's stop signals do not stop its members.
    const bool own_group = !options.orphaned;

    int input_fds[2] = {-1, -1};
    if (options.stdin_pipe) {
        if (::pipe(input_fds) != 0) fail("pipe");
        // dup2 onto 0 does not copy the close-on-exec flag, so the program keeps its standard
        // input and loses the two originals.
        for (int fd : input_fds) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
        ::signal(SIGPIPE, SIG_IGN);  // a program that has ended reads no more
    }
    const int input_read = input_fds[0];

    int pipe_fds[2], report_fds[2];
    if (::pipe(pipe_fds) != 0) fail("pipe");
    if (::pipe2(report_fds, O_CLOEXEC) != 0) fail("pipe");
    s.leader = ::fork();
    if (s.leader < 0) fail("fork");
    if (s.leader == 0) {
        // The session leader: owns the terminal and waits for the program,
        // which runs in a process group of its own in the foreground, as a
        // shell with job control would run it (so that it can be stopped).
        ::close(pipe_fds[0]);
        ::close(report_fds[0]);
        ::setsid();
        // Opened again after setsid, which left the leader without a controlling terminal, so that
        // the next call can claim this one.
        const int tty = ::open(slave_name.c_str(), O_RDWR);
        // _exit, here and below, skips the exit handlers and stdio buffers inherited from the test
        // process.
        if (tty < 0) ::_exit(126);
        ::ioctl(tty, TIOCSCTTY, 0);
        [[maybe_unused]] ssize_t w;
        const pid_t child = ::fork();
        if (child == 0) {
            // SIGTTOU is ignored meanwhile because a background group that calls tcsetpgrp would
            // be stopped by it.
            if (own_group) {
                ::setpgid(0, 0);
                ::signal(SIGTTOU, SIG_IGN);
                ::tcsetpgrp(tty, ::getpid());
                ::signal(SIGTTOU, SIG_DFL);
            }
            // Blocked and ignored signals survive exec, so whatever the test's process had set,
            // such as an ignored SIGPIPE, is undone. The caller's own list comes last, or the
            // reset would cancel it.
            sigset_t none;
            sigemptyset(&none);
            ::sigprocmask(SIG_SETMASK, &none, nullptr);
            for (int sig = 1; sig < NSIG; ++sig) ::signal(sig, SIG_DFL);
            for (int sig : ignored) ::signal(sig, SIG_IGN);
            // The pipe wins over a file, and a file over the terminal. Standard error stays on the
            // terminal in each case.
            const int in = input_read >= 0 ? input_read : stdin_path ? ::open(stdin_path, O_RDONLY) : tty;
            const int out = stdout_path ? ::open(stdout_path, O_WRONLY | O_CREAT | O_TRUNC, 0644) : tty;
            if (in < 0 || out < 0) ::_exit(126);
            ::dup2(in, 0);
            ::dup2(out, 1);
            ::dup2(tty, 2);
            // By now the program has its copies at 0 to 2. in and out may both be tty, and closing
            // it again merely fails.
            for (int fd : {in, out, tty, pipe_fds[1]}) {
                if (fd > 2) ::close(fd);
            }
            ::execve(argv_pointers[0], argv_pointers.data(), env_pointers.data());
            // Reached only when execve failed; errno is saved before another call can change it.
            const int error = errno;
            w = ::write(report_fds[1], &error, sizeof error);
            ::_exit(127);
        }
        ::close(report_fds[1]);
        // The pipe then ends without a pid, and wait_until_started throws.
        if (child < 0) ::_exit(125);
        // Only the program and the test hold the input pipe.
        for (int fd : input_fds) {
            if (fd >= 0) ::close(fd);
        }
        // Done in the child as well: whichever process runs first, the group exists before either
        // relies on it.
        if (own_group) ::setpgid(child, child);
        w = ::write(pipe_fds[1], &child, sizeof child);
        for (;;) {
            int st;
            // Stops and continues are reported as well as the end, which is what keeps is_stopped
            // current.
            const pid_t r = ::waitpid(child, &st, WUNTRACED | WCONTINUED);
            if (r < 0) {
                if (errno == EINTR) continue;
                ::_exit(1);
            }
            w = ::write(pipe_fds[1], &st, sizeof st);
            if (WIFEXITED(st) || WIFSIGNALED(st)) ::_exit(0);
        }
    }
    ::close(pipe_fds[1]);
    ::close(report_fds[1]);
    if (input_read >= 0) ::close(input_read);
    // Handed to the Impl before anything below can throw, so that its destructor closes them.
    s.stdin_write = input_fds[1];
    s.status_pipe = pipe_fds[0];
    // report_fds[0] is not in the Impl, so it is closed by hand on both ways out.
    try {
        std::string command;
        for (const std::string& a : argv_strings) command += (command.empty() ? "" : " ") + a;
        s.wait_until_started(report_fds[0], command);
    } catch (...) {
        ::close(report_fds[0]);
        throw;
    }
    ::close(report_fds[0]);
}

PtySession::~PtySession() = default;

// Blocks while the pipe is full. Without a pipe, or after close_stdin, it does nothing; once the
// program has gone, the failed write ends it quietly.
void PtySession::feed_stdin(std::string_view bytes) {
    while (!bytes.empty() && impl_->stdin_write >= 0) {
        const ssize_t n = ::write(impl_->stdin_write, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

void PtySession::close_stdin() {
    if (impl_->stdin_write >= 0) ::close(impl_->stdin_write);
    // Makes a second call harmless, and keeps the destructor from closing a number that may since
    // belong to another file.
    impl_->stdin_write = -1;
}

// Bytes written to the master count as typed, so the terminal's settings apply: with ISIG on and
// the usual keys, "\x03" raises SIGINT and is not read as input.
void PtySession::send(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(impl_->master, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

void PtySession::press(EditKey key, bool ctrl) { send(key_bytes(key, ctrl)); }

std::string PtySession::key_bytes(EditKey key, bool ctrl) { return impl_->terminal->key_bytes(key, ctrl); }

// Written to the slave, the bytes take the same way as the program's output, and appear in output
// and on the screen at the next read.
void PtySession::shell_writes(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(impl_->slave, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

void PtySession::pump(int milliseconds) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
    // Reads at least once, so pump(0) still takes in what is waiting.
    do {
        impl_->read_available(remaining_ms(deadline));
    } while (remaining_ms(deadline) > 0);
}

bool PtySession::wait_for(const std::function<bool()>& condition, int timeout_milliseconds) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_milliseconds);
    for (;;) {
        // Tested before the deadline, so a timeout of 0 still gets one test and what the last read
        // brought is looked at.
        if (condition()) return true;
        if (remaining_ms(deadline) == 0) return false;
        // Slices of 20 ms at most let a condition that depends on something other than the
        // terminal be tested again soon.
        impl_->read_available(std::min(remaining_ms(deadline), 20));
    }
}

bool PtySession::wait_for_text(std::string_view utf8, int timeout_milliseconds) {
    // Looks at the present screen, not the whole output. Rows are joined by '\n', so text wrapped
    // onto a second row is not found.
    return wait_for([&] { return screen().screen_text().find(utf8) != std::string::npos; }, timeout_milliseconds);
}

bool PtySession::wait_for_cursor_at(int row, int column, int timeout_milliseconds) {
    return wait_for(
        [&] {
            const CursorState c = screen().cursor();
            // A hidden cursor does not count, even at the right place.
            return c.visible && c.row == row && c.column == column;
        },
        timeout_milliseconds);
}

bool PtySession::wait_exit(int timeout_milliseconds) {
    if (!wait_for([&] { return impl_->ended; }, timeout_milliseconds)) return false;
    // What it wrote before it ended is in the terminal's queue already.
    for (std::size_t before = impl_->output.size() + 1; before != impl_->output.size();) {
        before = impl_->output.size();
        impl_->read_available(30);
    }
    return true;
}

bool PtySession::wait_stopped(int timeout_milliseconds) {
    return wait_for([&] { return impl_->is_stopped; }, timeout_milliseconds);
}

void PtySession::resize(int rows, int columns) {
    // The emulator changes first, so that what the program draws on SIGWINCH meets the new size.
    impl_->terminal->resize(rows, columns);
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(columns);
    ::ioctl(impl_->master, TIOCSWINSZ, &size);  // the kernel sends SIGWINCH
}

// Goes to the program alone, not to its process group.
void PtySession::signal(int sig) { ::kill(impl_->program, sig); }

const TerminalEmulator& PtySession::screen() const { return *impl_->terminal; }

pid_t PtySession::pid() const { return impl_->program; }
bool PtySession::exited() const { return impl_->ended; }
bool PtySession::stopped() const { return impl_->is_stopped; }
// -1 both while it runs and when a signal ended it; end_signal tells the latter apart.
int PtySession::exit_code() const { return impl_->ended && WIFEXITED(impl_->status) ? WEXITSTATUS(impl_->status) : -1; }
int PtySession::end_signal() const { return impl_->ended && WIFSIGNALED(impl_->status) ? WTERMSIG(impl_->status) : 0; }

// Asks the terminal itself, so it shows what the program has set by now and still works after its
// end.
termios PtySession::settings() const {
    termios t{};
    ::tcgetattr(impl_->slave, &t);
    return t;
}
const termios& PtySession::initial_settings() const { return impl_->initial; }
const std::string& PtySession::output() const { return impl_->output; }

// Flags, then each control character, in hexadecimal. Four flags of 32 bits need at most 35
// characters of the buffer. Speeds are not in the text, though same_settings compares them.
std::string describe(const termios& t) {
    char text[64];
    std::snprintf(text, sizeof text, "%lx:%lx:%lx:%lx", static_cast<unsigned long>(t.c_iflag),
                  static_cast<unsigned long>(t.c_oflag), static_cast<unsigned long>(t.c_cflag),
                  static_cast<unsigned long>(t.c_lflag));
    std::string s = text;
    for (cc_t c : t.c_cc) {
        std::snprintf(text, sizeof text, ":%x", static_cast<unsigned>(c));
        s += text;
    }
    return s;
}

// Compared by field, as a memcmp of whole structs would take in padding too.
bool same_settings(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
           std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0 && cfgetispeed(&a) == cfgetispeed(&b) &&
           cfgetospeed(&a) == cfgetospeed(&b);
}

}  // namespace archours::testing
