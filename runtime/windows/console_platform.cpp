#include "runtime/windows/console_platform.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <cwchar>
#include <memory>

#include "runtime/cp437.h"

namespace archours {

// ---------------------------------------------------------------------------
// Colours, cursor, sizes

WORD console_attribute(std::uint8_t pc) { return static_cast<WORD>(pc & 0x7F); }

std::uint8_t pc_attribute(WORD console) { return static_cast<std::uint8_t>(console & 0xFF); }

DWORD cursor_size(CursorShape shape, DWORD size_at_start) {
    switch (shape) {
    case CursorShape::underline: return 100 / 8;
    case CursorShape::half_block: return 100 / 2;
    case CursorShape::terminal_default: return size_at_start;
    }
    return size_at_start;
}

std::vector<std::string_view> notice_rows(std::string_view notice, int columns) {
    std::vector<std::string_view> rows;
    const std::size_t width = static_cast<std::size_t>(std::max(columns, 1));
    while (!notice.empty()) {
        std::size_t cut = notice.size() <= width ? notice.size() : notice.rfind(' ', width);
        if (cut == 0 || cut == std::string_view::npos) cut = std::min(width, notice.size());
        rows.push_back(notice.substr(0, cut));
        notice.remove_prefix(cut);
        if (!notice.empty() && notice.front() == ' ') notice.remove_prefix(1);
    }
    return rows;
}

std::string environment_entry(const wchar_t* entry) {
    std::string s;
    // A name may start with "=" (the current folder of each drive).
    bool in_name = true;
    for (const wchar_t* c = entry; *c != L'\0'; ++c) {
        if (*c == L'=' && c != entry) in_name = false;
        const wchar_t w = in_name && *c >= L'a' && *c <= L'z' ? *c - L'a' + L'A' : *c;
        s += static_cast<char>(unicode_to_cp437(w).value_or('?'));
    }
    return s;
}

// ---------------------------------------------------------------------------
// The control handler: what it needs, where another thread can reach it.

namespace {

struct Guard {
    std::atomic<long> control_c{0};
    std::atomic<long> control_break{0};
    HANDLE wake = nullptr;  // set at each control event
    // The console as found, for the way out.
    std::atomic<bool> armed{false};
    HANDLE input = nullptr, output = nullptr;
    DWORD input_mode = 0, output_mode = 0;
    bool have_input_mode = false, have_output_mode = false;
    CONSOLE_CURSOR_INFO cursor{25, TRUE};
};
Guard guard;

void put_console_back() {
    if (!guard.armed.exchange(false)) return;
    if (guard.have_input_mode) SetConsoleMode(guard.input, guard.input_mode);
    if (guard.output) {
        if (guard.have_output_mode) SetConsoleMode(guard.output, guard.output_mode);
        SetConsoleCursorInfo(guard.output, &guard.cursor);
    }
}

BOOL WINAPI on_console_event(DWORD event) {
    switch (event) {
    case CTRL_C_EVENT:
        // Processed input is off, so on Windows Ctrl-C is a key event; some
        // consoles send it here all the same.
        ++guard.control_c;
        SetEvent(guard.wake);
        return TRUE;
    case CTRL_BREAK_EVENT:
        ++guard.control_break;
        SetEvent(guard.wake);
        return TRUE;
    default:
        // Close, logoff, shutdown: the process ends after this.
        put_console_back();
        return FALSE;
    }
}

bool console_mode(HANDLE h, DWORD& mode) { return h != nullptr && h != INVALID_HANDLE_VALUE && GetConsoleMode(h, &mode); }

bool is_console(HANDLE h) {
    DWORD mode;
    return console_mode(h, mode);
}

// The console to draw on: standard output's when that is one, else one
// opened on the console that standard input is.
HANDLE drawing_console(bool& own) {
    own = false;
    if (HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE); is_console(out)) return out;
    if (!is_console(GetStdHandle(STD_INPUT_HANDLE))) return nullptr;
    HANDLE out = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_EXISTING, 0, nullptr);
    if (out == INVALID_HANDLE_VALUE) return nullptr;
    own = true;
    return out;
}

bool write_handle(HANDLE h, std::string_view bytes) {
    while (!bytes.empty()) {
        DWORD written = 0;
        const DWORD n = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1 << 16));
        if (!WriteFile(h, bytes.data(), n, &written, nullptr) || written == 0) return false;
        bytes.remove_prefix(written);
    }
    return true;
}


}  // namespace

// ---------------------------------------------------------------------------
// The platform

std::optional<WindowsConsolePlatform::Window> WindowsConsolePlatform::window_of(HANDLE output) {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (output == nullptr || !GetConsoleScreenBufferInfo(output, &info)) return std::nullopt;
    Window w;
    w.left = info.srWindow.Left;
    w.top = info.srWindow.Top;
    w.columns = std::max(1, info.srWindow.Right - info.srWindow.Left + 1);
    w.rows = std::max(1, info.srWindow.Bottom - info.srWindow.Top + 1);
    w.buffer_columns = info.dwSize.X;
    w.buffer_rows = info.dwSize.Y;
    return w;
}

WindowsConsolePlatform::Console WindowsConsolePlatform::open_console() {
    Console c;
    c.output = drawing_console(c.own);
    c.window = window_of(c.output).value_or(Window{});
    return c;
}

WindowsConsolePlatform::WindowsConsolePlatform() : WindowsConsolePlatform(open_console()) {}

WindowsConsolePlatform::WindowsConsolePlatform(const Console& console)
    : KeyboardPlatform(text_columns_for(console.window.columns), text_rows_for(console.window.rows)),
      output_(console.output),
      own_output_(console.own) {
    const Window& window = console.window;
    stdout_console_ = is_console(GetStdHandle(STD_OUTPUT_HANDLE));
    stdin_console_ = is_console(GetStdHandle(STD_INPUT_HANDLE));
    if (stdin_console_) input_ = GetStdHandle(STD_INPUT_HANDLE);
    if (output_ == nullptr) return;  // no display: the cells stay in memory
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (GetConsoleScreenBufferInfo(output_, &info)) {
        const int row = info.dwCursorPosition.Y - window.top + 1;
        const int column = info.dwCursorPosition.X - window.left + 1;
        display_.set_cursor(std::clamp(row, 1, display_.rows()), std::clamp(column, 1, display_.columns()));
    }
    GetConsoleCursorInfo(output_, &cursor_at_start_);
    read_cells_at_start();
    // The cursor is hidden until the program shows it, waiting for a key.
    display_.hide_cursor();
}

WindowsConsolePlatform::~WindowsConsolePlatform() {
    if (taken_over_ && !handed_back_) hand_back(display_.cursor_row(), display_.cursor_column());
    if (own_output_) CloseHandle(output_);
}

void WindowsConsolePlatform::read_cells_at_start() {
    // The display's memory at start is what the console shows.
    const std::optional<Window> w = window_of(output_);
    if (!w) return;
    const int rows = std::min(display_.rows(), w->buffer_rows - w->top);
    const int columns = std::min(display_.columns(), w->buffer_columns - w->left);
    std::vector<CHAR_INFO> cells(static_cast<std::size_t>(columns));
    for (int r = 1; r <= rows; ++r) {
        SMALL_RECT area{static_cast<SHORT>(w->left), static_cast<SHORT>(w->top + r - 1),
                        static_cast<SHORT>(w->left + columns - 1), static_cast<SHORT>(w->top + r - 1)};
        if (!ReadConsoleOutputW(output_, cells.data(), COORD{static_cast<SHORT>(columns), 1}, COORD{0, 0}, &area)) return;
        for (int c = 1; c <= columns; ++c) {
            const CHAR_INFO& ci = cells[static_cast<std::size_t>(c - 1)];
            const Cell cell{unicode_to_cp437(ci.Char.UnicodeChar).value_or('?'), pc_attribute(ci.Attributes)};
            display_.set_cell(r, c, cell);
            front_.set(r, c, cell);
        }
    }
    drawn_left_ = w->left;
    drawn_top_ = w->top;
    display_.take_full_redraw();
}

void WindowsConsolePlatform::present() {
    const bool full = display_.take_full_redraw();
    display_.take_scrolls();  // the changed cells say it all
    if (output_ == nullptr || handed_back_) return;
    const std::optional<Window> w = window_of(output_);
    if (!w) return;
    if (w->columns < narrowest_columns) {
        show_notice(*w);
        needs_present_ = false;
        return;
    }
    // What the notice covered is drawn again.
    if (full || too_narrow_ || w->left != drawn_left_ || w->top != drawn_top_) forget_shown();
    too_narrow_ = false;
    drawn_left_ = w->left;
    drawn_top_ = w->top;
    draw_cells(*w);
    if (display_.cursor_visible()) {
        place_cursor(*w, display_.cursor_row(), display_.cursor_column());
        show_console_cursor(true, cursor_size(display_.cursor_shape(), cursor_at_start_.dwSize));
    } else {
        show_console_cursor(false, cursor_size_ != 0 ? cursor_size_ : cursor_at_start_.dwSize);
    }
    needs_present_ = false;
}

void WindowsConsolePlatform::draw_cells(const Window& w) {
    const int rows = std::min(display_.rows(), w.buffer_rows - w.top);
    const int columns = std::min(display_.columns(), w.buffer_columns - w.left);
    for (int r = 1; r <= rows; ++r) {
        for (int c = 1; c <= columns;) {
            const int last = front_.changed_run_end(display_, r, c, columns);
            if (last >= c) draw_run(w, r, c, last);
            c = std::max(c, last) + 1;
        }
    }
}

void WindowsConsolePlatform::show_notice(const Window& w) {
    // Drawn again only when the window has changed, or its buffer (a size
    // event) may have lost it.
    if (too_narrow_ && w == notice_window_ && !needs_present_) return;
    const std::vector<std::string_view> text = notice_rows(too_narrow_notice, w.columns);
    // The whole window: the notice, and blanks over the screen it replaces.
    std::vector<CHAR_INFO> cells(static_cast<std::size_t>(w.columns) * static_cast<std::size_t>(w.rows));
    for (std::size_t i = 0; i < cells.size(); ++i) {
        const std::size_t r = i / static_cast<std::size_t>(w.columns), c = i % static_cast<std::size_t>(w.columns);
        const bool lettered = r < text.size() && c < text[r].size();
        cells[i].Char.UnicodeChar = static_cast<WCHAR>(lettered ? text[r][c] : ' ');
        cells[i].Attributes = console_attribute(0x07);
    }
    SMALL_RECT area{static_cast<SHORT>(w.left), static_cast<SHORT>(w.top), static_cast<SHORT>(w.left + w.columns - 1),
                    static_cast<SHORT>(w.top + w.rows - 1)};
    WriteConsoleOutputW(output_, cells.data(), COORD{static_cast<SHORT>(w.columns), static_cast<SHORT>(w.rows)},
                        COORD{0, 0}, &area);
    show_console_cursor(false, cursor_size_ != 0 ? cursor_size_ : cursor_at_start_.dwSize);
    forget_shown();
    too_narrow_ = true;
    notice_rows_ = static_cast<int>(text.size());
    notice_window_ = w;
}

void WindowsConsolePlatform::draw_run(const Window& w, int row, int first, int last) {
    CHAR_INFO cells[CellDisplay::max_columns];
    for (int c = first; c <= last; ++c) {
        const Cell cell = display_.cell(row, c);
        CHAR_INFO& ci = cells[c - first];
        ci.Char.UnicodeChar = static_cast<WCHAR>(cell.code == 0 ? U' ' : cp437_to_unicode(cell.code));
        ci.Attributes = console_attribute(cell.attr);
    }
    const SHORT y = static_cast<SHORT>(w.top + row - 1);
    SMALL_RECT area{static_cast<SHORT>(w.left + first - 1), y, static_cast<SHORT>(w.left + last - 1), y};
    if (!WriteConsoleOutputW(output_, cells, COORD{static_cast<SHORT>(last - first + 1), 1}, COORD{0, 0}, &area)) return;
    for (int c = first; c <= last; ++c) front_.set(row, c, display_.cell(row, c));
}

void WindowsConsolePlatform::place_cursor(const Window& w, int row, int column) {
    // The pending column shows on the last one.
    const int x = w.left + std::clamp(column, 1, std::min(display_.columns(), w.buffer_columns - w.left)) - 1;
    const int y = w.top + std::clamp(row, 1, std::min(display_.rows() + 1, w.buffer_rows - w.top)) - 1;
    if (x == cursor_x_ && y == cursor_y_) return;
    if (SetConsoleCursorPosition(output_, COORD{static_cast<SHORT>(x), static_cast<SHORT>(y)})) {
        cursor_x_ = x;
        cursor_y_ = y;
    }
}

void WindowsConsolePlatform::show_console_cursor(bool visible, DWORD size) {
    if (cursor_shown_ == visible && size == cursor_size_) return;
    const CONSOLE_CURSOR_INFO info{size, visible ? TRUE : FALSE};
    if (SetConsoleCursorInfo(output_, &info)) {
        cursor_shown_ = visible;
        cursor_size_ = size;
    }
}

void WindowsConsolePlatform::bell() {
    if (output_ != nullptr) WriteConsoleW(output_, L"\a", 1, nullptr, nullptr);
}

// ---------------------------------------------------------------------------
// Keys

void WindowsConsolePlatform::take_control_events() {
    for (const long n = guard.control_c.load(); control_c_seen_ != n; ++control_c_seen_) keys_.push_back(ctrl_c_key);
    for (const long n = guard.control_break.load(); control_break_seen_ != n; ++control_break_seen_) {
        keys_.push_back(pc::ctrl_break);
    }
}

void WindowsConsolePlatform::take_input_events() {
    DWORD count = 0;
    if (!GetNumberOfConsoleInputEvents(input_, &count)) {
        input_gone_ = true;
        return;
    }
    while (count > 0) {
        INPUT_RECORD records[64];
        DWORD got = 0;
        if (!ReadConsoleInputW(input_, records, std::min<DWORD>(count, 64), &got) || got == 0) {
            input_gone_ = true;
            return;
        }
        for (DWORD i = 0; i < got; ++i) {
            const INPUT_RECORD& r = records[i];
            if (r.EventType == WINDOW_BUFFER_SIZE_EVENT) {
                forget_shown();
                needs_present_ = true;
            } else if (r.EventType == KEY_EVENT) {
                if (const std::optional<KeyPair> key = pc_key(r.Event.KeyEvent)) {
                    keys_.insert(keys_.end(), std::max<WORD>(r.Event.KeyEvent.wRepeatCount, 1), *key);
                }
            }
        }
        count -= got;
    }
}

void WindowsConsolePlatform::wait_for_input(DWORD milliseconds) {
    HANDLE waits[2] = {input_, guard.wake};
    const DWORD n = guard.wake != nullptr ? 2 : 1;
    const DWORD r = WaitForMultipleObjects(n, waits, FALSE, milliseconds);
    if (r == WAIT_FAILED) input_gone_ = true;
    if (r == WAIT_OBJECT_0) take_input_events();
    take_control_events();
}

void WindowsConsolePlatform::wait_for_keyboard(int milliseconds) {
    if (input_ == nullptr) return;
    wait_for_input(milliseconds < 0 ? INFINITE : static_cast<DWORD>(milliseconds));
    // The window is looked at again at each wake, before a key is taken: a
    // console sends no size event when only the window changes.
    if (milliseconds != 0) needs_present_ = true;
}

// Keys typed while the window is too narrow wait in keys_, in order; the
// window is looked at again now and then meanwhile.
void WindowsConsolePlatform::wait_while_holding() { wait_for_keyboard(250); }

void WindowsConsolePlatform::flush_keyboard() {
    if (input_ != nullptr) FlushConsoleInputBuffer(input_);
    take_control_events();
}

// ---------------------------------------------------------------------------
// Streams, environment, the start and the end

// Standard input is read by a thread of its own, a chunk at a time when
// asked: a read of a pipe cannot be broken off, and the program must stay
// free to see a break while the stream keeps it waiting.
DWORD WINAPI WindowsConsolePlatform::read_ahead(void* p) {
    auto& self = *static_cast<WindowsConsolePlatform*>(p);
    for (;;) {
        WaitForSingleObject(self.stdin_wanted_, INFINITE);
        DWORD n = 0;
        // Bytes as they are: no text mode, so a lone line feed stays one.
        const BOOL read = ReadFile(GetStdHandle(STD_INPUT_HANDLE), self.stdin_chunk_, sizeof self.stdin_chunk_, &n, nullptr);
        self.stdin_chunk_error_ = read ? ERROR_SUCCESS : GetLastError();
        self.stdin_chunk_size_ = n;
        SetEvent(self.stdin_ready_);
    }
}

bool WindowsConsolePlatform::ask_for_stdin_chunk() {
    if (stdin_asked_) return true;
    if (stdin_wanted_ == nullptr) {
        stdin_wanted_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        stdin_ready_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        if (stdin_wanted_ == nullptr || stdin_ready_ == nullptr) return false;
        HANDLE thread = CreateThread(nullptr, 0, read_ahead, this, 0, nullptr);
        if (thread == nullptr) return false;
        CloseHandle(thread);
    }
    stdin_asked_ = SetEvent(stdin_wanted_);
    return stdin_asked_;
}

int WindowsConsolePlatform::read_stdin_byte() {
    present();
    if (stdin_next_ < stdin_end_) return stdin_buffer_[stdin_next_++];
    if (stdin_done_) return stdin_end;
    if (!ask_for_stdin_chunk()) return stdin_failed;
    for (;;) {
        // A break at the console acts here, or a stream that does not come
        // would hold the program for ever.
        if (break_waiting()) return stdin_break;
        HANDLE waits[2] = {stdin_ready_, guard.wake};
        const DWORD r = WaitForMultipleObjects(guard.wake != nullptr ? 2 : 1, waits, FALSE, INFINITE);
        if (r == WAIT_FAILED) return stdin_failed;
        if (r == WAIT_OBJECT_0) break;
    }
    stdin_asked_ = false;
    const DWORD error = stdin_chunk_error_;
    if (error != ERROR_SUCCESS && error != ERROR_BROKEN_PIPE && error != ERROR_HANDLE_EOF) return stdin_failed;
    if (stdin_chunk_size_ == 0) {
        stdin_done_ = true;
        return stdin_end;
    }
    std::memcpy(stdin_buffer_, stdin_chunk_, stdin_chunk_size_);
    stdin_next_ = 1;
    stdin_end_ = stdin_chunk_size_;
    return stdin_buffer_[0];
}

bool WindowsConsolePlatform::write_stdout(std::string_view bytes) { return write_handle(GetStdHandle(STD_OUTPUT_HANDLE), bytes); }

void WindowsConsolePlatform::write_stderr(std::string_view bytes) {
    if (output_ == nullptr || !is_console(GetStdHandle(STD_ERROR_HANDLE))) {
        write_handle(GetStdHandle(STD_ERROR_HANDLE), bytes);
        return;
    }
    draw_into_cells(bytes);
}

std::vector<std::string> WindowsConsolePlatform::environment() {
    std::vector<std::string> strings;
    wchar_t* block = GetEnvironmentStringsW();
    if (block == nullptr) return strings;
    for (const wchar_t* e = block; *e != L'\0'; e += std::wcslen(e) + 1) strings.push_back(environment_entry(e));
    FreeEnvironmentStringsW(block);
    return strings;
}

void WindowsConsolePlatform::pause_briefly() {
    present();
    Sleep(exit_pause_ms);
}

void WindowsConsolePlatform::take_over() {
    // A filter, with no console on either stream, ends by Ctrl-C as any.
    if (taken_over_ || output_ == nullptr) return;
    taken_over_ = true;
    guard.input = input_;
    guard.output = output_;
    guard.have_input_mode = console_mode(input_, guard.input_mode);
    guard.have_output_mode = console_mode(output_, guard.output_mode);
    guard.cursor = cursor_at_start_;
    guard.cursor.bVisible = TRUE;
    if (guard.wake == nullptr) guard.wake = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    control_c_seen_ = guard.control_c.load();
    control_break_seen_ = guard.control_break.load();
    guard.armed = true;
    SetConsoleCtrlHandler(on_console_event, TRUE);
    // Every key as an event, Ctrl-C included; no line editing, no echo.
    if (guard.have_input_mode) SetConsoleMode(input_, ENABLE_WINDOW_INPUT);
}

void WindowsConsolePlatform::leave_cursor_for_the_shell(int row, int column) {
    const std::optional<Window> w = window_of(output_);
    if (!w) return;
    // What the shell writes next must not land on the frame's last text,
    // or on the notice.
    const int text = too_narrow_ ? notice_rows_ : display_.last_teletype_row();
    if (too_narrow_ || (text > 0 && row <= text)) {
        row = text + 1;
        column = 1;
    }
    if (w->top + row - 1 < w->buffer_rows) {
        place_cursor(*w, std::min(row, display_.rows() + 1), column);
        return;
    }
    // Below the buffer's last row: the console scrolls a line in.
    place_cursor(*w, text, 1);
    DWORD written;
    WriteConsoleW(output_, L"\n", 1, &written, nullptr);
}

void WindowsConsolePlatform::hand_back(int row, int column) {
    if (handed_back_) return;
    present();
    if (output_ != nullptr) leave_cursor_for_the_shell(row, column);
    if (taken_over_) {
        put_console_back();
        SetConsoleCtrlHandler(on_console_event, FALSE);
    } else if (output_ != nullptr) {
        const CONSOLE_CURSOR_INFO shown{cursor_at_start_.dwSize, TRUE};
        SetConsoleCursorInfo(output_, &shown);
    }
    handed_back_ = true;
}

void WindowsConsolePlatform::exit_process(int code) {
    if (!handed_back_) hand_back(display_.cursor_row(), display_.cursor_column());
    ExitProcess(static_cast<UINT>(code));
}

Platform& open_host_platform() {
    static std::unique_ptr<Platform> chosen;
    if (!chosen) chosen = std::make_unique<WindowsConsolePlatform>();
    return *chosen;
}

}  // namespace archours
