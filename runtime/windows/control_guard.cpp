#include "runtime/windows/control_guard.h"

#include <atomic>

namespace archours::console_guard {

namespace {

// What the handler needs, where its thread can reach it.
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

}  // namespace

void arm(HANDLE input, HANDLE output, const CONSOLE_CURSOR_INFO& cursor) {
    guard.input = input;
    guard.output = output;
    guard.have_input_mode = input != nullptr && GetConsoleMode(input, &guard.input_mode);
    guard.have_output_mode = output != nullptr && GetConsoleMode(output, &guard.output_mode);
    guard.cursor = cursor;
    if (guard.wake == nullptr) guard.wake = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    guard.armed = true;
    SetConsoleCtrlHandler(on_console_event, TRUE);
}

void stand_down() {
    put_console_back();
    SetConsoleCtrlHandler(on_console_event, FALSE);
}

long control_c_events() { return guard.control_c.load(); }
long control_break_events() { return guard.control_break.load(); }
HANDLE wake() { return guard.wake; }

}  // namespace archours::console_guard
