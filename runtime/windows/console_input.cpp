// The console's keys, and standard input read by a thread of its own.
#include "runtime/windows/console_platform.h"

#include <algorithm>
#include <cstring>

#include "runtime/windows/control_guard.h"

namespace archours {

// A control event comes on a thread of its own, and can overtake the keys
// typed before it (Wine sends Ctrl-C so): those already in the console's
// buffer are taken first, so that the break waits behind them.
void WindowsConsolePlatform::take_control_events() {
    const long c = console_guard::control_c_events(), b = console_guard::control_break_events();
    if (c == control_c_seen_ && b == control_break_seen_) return;
    if (input_ != nullptr) take_input_events();
    for (; control_c_seen_ != c; ++control_c_seen_) keys_.push_back(ctrl_c_key);
    for (; control_break_seen_ != b; ++control_break_seen_) keys_.push_back(pc::ctrl_break);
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
    HANDLE waits[2] = {input_, console_guard::wake()};
    const DWORD n = console_guard::wake() != nullptr ? 2 : 1;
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

// Standard input is read by a thread of its own, a chunk at a time when
// asked: a read of a pipe cannot be broken off, and the program must stay
// free to see a break while the stream keeps it waiting.
DWORD WINAPI WindowsConsolePlatform::read_ahead(void* p) {
    auto& self = *static_cast<WindowsConsolePlatform*>(p);
    for (;;) {
        WaitForSingleObject(self.stdin_wanted_, INFINITE);
        DWORD n = 0;
        // Bytes as they are: no text mode, so a lone line feed stays one.
        const BOOL read =
            ReadFile(GetStdHandle(STD_INPUT_HANDLE), self.stdin_chunk_, sizeof self.stdin_chunk_, &n, nullptr);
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
        HANDLE waits[2] = {stdin_ready_, console_guard::wake()};
        const DWORD r = WaitForMultipleObjects(console_guard::wake() != nullptr ? 2 : 1, waits, FALSE, INFINITE);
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

}  // namespace archours
