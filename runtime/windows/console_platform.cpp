// The console platform: which console, its streams, its environment, the
// start and the end.
#include "runtime/windows/console_platform.h"

#include <algorithm>
#include <cwchar>
#include <memory>

#include "runtime/cp437.h"
#include "runtime/plain_streams.h"
#include "runtime/windows/control_guard.h"

namespace archours {

// Copies the entry one wide character at a time and raises only a to z, only before the first "="
// that is not the leading one: "Path=c:\x" gives "PATH=c:\x", and "=c:=c:\x" gives "=C:=c:\x". A
// character outside code page 437 becomes "?".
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

namespace {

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

}  // namespace

// Runs before the base class is built, since KeyboardPlatform needs the screen size as its
// arguments; that is why the public constructor delegates. With no console the window stays at its
// default of 80 by 25.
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
        // The console counts from 0 in the whole buffer, the display from 1 in the window: with
        // the window's top at 100, a cursor at Y 104 is on row 5. The clamp covers a cursor
        // scrolled out of the window.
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
    // Must come before the handle is closed, as handing back still draws through output_.
    if (taken_over_ && !handed_back_) hand_back(display_.cursor_row(), display_.cursor_column());
    if (own_output_) CloseHandle(output_);
}

bool WindowsConsolePlatform::write_stdout(std::string_view bytes) { return write_plain_output(bytes); }

void WindowsConsolePlatform::write_stderr(std::string_view bytes) {
    // On a console the bytes go through the cells, so that front_ still matches what is shown;
    // redirected, they go out unchanged.
    if (output_ == nullptr || !is_console(GetStdHandle(STD_ERROR_HANDLE))) {
        write_plain_error(bytes);
        return;
    }
    draw_into_cells(bytes);
}

std::vector<std::string> WindowsConsolePlatform::environment() {
    std::vector<std::string> strings;
    wchar_t* block = GetEnvironmentStringsW();
    if (block == nullptr) return strings;
    // The block is a run of terminated strings closed by an empty one, so each step skips the text
    // and its terminator: from "A=1" the next entry is 4 characters on.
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
    // The guard puts back this copy, with the size found at start but visible, so the shell gets a
    // cursor even if it was hidden before.
    CONSOLE_CURSOR_INFO cursor = cursor_at_start_;
    cursor.bVisible = TRUE;
    // Arming records the input mode, so it must precede the SetConsoleMode below, or the changed
    // mode would be put back at the end.
    console_guard::arm(input_, output_, cursor);
    // The guard's counts run from the process's start, so the present values are the baseline for
    // later events.
    control_c_seen_ = console_guard::control_c_events();
    control_break_seen_ = console_guard::control_break_events();
    // Every key as an event, Ctrl-C included; no line editing, no echo.
    DWORD mode;
    if (console_mode(input_, mode)) SetConsoleMode(input_, ENABLE_WINDOW_INPUT);
}

void WindowsConsolePlatform::hand_back(int row, int column) {
    if (handed_back_) return;
    // The last cells are drawn first; only then is the cursor placed for the shell.
    present();
    if (output_ != nullptr) leave_cursor_for_the_shell(row, column);
    if (taken_over_) {
        console_guard::stand_down();
    } else if (output_ != nullptr) {
        // Never taken over, so the guard holds nothing to put back and only the cursor needs
        // showing.
        const CONSOLE_CURSOR_INFO shown{cursor_at_start_.dwSize, TRUE};
        SetConsoleCursorInfo(output_, &shown);
    }
    handed_back_ = true;
}

void WindowsConsolePlatform::exit_process(int code) {
    // Unlike the destructor, this hands back even when take_over never ran. It cannot be left to
    // the destructor, since ExitProcess unwinds no stack.
    if (!handed_back_) hand_back(display_.cursor_row(), display_.cursor_column());
    ExitProcess(static_cast<UINT>(code));
}

Platform& open_host_platform() {
    // Made on the first call and kept for the process; later calls return the same object.
    static std::unique_ptr<Platform> chosen;
    if (!chosen) chosen = std::make_unique<WindowsConsolePlatform>();
    return *chosen;
}

}  // namespace archours
