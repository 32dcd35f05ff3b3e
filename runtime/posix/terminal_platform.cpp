#include "runtime/posix/terminal_platform.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/select.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string>

#include "runtime/terminal/sequences.h"
#include "runtime/posix/signals.h"

namespace archours {

namespace {

// NO_COLOR set and not empty: no colour at all. Else COLORTERM decides:
// "truecolor" or "24bit" give 24-bit colour.
ColourMode colour_mode(const char* no_color, const char* colorterm) {
    if (no_color != nullptr && *no_color != '\0') return ColourMode::none;
    if (colorterm == nullptr) return ColourMode::ansi16;
    const std::string_view v = colorterm;
    return v == "truecolor" || v == "24bit" ? ColourMode::truecolor : ColourMode::ansi16;
}

bool terminal_size(int fd, int& rows, int& columns) {
    winsize w{};
    if (::ioctl(fd, TIOCGWINSZ, &w) != 0 || w.ws_row == 0 || w.ws_col == 0) return false;
    rows = w.ws_row;
    columns = w.ws_col;
    return true;
}

// The size the terminal on `fd` tells; 25 by 80 when it tells none.
TerminalSize terminal_size_of(int fd) {
    int rows = 25, columns = 80;
    terminal_size(fd, rows, columns);
    return {rows, columns};
}

bool same_terminal(int a, int b) {
    struct stat sa {}, sb {};
    return ::fstat(a, &sa) == 0 && ::fstat(b, &sb) == 0 && S_ISCHR(sa.st_mode) && sa.st_rdev == sb.st_rdev;
}

}  // namespace

TerminalPlatform::TerminalPlatform(int terminal_fd, const Options& options)
    : TerminalPlatform(terminal_fd, options, terminal_size_of(terminal_fd)) {}

TerminalPlatform::TerminalPlatform(int terminal_fd, const Options& options, TerminalSize size)
    : KeyboardPlatform(text_columns_for(size.columns), text_rows_for(size.rows)),
      fd_(terminal_fd),
      options_(options),
      renderer_(options.colour, size.rows, size.columns, *options.profile),
      decoder_(*options.profile) {
    have_saved_ = ::tcgetattr(fd_, &saved_) == 0;
    // The cursor is hidden until the program shows it, waiting for a key.
    display_.hide_cursor();
    if (options_.ask_cursor_position && have_saved_) ask_terminal();
}

TerminalPlatform::~TerminalPlatform() {
    if (raw_) put_terminal_back();
    ::close(fd_);
}

// The cursor's position, its shape and, where the cursor colour cannot be
// reset, the colour to set back: asked in one go, answered in order.
void TerminalPlatform::ask_terminal() {
    SignalsBlocked blocked;
    termios quiet = saved_;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    quiet.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR);
    // Reads follow select, so they never wait; and a read of nothing still
    // means the terminal has gone.
    quiet.c_cc[VMIN] = 1;
    quiet.c_cc[VTIME] = 0;
    if (::tcsetattr(fd_, TCSANOW, &quiet) != 0) return;
    take_cooked_typeahead();
    std::string ask;
    const bool colour = options_.profile->cursor_colouring == CursorColouring::ask_and_set &&
                        options_.colour != ColourMode::none;
    if (colour) {
        decoder_.expect_cursor_colour();
        ask += terminal::ask_cursor_colour;
        ask += options_.profile->string_end;
    }
    if (options_.profile->asks_cursor_shape) {
        decoder_.expect_cursor_shape();
        ask += terminal::ask_cursor_shape;
    }
    decoder_.expect_cursor_report();
    ask += terminal::ask_cursor_position;
    write_terminal(ask);
    await_answers();
    ::tcsetattr(fd_, TCSANOW, &saved_);
    // A terminal answers in order: a colour or shape not answered before the
    // position is not known to it.
    if (const std::optional<int> shape = decoder_.take_cursor_shape()) renderer_.set_own_cursor_shape(*shape);
    decoder_.expect_cursor_shape(false);
    if (colour) {
        const std::optional<std::string> own = decoder_.take_cursor_colour();
        renderer_.set_own_cursor_colour(own ? *own : std::string(options_.profile->unanswered_cursor_colour));
        decoder_.expect_cursor_colour(false);
    }
}

// Until the position's answer. A terminal that does not answer in time is
// not waited for; a late answer is still taken as one, not as a key.
void TerminalPlatform::await_answers() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
    std::optional<CursorReport> report;
    while (!report && !hung_up_) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        wait_for_input(static_cast<int>(left.count()));
        report = decoder_.take_cursor_report();
    }
    if (report) {
        display_.set_cursor(std::clamp(report->row, 1, display_.rows()), std::clamp(report->column, 1, display_.columns()));
    }
}

void TerminalPlatform::write_terminal(std::string_view bytes) {
    if (!hung_up_ && !write_all(fd_, bytes)) hung_up_ = true;  // the terminal is gone
}

void TerminalPlatform::present() {
    if (handed_back_) return;
    handle_signals();
    std::string out;
    renderer_.render(display_, out);
    // Ready before the bytes go out: a signal may come as soon as they are.
    if (terminal_signals::guards(fd_)) set_leaving_bytes();
    write_terminal(out);
    needs_present_ = false;
}

void TerminalPlatform::set_leaving_bytes() {
    terminal_signals::set_leaving_bytes(
        renderer_.leaving_bytes(display_.cursor_row(), display_.cursor_column(), display_.last_teletype_row()));
}

void TerminalPlatform::bell() { write_terminal(terminal::bell); }

void TerminalPlatform::take_decoded_keys() {
    while (decoder_.has_key()) keys_.push_back(decoder_.take_key());
}

int TerminalPlatform::quiet_milliseconds() const {
    return static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - last_byte_).count());
}

// A sequence cut short (a lone Esc, say) is settled once the terminal has
// been quiet long enough; how long is still to be waited, or -1.
int TerminalPlatform::settle_escape() {
    const int wait = decoder_.settle_when_quiet(quiet_milliseconds());
    take_decoded_keys();
    return wait;
}

void TerminalPlatform::handle_signals() {
    if (!terminal_signals::guards(fd_)) return;
    terminal_signals::drain_wake();
    const long interrupts = terminal_signals::interrupts();
    if (interrupts != interrupts_seen_) {
        // Ctrl-Break from outside joins the type-ahead.
        take_decoded_keys();
        for (; interrupts_seen_ != interrupts; ++interrupts_seen_) keys_.push_back(pc::ctrl_break);
    }
    const bool resumed = terminal_signals::take_resumed();
    const bool resized = terminal_signals::take_resized();
    if (resumed || resized) {
        if (resumed) renderer_.resumed();
        int rows = renderer_.terminal_rows(), columns = renderer_.terminal_columns();
        terminal_size(fd_, rows, columns);
        renderer_.resize(rows, columns);
        needs_present_ = true;
    }
}

void TerminalPlatform::read_terminal() {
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

// Waits up to `milliseconds` (-1: no limit) for bytes from the terminal
// (unless `keys` is false), a signal or, when given, `stream_fd` to be
// readable; decodes the terminal's bytes. True when `stream_fd` can be read.
bool TerminalPlatform::wait_for_input(int milliseconds, int stream_fd, bool keys) {
    // select rather than poll: poll does not work on terminals everywhere.
    fd_set readable;
    FD_ZERO(&readable);
    int top = -1;
    const auto watch = [&](int fd) {
        FD_SET(fd, &readable);
        top = std::max(top, fd);
    };
    // A terminal that has gone would be ready for ever.
    if (keys && (!hung_up_ || stream_fd < 0)) watch(fd_);
    if (terminal_signals::guards(fd_) && terminal_signals::wake_descriptor() >= 0) {
        watch(terminal_signals::wake_descriptor());
    }
    if (stream_fd >= 0) watch(stream_fd);
    timeval t{milliseconds / 1000, (milliseconds % 1000) * 1000};
    const int ready = ::select(top + 1, &readable, nullptr, nullptr, milliseconds < 0 ? nullptr : &t);
    // A stream the wait cannot take (closed, say): its read tells why.
    if (ready < 0 && errno != EINTR) return stream_fd >= 0;
    if (ready > 0 && FD_ISSET(fd_, &readable)) read_terminal();
    handle_signals();
    return ready > 0 && stream_fd >= 0 && FD_ISSET(stream_fd, &readable);
}

// While only the notice is shown, keys typed are read (a break among them
// acts) but wait; the size is asked again now and then, as a new size may
// come without a signal.
void TerminalPlatform::wait_while_holding() {
    wait_for_input(250);
    int rows = renderer_.terminal_rows(), columns = renderer_.terminal_columns();
    if (terminal_size(fd_, rows, columns) && columns != renderer_.terminal_columns()) {
        renderer_.resize(rows, columns);
        needs_present_ = true;
    }
}

bool TerminalPlatform::holding_keys() const { return renderer_.too_narrow() && !hung_up_; }

void TerminalPlatform::flush_keyboard() {
    ::tcflush(fd_, TCIFLUSH);
    decoder_.clear();
}

int TerminalPlatform::read_stdin_byte() {
    present();
    // The keys are not read while the stream stands for them, so a break
    // at the terminal acts here, or a stream that does not come would hold
    // the program for ever.
    for (int wait = 0;; wait = -1) {
        if (streams_.stdin_answers_at_once()) return streams_.take_stdin_byte();
        if (wait_for_input(wait, 0)) {
            const int byte = streams_.take_stdin_byte();
            if (byte != PosixStreams::stdin_not_ready) return byte;
        }
        if (break_waiting()) return stdin_break;
        if (needs_present_) present();
    }
}

void TerminalPlatform::write_stderr(std::string_view bytes) {
    if (!same_terminal(2, fd_)) {
        write_all(2, bytes);
        if (PosixStreams::is_terminal(2)) renderer_.forget_cursor();  // ours by another name, maybe
        return;
    }
    draw_into_cells(bytes);
}

void TerminalPlatform::pause_briefly() {
    present();
    PosixStreams::sleep_ms(exit_pause_ms);
}

void TerminalPlatform::take_over() {
    if (raw_ || !have_saved_) return;
    SignalsBlocked blocked;
    set_leaving_bytes();
    terminal_signals::guard(fd_, saved_);
    interrupts_seen_ = terminal_signals::interrupts();
    const termios raw = raw_mode(saved_);
    if (::tcsetattr(fd_, TCSADRAIN, &raw) == 0) {
        terminal_signals::raw_mode_taken();
        raw_ = true;
        take_cooked_typeahead();
        std::string out;
        renderer_.take_keys(out);
        if (options_.profile->application_cursor_keys) decoder_.set_cursor_keys(CursorKeys::application);
        set_leaving_bytes();
        write_terminal(out);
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
    SignalsBlocked blocked;
    if (have_saved_) ::tcsetattr(fd_, TCSADRAIN, &saved_);
    if (terminal_signals::guards(fd_)) terminal_signals::stand_down();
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

namespace {

int open_same_terminal(int fd) {
    if (const char* name = ::ttyname(fd)) {
        const int own = move_above_standard_streams(::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC));
        if (own >= 0) return own;
    }
    return ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
}

}  // namespace

Platform* open_terminal_platform() {
    const bool stdout_terminal = PosixStreams::is_terminal(1);
    const bool stdin_terminal = PosixStreams::is_terminal(0);
    if (!stdout_terminal && !stdin_terminal) return nullptr;
    const int fd = open_same_terminal(stdout_terminal ? 1 : 0);
    if (fd < 0) return nullptr;
    TerminalPlatform::Options o;
    o.stdout_console = stdout_terminal;
    o.stdin_console = stdin_terminal && same_terminal(0, fd);
    const char* term = std::getenv("TERM");
    const std::string_view t = term ? term : "";
    o.profile = &terminal_profile(t, std::getenv("TMUX") != nullptr);
    o.colour = colour_mode(std::getenv("NO_COLOR"), std::getenv("COLORTERM"));
    o.ask_cursor_position = !t.empty() && t != "dumb";
    return new TerminalPlatform(fd, o);
}

}  // namespace archours
