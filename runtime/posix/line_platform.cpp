#include "runtime/posix/line_platform.h"

#include <sys/select.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <string>

namespace archours {

namespace {

volatile sig_atomic_t interrupted = 0;
struct sigaction interrupt_before {};
bool interrupt_taken = false;

void on_interrupt(int) { interrupted = 1; }

bool echoing_terminal(int fd) {
    termios t{};
    return ::tcgetattr(fd, &t) == 0 && (t.c_lflag & ECHO) && (t.c_lflag & ICANON);
}

// Until standard input can be read, or false once Ctrl-C's signal has come:
// the signal is let in only while pselect waits, so that one coming just
// before the wait still ends it.
bool await_input() {
    sigset_t blocked, before;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGINT);
    sigprocmask(SIG_BLOCK, &blocked, &before);
    fd_set set;
    FD_ZERO(&set);
    FD_SET(0, &set);
    if (!interrupted) ::pselect(1, &set, nullptr, nullptr, nullptr, &before);
    sigprocmask(SIG_SETMASK, &before, nullptr);
    return !interrupted;
}

}  // namespace

LinePlatform::LinePlatform()
    : terminal_echoes_(PosixStreams::is_terminal(1) && echoing_terminal(0)),
      terminal_output_(PosixStreams::is_terminal(1)) {}

void LinePlatform::take_over() {
    // Without SA_RESTART: the read of a line gives way to the signal. An
    // interrupt ignored from outside stays ignored.
    struct sigaction action {};
    action.sa_handler = on_interrupt;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, nullptr, &interrupt_before);
    if (interrupt_before.sa_handler == SIG_IGN) return;
    interrupt_taken = sigaction(SIGINT, &action, nullptr) == 0;
}

void LinePlatform::hand_back(int, int) {
    if (interrupt_taken) sigaction(SIGINT, &interrupt_before, nullptr);
    interrupt_taken = false;
}

// One line of the terminal (a read in canonical mode gives no more), or
// what a file or pipe has; false at the end, on a failure or a break.
bool LinePlatform::read_more() {
    for (;;) {
        if (!await_input()) return false;
        const ssize_t n = ::read(0, buffer_, sizeof buffer_);
        if (n > 0) {
            next_ = 0;
            end_ = static_cast<int>(n);
            // The terminal has shown the line and its line end as typed: the
            // program's own echo of it is not written again.
            if (terminal_echoes_ && buffer_[n - 1] == '\n') echo_pending_ = true;
            return true;
        }
        if (n == 0) done_ = true;
        if (n == 0 || errno != EINTR) return false;
    }
}

int LinePlatform::read_stdin_byte() {
    if (next_ < end_) return static_cast<unsigned char>(buffer_[next_++]);
    if (!done_ && read_more()) return static_cast<unsigned char>(buffer_[next_++]);
    if (interrupted) {
        interrupted = 0;
        return stdin_break;
    }
    return done_ ? stdin_end : stdin_failed;
}

bool LinePlatform::write_stdout(std::string_view bytes) {
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (echo_pending_) {
            // The echo runs to its line end; a bell among it still rings.
            if (c == '\n') echo_pending_ = false;
            if (c == '\a') out += c;
            continue;
        }
        if (terminal_output_ && c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') continue;
        out += c;
    }
    return write_all(1, out);
}

}  // namespace archours
