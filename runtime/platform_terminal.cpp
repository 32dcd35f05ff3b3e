#include "runtime/platform_terminal.h"

#include <fcntl.h>
#include <sys/select.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "runtime/cp437.h"

namespace archours {

// ---------------------------------------------------------------------------
// Sizes and colours

ColourMode colour_mode(const char* colorterm) {
    if (colorterm == nullptr) return ColourMode::ansi16;
    const std::string_view v = colorterm;
    return v == "truecolor" || v == "24bit" ? ColourMode::truecolor : ColourMode::ansi16;
}

int screen_columns_for(int terminal_columns) { return terminal_columns >= 80 ? 80 : 40; }

int screen_rows_for(int terminal_rows) { return terminal_rows == 43 || terminal_rows == 50 ? terminal_rows : 25; }

namespace {

struct Rgb {
    int r, g, b;
};
constexpr Rgb vga[16] = {
    {0, 0, 0},       {0, 0, 170},     {0, 170, 0},     {0, 170, 170},
    {170, 0, 0},     {170, 0, 170},   {170, 85, 0},    {170, 170, 170},
    {85, 85, 85},    {85, 85, 255},   {85, 255, 85},   {85, 255, 255},
    {255, 85, 85},   {255, 85, 255},  {255, 255, 85},  {255, 255, 255},
};
// PC colour order (blue first) to ANSI order (red first).
constexpr int ansi_of[8] = {0, 4, 2, 6, 1, 5, 3, 7};

void append_number(std::string& out, int n) { out += std::to_string(n); }

void append_colour(std::string& out, ColourMode mode, int colour, bool background) {
    if (mode == ColourMode::truecolor) {
        const Rgb& c = vga[colour];
        out += background ? "48;2;" : "38;2;";
        append_number(out, c.r);
        out += ';';
        append_number(out, c.g);
        out += ';';
        append_number(out, c.b);
    } else if (background) {
        append_number(out, 40 + ansi_of[colour & 7]);
    } else {
        append_number(out, (colour & 8 ? 90 : 30) + ansi_of[colour & 7]);
    }
}

bool blank_code(std::uint8_t code) { return code == ' ' || code == 0; }

constexpr int cursor_shape_code(CursorShape s) {
    switch (s) {
    case CursorShape::underline: return 3;   // blinking underline, as the PC's
    case CursorShape::half_block: return 1;  // blinking block
    case CursorShape::terminal_default: return 0;
    }
    return 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// Rendering

TerminalRenderer::TerminalRenderer(ColourMode mode, int terminal_rows, int terminal_columns, bool erase_paints)
    : mode_(mode), erase_paints_(erase_paints) {
    resize(terminal_rows, terminal_columns);
}

void TerminalRenderer::resize(int terminal_rows, int terminal_columns) {
    term_rows_ = std::max(1, terminal_rows);
    term_cols_ = std::max(1, terminal_columns);
    full_ = true;
    forget_cursor();
    cursor_shown_ = -1;
}

void TerminalRenderer::resumed() {
    full_ = true;
    forget_cursor();
    cursor_shown_ = 1;
    shape_ = 0;
}

void TerminalRenderer::forget_cursor() {
    cursor_row_ = cursor_column_ = 0;
    attr_ = -1;
}

void TerminalRenderer::hide_cursor(std::string& out) {
    if (cursor_shown_ == 0) return;
    out += "\x1b[?25l";
    cursor_shown_ = 0;
}

void TerminalRenderer::place(int row, int column, std::string& out) {
    if (cursor_row_ == row && cursor_column_ == column) return;
    if (cursor_row_ == row && cursor_column_ > 0 && column > cursor_column_) {
        out += "\x1b[";
        if (column - cursor_column_ > 1) append_number(out, column - cursor_column_);
        out += 'C';
    } else {
        out += "\x1b[";
        if (row != 1 || column != 1) {
            append_number(out, row);
            if (column != 1) {
                out += ';';
                append_number(out, column);
            }
        }
        out += 'H';
    }
    cursor_row_ = row;
    cursor_column_ = column;
}

void TerminalRenderer::set_attribute(std::uint8_t attr, std::string& out) {
    if (attr_ == attr) return;
    const int fg = attr & 0x0F, bg = (attr >> 4) & 0x07;
    const bool blink = attr & 0x80;
    out += "\x1b[";
    if (attr_ >= 0 && ((attr_ ^ attr) & 0x80) == 0) {
        // Only what differs.
        const bool fg_differs = (attr_ & 0x0F) != fg;
        if (fg_differs) append_colour(out, mode_, fg, false);
        if (((attr_ >> 4) & 0x07) != bg) {
            if (fg_differs) out += ';';
            append_colour(out, mode_, bg, true);
        }
    } else {
        out += blink ? "0;5;" : "0;";
        append_colour(out, mode_, fg, false);
        out += ';';
        append_colour(out, mode_, bg, true);
    }
    out += 'm';
    attr_ = attr;
}

void TerminalRenderer::scroll(const CellDisplay& d, const CellDisplay::Scroll& s, int count, std::string& out) {
    const int shown_rows = std::min(term_rows_, d.rows());
    const int top = std::max(terminal_row(s.top), 1);
    const int bottom = std::min(terminal_row(s.bottom), shown_rows);
    const auto forget_rows = [&](int from, int to) {
        for (int r = from; r <= to; ++r) {
            const int base = (r + offset_ - 1) * CellDisplay::max_columns;
            std::fill(known_.begin() + base, known_.begin() + base + CellDisplay::max_columns, false);
        }
    };
    if (bottom < top) return;
    const int height = bottom - top + 1;
    if (height < 2 || count >= height) {
        forget_rows(top, bottom);
        return;
    }
    // The terminal moves the rows itself within a scrolling region; the
    // rows that come in are drawn by the comparison that follows.
    hide_cursor(out);
    out += "\x1b[";
    append_number(out, top);
    out += ';';
    append_number(out, bottom);
    out += 'r';
    forget_cursor();
    place(bottom, 1, out);
    out.append(static_cast<std::size_t>(count), '\n');
    out += "\x1b[r";
    forget_cursor();
    for (int r = top; r <= bottom - count; ++r) {
        const int to = (r + offset_ - 1) * CellDisplay::max_columns;
        const int from = to + count * CellDisplay::max_columns;
        std::copy_n(shown_.begin() + from, CellDisplay::max_columns, shown_.begin() + to);
        std::copy_n(known_.begin() + from, CellDisplay::max_columns, known_.begin() + to);
    }
    forget_rows(bottom - count + 1, bottom);
}

void TerminalRenderer::cursor_target(const CellDisplay& d, int row, int column, int& trow, int& tcol) const {
    const int shown_rows = std::min(term_rows_, d.rows());
    trow = std::clamp(terminal_row(std::clamp(row, 1, d.rows())), 1, shown_rows);
    tcol = std::min(std::clamp(column, 1, d.columns()), term_cols_);
}

void TerminalRenderer::render(CellDisplay& d, std::string& out) {
    const std::vector<CellDisplay::Scroll> scrolls = d.take_scrolls();
    if (d.take_full_redraw()) full_ = true;
    const int rows = std::min(term_rows_, d.rows());
    const int columns = std::min(term_cols_, d.columns());

    // When the terminal is shorter than the screen, the rows around the
    // cursor are the ones shown.
    int offset = offset_;
    const int cursor = std::clamp(d.cursor_row(), 1, d.rows());
    if (cursor - offset < 1) offset = cursor - 1;
    if (cursor - offset > rows) offset = cursor - rows;
    offset = std::clamp(offset, 0, d.rows() - rows);
    if (offset != offset_) {
        offset_ = offset;
        full_ = true;
    }

    if (full_) {
        hide_cursor(out);
        out += "\x1b[0m\x1b[H\x1b[2J";
        attr_ = -1;
        cursor_row_ = cursor_column_ = 1;
        known_.fill(false);
        full_ = false;
    } else {
        for (std::size_t i = 0; i < scrolls.size();) {
            std::size_t j = i + 1;
            while (j < scrolls.size() && scrolls[j].top == scrolls[i].top && scrolls[j].bottom == scrolls[i].bottom) ++j;
            scroll(d, scrolls[i], static_cast<int>(j - i), out);
            i = j;
        }
    }

    for (int r = 1; r <= rows; ++r) {
        const int display_row = r + offset_;
        const int base = (display_row - 1) * CellDisplay::max_columns;
        for (int c = 1; c <= columns; ++c) {
            const Cell cell = d.cell(display_row, c);
            const int at = base + c - 1;
            if (known_[at] && shown_[at] == cell) continue;
            hide_cursor(out);
            // A short gap of cells shown already in the pen's colours is
            // cheaper written again than stepped over.
            if (cursor_row_ == r && cursor_column_ > 0 && c > cursor_column_ && c - cursor_column_ <= 3) {
                bool plain = true;
                for (int k = cursor_column_; k < c && plain; ++k) {
                    const int i = base + k - 1;
                    plain = known_[i] && shown_[i].attr == attr_ && shown_[i].code >= 0x20 && shown_[i].code < 0x7F;
                }
                if (plain) {
                    for (int k = cursor_column_; k < c; ++k) out += static_cast<char>(shown_[base + k - 1].code);
                    cursor_column_ = c;
                }
            }
            place(r, c, out);
            set_attribute(cell.attr, out);
            if (erase_paints_ && blank_code(cell.code)) {
                int run = 1;
                while (c + run <= columns && d.cell(display_row, c + run) == cell) ++run;
                // Erasing leaves the cursor where it is: when more follows
                // on the row, stepping past the run costs as much again.
                const int sequence = 3 + (run >= 10 ? 2 : 1);
                const int cost = c + run > columns ? sequence : 2 * sequence;
                if (run > cost) {
                    // Erasing fills with the background and leaves the cursor.
                    out += "\x1b[";
                    append_number(out, run);
                    out += 'X';
                    std::fill_n(shown_.begin() + at, run, cell);
                    std::fill_n(known_.begin() + at, run, true);
                    c += run - 1;
                    continue;
                }
            }
            append_cp437_utf8(out, cell.code);
            shown_[at] = cell;
            known_[at] = true;
            // Past the last column the terminal waits to wrap; and the width
            // a terminal gives a non-ASCII glyph is its own affair.
            if (cell.code >= 0x20 && cell.code < 0x7F && c < term_cols_) {
                ++cursor_column_;
            } else {
                cursor_row_ = cursor_column_ = 0;
            }
        }
    }

    if (d.cursor_visible()) {
        int trow, tcol;
        cursor_target(d, d.cursor_row(), d.cursor_column(), trow, tcol);
        place(trow, tcol, out);
        const int shape = cursor_shape_code(d.cursor_shape());
        if (shape != shape_) {
            out += "\x1b[";
            append_number(out, shape);
            out += " q";
            shape_ = shape;
            shaped_ = true;
        }
        if (cursor_shown_ != 1) {
            out += "\x1b[?25h";
            cursor_shown_ = 1;
        }
    } else {
        hide_cursor(out);
    }
}

TerminalRenderer::ShellSpot TerminalRenderer::shell_spot(int row, int column, int below_row) const {
    // The display's size is no longer known here; the shown rows are.
    ShellSpot spot{std::clamp(row - offset_, 1, term_rows_), std::clamp(column, 1, term_cols_), false};
    const int text = below_row - offset_;
    if (below_row > 0 && spot.row <= text) {
        // What the shell writes next must not land on that text.
        spot.column = 1;
        spot.scroll = text >= term_rows_;
        spot.row = spot.scroll ? term_rows_ : text + 1;
    }
    return spot;
}

void TerminalRenderer::hand_back(int row, int column, int below_row, std::string& out) {
    if (attr_ != -1) out += "\x1b[0m";
    attr_ = -1;
    if (shape_ != 0) out += "\x1b[0 q";
    shape_ = 0;
    const ShellSpot spot = shell_spot(row, column, below_row);
    if (spot.scroll) {
        place(term_rows_, 1, out);
        out += "\r\n";  // the terminal scrolls; the cursor stays on its last row
    }
    place(spot.row, spot.column, out);
    if (cursor_shown_ != 1) out += "\x1b[?25h";
    cursor_shown_ = 1;
}

std::string TerminalRenderer::leaving_bytes(int row, int column, int below_row) const {
    // CAN ends any sequence that a cut-off write may have left open; then
    // no scrolling region, plain pen, the terminal's cursor, shown.
    std::string out = "\x18\x1b[r\x1b[0m";
    // Whatever shape a write cut short may have left.
    if (shaped_) out += "\x1b[0 q";
    const ShellSpot spot = shell_spot(row, column, below_row);
    out += "\x1b[";
    append_number(out, spot.row);
    out += ';';
    append_number(out, spot.column);
    out += 'H';
    if (spot.scroll) out += "\r\n";
    out += "\x1b[?25h";
    return out;
}

// ---------------------------------------------------------------------------
// Signals: what the handlers need, in plain memory.

namespace {

constexpr int esc_wait_ms = 50;

constexpr int fault_signals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr int ending_signals[] = {SIGTERM, SIGHUP, SIGQUIT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr int other_signals[] = {SIGINT, SIGTSTP, SIGCONT, SIGWINCH};
constexpr std::size_t signal_count = std::size(ending_signals) + std::size(other_signals);

struct Guard {
    int fd = -1;
    termios saved{};
    termios raw{};
    volatile sig_atomic_t raw_on = 0;
    int wake_read = -1;
    int wake_write = -1;
    char leaving[160] = {};
    volatile sig_atomic_t leaving_length = 0;
    volatile sig_atomic_t interrupts = 0;
    volatile sig_atomic_t resized = 0;
    volatile sig_atomic_t resumed = 0;
    int signals[signal_count] = {};
    struct sigaction previous[signal_count] = {};
    bool installed[signal_count] = {};
};
Guard guard;

int guard_index(int sig) {
    for (std::size_t i = 0; i < signal_count; ++i) {
        if (guard.signals[i] == sig) return static_cast<int>(i);
    }
    return -1;
}

void write_fully(int fd, const char* p, std::size_t n) {
    while (n > 0) {
        const ssize_t k = ::write(fd, p, n);
        if (k < 0) {
            if (errno == EINTR) continue;
            return;
        }
        p += k;
        n -= static_cast<std::size_t>(k);
    }
}

void wake() {
    if (guard.wake_write >= 0) {
        const char c = 0;
        [[maybe_unused]] const ssize_t ignored = ::write(guard.wake_write, &c, 1);
    }
}

// Async-signal-safe: the terminal as found, the pen plain, the cursor shown.
void leave_terminal() {
    if (guard.fd < 0) return;
    write_fully(guard.fd, guard.leaving, static_cast<std::size_t>(guard.leaving_length));
    ::tcsetattr(guard.fd, TCSANOW, &guard.saved);
}

bool same_terminal(int a, int b) {
    struct stat sa {}, sb {};
    return ::fstat(a, &sa) == 0 && ::fstat(b, &sb) == 0 && S_ISCHR(sa.st_mode) && sa.st_rdev == sb.st_rdev;
}

// A descriptor of 3 or above, close-on-exec: a closed standard stream must
// stay closed, a stream that fails, and not become one of ours.
int above_standard_streams(int fd) {
    if (fd < 0 || fd > 2) return fd;
    const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
    ::close(fd);
    return moved;
}

void unblock(int sig) {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

bool is_fault(int sig) {
    return std::find(std::begin(fault_signals), std::end(fault_signals), sig) != std::end(fault_signals);
}

void on_ending_signal(int sig, siginfo_t* info, void*) {
    const int saved_errno = errno;
    leave_terminal();
    // Then the handling there was before: the default action, or whatever
    // handler had been set (a sanitizer's, say).
    const int i = guard_index(sig);
    struct sigaction before{};
    if (i >= 0) before = guard.previous[i];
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
    guard.interrupts = guard.interrupts + 1;
    wake();
    errno = saved_errno;
}

void on_resize(int) {
    const int saved_errno = errno;
    guard.resized = 1;
    wake();
    errno = saved_errno;
}

void on_continue(int) {
    const int saved_errno = errno;
    if (guard.raw_on && guard.fd >= 0) ::tcsetattr(guard.fd, TCSANOW, &guard.raw);
    guard.resumed = 1;
    wake();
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
    // Continued: SIGCONT's handler has made the terminal raw again.
    sigaction(SIGTSTP, &mine, nullptr);
    errno = saved_errno;
}

// Puts `action` in place for `sig`, keeping what was there for the way back;
// a signal ignored from outside stays ignored when `keep_ignored` (nohup).
void install_action(int sig, struct sigaction action, bool keep_ignored) {
    const int i = guard_index(sig);
    struct sigaction before{};
    sigaction(sig, nullptr, &before);
    if (keep_ignored && before.sa_handler == SIG_IGN) return;
    sigfillset(&action.sa_mask);
    guard.previous[i] = before;
    guard.installed[i] = sigaction(sig, &action, nullptr) == 0;
}

void install(int sig, void (*handler)(int), bool keep_ignored) {
    struct sigaction action{};
    action.sa_handler = handler;
    action.sa_flags = SA_RESTART;
    install_action(sig, action, keep_ignored);
}

void install_ending(int sig) {
    struct sigaction action{};
    action.sa_sigaction = on_ending_signal;
    action.sa_flags = SA_SIGINFO;
    install_action(sig, action, !is_fault(sig));
}

void install_guard() {
    std::size_t n = 0;
    for (int s : ending_signals) guard.signals[n++] = s;
    for (int s : other_signals) guard.signals[n++] = s;
    int fds[2];
    if (::pipe(fds) == 0) {
        for (int& fd : fds) {
            fd = above_standard_streams(fd);
            ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
            ::fcntl(fd, F_SETFD, FD_CLOEXEC);
        }
        guard.wake_read = fds[0];
        guard.wake_write = fds[1];
    }
    for (int s : ending_signals) install_ending(s);
    install(SIGINT, on_interrupt, true);
    install(SIGTSTP, on_stop, true);
    install(SIGCONT, on_continue, false);
    install(SIGWINCH, on_resize, false);
}

void remove_guard() {
    for (std::size_t i = 0; i < signal_count; ++i) {
        if (guard.installed[i]) sigaction(guard.signals[i], &guard.previous[i], nullptr);
        guard.installed[i] = false;
    }
    for (int* fd : {&guard.wake_read, &guard.wake_write}) {
        if (*fd >= 0) ::close(*fd);
        *fd = -1;
    }
    guard.fd = -1;
    guard.raw_on = 0;
}

// Signals blocked while the guard's memory changes or the terminal is
// briefly in another mode.
class SignalsHeld {
public:
    SignalsHeld() {
        sigset_t set;
        sigemptyset(&set);
        for (int s : {SIGTERM, SIGHUP, SIGQUIT, SIGINT, SIGTSTP, SIGCONT, SIGWINCH}) sigaddset(&set, s);
        sigprocmask(SIG_BLOCK, &set, &before_);
    }
    ~SignalsHeld() { sigprocmask(SIG_SETMASK, &before_, nullptr); }
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

private:
    sigset_t before_;
};

termios raw_mode(const termios& t) {
    termios raw = t;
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

bool terminal_size(int fd, int& rows, int& columns) {
    winsize w{};
    if (::ioctl(fd, TIOCGWINSZ, &w) != 0 || w.ws_row == 0 || w.ws_col == 0) return false;
    rows = w.ws_row;
    columns = w.ws_col;
    return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// The platform

TerminalSize terminal_size_of(int fd) {
    int rows = 25, columns = 80;
    terminal_size(fd, rows, columns);
    return {rows, columns};
}

TerminalPlatform::TerminalPlatform(int terminal_fd, const Options& options)
    : TerminalPlatform(terminal_fd, options, terminal_size_of(terminal_fd)) {}

TerminalPlatform::TerminalPlatform(int terminal_fd, const Options& options, TerminalSize size)
    : Platform(screen_columns_for(size.columns), screen_rows_for(size.rows)),
      fd_(terminal_fd),
      options_(options),
      renderer_(options.colour, size.rows, size.columns, options.erase_paints),
      decoder_(options.family) {
    have_saved_ = ::tcgetattr(fd_, &saved_) == 0;
    // The cursor is hidden until the program shows it, waiting for a key.
    display_.hide_cursor();
    if (options_.ask_cursor_position && have_saved_) ask_cursor_position();
}

TerminalPlatform::~TerminalPlatform() {
    if (raw_) put_terminal_back();
    ::close(fd_);
}

void TerminalPlatform::ask_cursor_position() {
    SignalsHeld held;
    termios quiet = saved_;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    quiet.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR);
    // Reads follow select, so they never wait; and a read of nothing still
    // means the terminal has gone.
    quiet.c_cc[VMIN] = 1;
    quiet.c_cc[VTIME] = 0;
    if (::tcsetattr(fd_, TCSANOW, &quiet) != 0) return;
    take_cooked_typeahead();
    decoder_.expect_cursor_report();
    write_terminal("\x1b[6n");
    // A terminal that does not answer in time is not waited for; a late
    // answer is still taken as one, not as a key.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
    std::optional<CursorReport> report;
    while (!report && !hung_up_) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pump(static_cast<int>(left.count()));
        report = decoder_.take_cursor_report();
    }
    ::tcsetattr(fd_, TCSANOW, &saved_);
    if (report) {
        display_.set_cursor(std::clamp(report->row, 1, display_.rows()), std::clamp(report->column, 1, display_.columns()));
    }
}

void TerminalPlatform::write_terminal(const std::string& bytes) {
    const char* p = bytes.data();
    std::size_t n = bytes.size();
    while (n > 0 && !hung_up_) {
        const ssize_t k = ::write(fd_, p, n);
        if (k < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN) {
                fd_set out;
                FD_ZERO(&out);
                FD_SET(fd_, &out);
                timeval t{0, 100000};
                ::select(fd_ + 1, nullptr, &out, nullptr, &t);
                continue;
            }
            hung_up_ = true;  // the terminal is gone
            return;
        }
        p += k;
        n -= static_cast<std::size_t>(k);
    }
}

void TerminalPlatform::present() {
    if (handed_back_) return;
    handle_signals();
    std::string out;
    renderer_.render(display_, out);
    // Ready before the bytes go out: a signal may come as soon as they are.
    if (guard.fd == fd_) set_leaving_bytes();
    write_terminal(out);
    needs_present_ = false;
}

void TerminalPlatform::set_leaving_bytes() {
    const std::string leaving =
        renderer_.leaving_bytes(display_.cursor_row(), display_.cursor_column(), display_.last_teletype_row());
    SignalsHeld held;
    const std::size_t n = std::min(leaving.size(), sizeof guard.leaving);
    std::memcpy(guard.leaving, leaving.data(), n);
    guard.leaving_length = static_cast<sig_atomic_t>(n);
}

void TerminalPlatform::bell() { write_terminal("\a"); }

void TerminalPlatform::take_decoded_keys() {
    while (decoder_.has_key()) keys_.push_back(decoder_.take_key());
}

int TerminalPlatform::quiet_milliseconds() const {
    return static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - last_byte_).count());
}

void TerminalPlatform::settle_if_quiet() {
    if (decoder_.pending() && quiet_milliseconds() >= esc_wait_ms) {
        decoder_.timeout();
        take_decoded_keys();
    }
}

void TerminalPlatform::handle_signals() {
    if (guard.wake_read >= 0 && guard.fd == fd_) {
        char drain[64];
        while (::read(guard.wake_read, drain, sizeof drain) > 0) {
        }
    }
    if (guard.fd != fd_) return;
    if (guard.interrupts != interrupts_seen_) {
        // Ctrl-Break from outside joins the type-ahead.
        take_decoded_keys();
        for (; interrupts_seen_ != guard.interrupts; ++interrupts_seen_) keys_.push_back(KeyPair{0, 0});
    }
    if (guard.resized || guard.resumed) {
        if (guard.resumed) renderer_.resumed();
        guard.resized = 0;
        guard.resumed = 0;
        int rows = renderer_.terminal_rows(), columns = renderer_.terminal_columns();
        terminal_size(fd_, rows, columns);
        renderer_.resize(rows, columns);
        needs_present_ = true;
    }
}

bool TerminalPlatform::pump(int milliseconds, int stream_fd) {
    // select rather than poll: poll does not work on terminals everywhere.
    fd_set in;
    FD_ZERO(&in);
    int top = -1;
    const auto watch = [&](int fd) {
        FD_SET(fd, &in);
        top = std::max(top, fd);
    };
    // A terminal that has gone would be ready for ever.
    if (!hung_up_ || stream_fd < 0) watch(fd_);
    if (guard.fd == fd_ && guard.wake_read >= 0) watch(guard.wake_read);
    if (stream_fd >= 0) watch(stream_fd);
    timeval t{milliseconds / 1000, (milliseconds % 1000) * 1000};
    const int ready = ::select(top + 1, &in, nullptr, nullptr, milliseconds < 0 ? nullptr : &t);
    // A stream the wait cannot take (closed, say): its read tells why.
    if (ready < 0 && errno != EINTR) return stream_fd >= 0;
    if (ready > 0 && FD_ISSET(fd_, &in)) {
        char buffer[512];
        const ssize_t n = ::read(fd_, buffer, sizeof buffer);
        if (n > 0) {
            decoder_.feed(std::string_view(buffer, static_cast<std::size_t>(n)));
            last_byte_ = std::chrono::steady_clock::now();
            take_decoded_keys();
        } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
            hung_up_ = true;
        }
    }
    handle_signals();
    return ready > 0 && stream_fd >= 0 && FD_ISSET(stream_fd, &in);
}

bool TerminalPlatform::key_waiting() {
    pump(0);
    settle_if_quiet();
    return !keys_.empty() || decoder_.pending() || hung_up_;
}

KeyPair TerminalPlatform::read_key() {
    present();
    for (;;) {
        if (!keys_.empty()) {
            const KeyPair key = keys_.front();
            keys_.pop_front();
            return key;
        }
        // A terminal that has gone away gives breaks, so that the program
        // ends rather than waits for ever.
        if (hung_up_) return KeyPair{0, 0};
        int wait = -1;
        if (decoder_.pending()) {
            const int quiet = quiet_milliseconds();
            if (quiet >= esc_wait_ms) {
                decoder_.timeout();
                take_decoded_keys();
                continue;
            }
            wait = esc_wait_ms - quiet;
        }
        pump(wait);
        if (needs_present_) present();
    }
}

void TerminalPlatform::discard_typeahead() {
    ::tcflush(fd_, TCIFLUSH);
    decoder_.clear();
    keys_.clear();
}

bool TerminalPlatform::break_typed() const {
    // Ctrl-C, or Ctrl-Break (an interrupt from outside).
    return std::any_of(keys_.begin(), keys_.end(), [](KeyPair k) { return k.character == 3 || k == pc::ctrl_break; });
}

int TerminalPlatform::read_stdin_byte() {
    present();
    // The keys are not read while the stream stands for them, so a break
    // at the terminal acts here, or a stream that does not come would hold
    // the program for ever.
    for (int wait = 0;; wait = -1) {
        if (streams_.stdin_answers_at_once()) return streams_.take_stdin_byte();
        if (pump(wait, 0)) {
            const int byte = streams_.take_stdin_byte();
            if (byte != PosixStreams::stdin_not_ready) return byte;
        }
        if (break_typed()) return stdin_break;
        if (needs_present_) present();
    }
}

void TerminalPlatform::write_stderr(std::string_view bytes) {
    if (!same_terminal(2, fd_)) {
        PosixStreams::write_fd(2, bytes);
        if (PosixStreams::is_terminal(2)) renderer_.forget_cursor();  // ours by another name, maybe
        return;
    }
    // Into the cells, as the frame's text on the console goes: written past
    // them, a later drawing would wipe it.
    for (unsigned char code : bytes) {
        if (code != 7) display_.teletype(code);
    }
    present();
}

void TerminalPlatform::pause_briefly() {
    present();
    PosixStreams::sleep_ms(100);
}

void TerminalPlatform::take_over() {
    if (raw_ || !have_saved_) return;
    SignalsHeld held;
    guard.fd = fd_;
    guard.saved = saved_;
    guard.raw = raw_mode(saved_);
    set_leaving_bytes();
    install_guard();
    interrupts_seen_ = guard.interrupts;
    if (::tcsetattr(fd_, TCSADRAIN, &guard.raw) == 0) {
        guard.raw_on = 1;
        raw_ = true;
        take_cooked_typeahead();
    }
}

void TerminalPlatform::take_cooked_typeahead() {
    // Keys typed before raw mode went through the terminal's line settings,
    // which made Enter a line feed; as type-ahead they are keys like any.
    int count = 0;
    if (::ioctl(fd_, FIONREAD, &count) != 0 || count <= 0) return;
    std::string bytes(static_cast<std::size_t>(count), '\0');
    const ssize_t n = ::read(fd_, bytes.data(), bytes.size());
    if (n <= 0) return;
    bytes.resize(static_cast<std::size_t>(n));
    if (saved_.c_iflag & ICRNL) std::replace(bytes.begin(), bytes.end(), '\n', '\r');
    decoder_.feed(bytes);
    last_byte_ = std::chrono::steady_clock::now();
    take_decoded_keys();
}

void TerminalPlatform::put_terminal_back() {
    SignalsHeld held;
    if (have_saved_) ::tcsetattr(fd_, TCSADRAIN, &saved_);
    if (guard.fd == fd_) remove_guard();
    raw_ = false;
}

void TerminalPlatform::hand_back(int row, int column) {
    if (handed_back_) return;
    present();
    std::string out;
    renderer_.hand_back(row, column, display_.last_teletype_row(), out);
    write_terminal(out);
    put_terminal_back();
    handed_back_ = true;
}

void TerminalPlatform::exit_process(int code) {
    if (!handed_back_) hand_back(display_.cursor_row(), display_.cursor_column());
    ::_exit(code);
}

// ---------------------------------------------------------------------------

namespace {

int open_same_terminal(int fd) {
    if (const char* name = ::ttyname(fd)) {
        const int own = above_standard_streams(::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC));
        if (own >= 0) return own;
    }
    return ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
}

}  // namespace

Platform* open_terminal_platform() {
    const bool out = PosixStreams::is_terminal(1);
    const bool in = PosixStreams::is_terminal(0);
    if (!out && !in) return nullptr;
    const int fd = open_same_terminal(out ? 1 : 0);
    if (fd < 0) return nullptr;
    TerminalPlatform::Options o;
    o.stdout_console = out;
    o.stdin_console = in && same_terminal(0, fd);
    const char* term = std::getenv("TERM");
    const std::string_view t = term ? term : "";
    o.family = terminal_family(t);
    o.colour = colour_mode(std::getenv("COLORTERM"));
    o.ask_cursor_position = !t.empty() && t != "dumb";
    // GNU screen fills erased cells with the default background, unlike the
    // rest (tmux also calls itself "screen", but says so in TMUX).
    o.erase_paints = !(t.starts_with("screen") && std::getenv("TMUX") == nullptr);
    return new TerminalPlatform(fd, o);
}

}  // namespace archours
