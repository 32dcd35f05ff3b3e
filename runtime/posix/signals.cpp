#include "runtime/posix/signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <iterator>

#include "runtime/posix/streams.h"

namespace archours {

namespace {

// What each guarded signal means to the program.
enum class Role : std::uint8_t {
    ending,     // ends the process: the terminal is put back first
    fault,      // the same, but raised by the program's own fault
    interrupt,  // Ctrl-Break from outside
    stop,       // the terminal is put back while the process is stopped
    resume,     // raw mode again after a stop
    resize,     // the terminal may have a new size
};

struct GuardedSignal {
    int number;
    Role role;
};

// The one list of the signals the guard handles, in the order they are
// taken over.
constexpr GuardedSignal guarded_signals[] = {
    {SIGTERM, Role::ending}, {SIGHUP, Role::ending}, {SIGQUIT, Role::ending},
    {SIGSEGV, Role::fault},  {SIGBUS, Role::fault},  {SIGFPE, Role::fault},
    {SIGILL, Role::fault},   {SIGABRT, Role::fault}, {SIGINT, Role::interrupt},
    {SIGTSTP, Role::stop},   {SIGCONT, Role::resume}, {SIGWINCH, Role::resize},
};
constexpr std::size_t guarded_count = std::size(guarded_signals);

// A signal ignored from outside stays ignored (nohup); a fault never does,
// and ignoring a continue or a new size would change nothing.
bool keeps_outside_ignore(Role role) { return role == Role::ending || role == Role::interrupt || role == Role::stop; }

// What the handlers read and write, in plain memory.
struct GuardState {
    int fd = -1;  // the guarded terminal; -1: none
    termios cooked{};
    termios raw{};
    volatile sig_atomic_t raw_on = 0;
    int wake_read = -1;
    int wake_write = -1;
    char leaving[160] = {};
    volatile sig_atomic_t leaving_length = 0;
    volatile sig_atomic_t interrupts = 0;
    volatile sig_atomic_t resized = 0;
    volatile sig_atomic_t resumed = 0;
    struct sigaction previous[guarded_count] = {};
    bool installed[guarded_count] = {};
};
GuardState guard_state;

int guarded_index(int sig) {
    for (std::size_t i = 0; i < guarded_count; ++i) {
        if (guarded_signals[i].number == sig) return static_cast<int>(i);
    }
    return -1;
}

bool is_fault(int sig) {
    const int i = guarded_index(sig);
    return i >= 0 && guarded_signals[i].role == Role::fault;
}

void wake() {
    if (guard_state.wake_write >= 0) {
        const char c = 0;
        [[maybe_unused]] const ssize_t ignored = ::write(guard_state.wake_write, &c, 1);
    }
}

// Async-signal-safe: the terminal as found, the pen plain, the cursor shown.
void leave_terminal() {
    if (guard_state.fd < 0) return;
    write_all(guard_state.fd,
              std::string_view(guard_state.leaving, static_cast<std::size_t>(guard_state.leaving_length)));
    ::tcsetattr(guard_state.fd, TCSANOW, &guard_state.cooked);
}

void unblock(int sig) {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

void on_ending_signal(int sig, siginfo_t* info, void*) {
    const int saved_errno = errno;
    leave_terminal();
    // Then the handling there was before: the default action, or whatever
    // handler had been set (a sanitizer's, say).
    const int i = guarded_index(sig);
    struct sigaction before{};
    if (i >= 0) before = guard_state.previous[i];
    if (before.sa_handler == SIG_IGN && is_fault(sig)) before.sa_handler = SIG_DFL;
    sigaction(sig, &before, nullptr);
    const bool sent = info == nullptr || info->si_code <= 0 || info->si_code == SI_USER;
    if (!(is_fault(sig) && sig != SIGABRT && !sent)) {
        unblock(sig);
        raise(sig);
    }
    // A real fault just returns: the instruction faults again, under the
    // handling put back above.
    errno = saved_errno;
}

void on_interrupt(int) {
    const int saved_errno = errno;
    guard_state.interrupts = guard_state.interrupts + 1;
    wake();
    errno = saved_errno;
}

void on_resize(int) {
    const int saved_errno = errno;
    guard_state.resized = 1;
    wake();
    errno = saved_errno;
}

// Async-signal-safe: raw mode again, and the platform told to draw anew.
void take_terminal_again() {
    if (guard_state.raw_on && guard_state.fd >= 0) ::tcsetattr(guard_state.fd, TCSANOW, &guard_state.raw);
    guard_state.resumed = 1;
    wake();
}

void on_continue(int) {
    const int saved_errno = errno;
    take_terminal_again();
    errno = saved_errno;
}

void on_stop(int) {
    const int saved_errno = errno;
    leave_terminal();
    struct sigaction mine{};
    struct sigaction stop{};
    stop.sa_handler = SIG_DFL;
    sigemptyset(&stop.sa_mask);
    sigaction(SIGTSTP, &stop, &mine);
    unblock(SIGTSTP);
    raise(SIGTSTP);
    // Continued, or never stopped: the kernel drops the stop of an orphaned
    // process group (a terminal's own command), and no SIGCONT comes. The
    // terminal is made raw and drawn again either way.
    sigaction(SIGTSTP, &mine, nullptr);
    take_terminal_again();
    errno = saved_errno;
}

struct sigaction action_for(Role role) {
    struct sigaction action{};
    switch (role) {
    case Role::ending:
    case Role::fault:
        action.sa_sigaction = on_ending_signal;
        action.sa_flags = SA_SIGINFO;
        return action;
    case Role::interrupt: action.sa_handler = on_interrupt; break;
    case Role::stop: action.sa_handler = on_stop; break;
    case Role::resume: action.sa_handler = on_continue; break;
    case Role::resize: action.sa_handler = on_resize; break;
    }
    action.sa_flags = SA_RESTART;
    return action;
}

// Puts the guard's handler in place for guarded_signals[i], keeping what
// was there for the way back.
void take_over_signal(std::size_t i) {
    const GuardedSignal& s = guarded_signals[i];
    struct sigaction before{};
    sigaction(s.number, nullptr, &before);
    if (keeps_outside_ignore(s.role) && before.sa_handler == SIG_IGN) return;
    struct sigaction action = action_for(s.role);
    sigfillset(&action.sa_mask);
    guard_state.previous[i] = before;
    guard_state.installed[i] = sigaction(s.number, &action, nullptr) == 0;
}

void open_wake_pipe() {
    int fds[2];
    if (::pipe(fds) != 0) return;
    for (int& fd : fds) {
        fd = move_above_standard_streams(fd);
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
    guard_state.wake_read = fds[0];
    guard_state.wake_write = fds[1];
}

}  // namespace

termios raw_mode(const termios& cooked) {
    termios raw = cooked;
    // Every key as it comes: no echo, no line editing, no signals from
    // Ctrl-C, Ctrl-Z or Ctrl-\ (they are keys), no flow control, no CR/NL
    // translation. Output processing stays, so that anything else written
    // to the terminal still reads right.
    raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    return raw;
}

SignalsBlocked::SignalsBlocked() {
    sigset_t set;
    sigemptyset(&set);
    for (const GuardedSignal& s : guarded_signals) {
        if (s.role != Role::fault) sigaddset(&set, s.number);
    }
    sigprocmask(SIG_BLOCK, &set, &before_);
}

SignalsBlocked::~SignalsBlocked() { sigprocmask(SIG_SETMASK, &before_, nullptr); }

namespace terminal_signals {

void guard(int fd, const termios& cooked) {
    SignalsBlocked blocked;
    guard_state.fd = fd;
    guard_state.cooked = cooked;
    guard_state.raw = raw_mode(cooked);
    open_wake_pipe();
    for (std::size_t i = 0; i < guarded_count; ++i) take_over_signal(i);
}

void stand_down() {
    SignalsBlocked blocked;
    for (std::size_t i = 0; i < guarded_count; ++i) {
        if (guard_state.installed[i]) sigaction(guarded_signals[i].number, &guard_state.previous[i], nullptr);
        guard_state.installed[i] = false;
    }
    for (int* fd : {&guard_state.wake_read, &guard_state.wake_write}) {
        if (*fd >= 0) ::close(*fd);
        *fd = -1;
    }
    guard_state.fd = -1;
    guard_state.raw_on = 0;
}

bool guards(int fd) { return guard_state.fd == fd; }

void raw_mode_taken() { guard_state.raw_on = 1; }

void set_leaving_bytes(std::string_view bytes) {
    SignalsBlocked blocked;
    const std::size_t n = std::min(bytes.size(), sizeof guard_state.leaving);
    std::memcpy(guard_state.leaving, bytes.data(), n);
    guard_state.leaving_length = static_cast<sig_atomic_t>(n);
}

int wake_descriptor() { return guard_state.wake_read; }

void drain_wake() {
    if (guard_state.wake_read < 0) return;
    char drain[64];
    while (::read(guard_state.wake_read, drain, sizeof drain) > 0) {
    }
}

long interrupts() { return guard_state.interrupts; }

bool take_resized() {
    const bool resized = guard_state.resized;
    guard_state.resized = 0;
    return resized;
}

bool take_resumed() {
    const bool resumed = guard_state.resumed;
    guard_state.resumed = 0;
    return resumed;
}

}  // namespace terminal_signals

}  // namespace archours
