// The display and keyboard in the Windows console.
//
// The console is the PC text display's heir: its cells carry the PC's
// attribute byte, its cursor is a share of the cell, and its key events the
// PC's scan codes. The cells are drawn into the console window's visible
// area from its top-left corner, only those that changed; keys come from
// the console's input events with processed input off; the console's modes
// and cursor are put back on every way out, its close events included. A
// window too narrow for any screen shows a notice instead, and holds the
// keys back until it is wide enough.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/front_buffer.h"
#include "runtime/keyboard_platform.h"

namespace archours {

// The console attribute of a PC attribute byte: the colour bits are the
// same; the console has no blink, so bit 7 is dropped (no bright background).
WORD console_attribute(std::uint8_t pc_attribute);
// A console cell's attribute as a PC attribute byte.
std::uint8_t pc_attribute(WORD console_attribute);

// The cursor's size in percent of the cell: the PC's shapes on an 8-line
// cell (overwrite: line 7, insert: lines 4 to 7); the size found at start
// for the console's own shape.
DWORD cursor_size(CursorShape shape, DWORD size_at_start);

// The PC key pair of one console key event, as the enhanced keyboard
// service gives it; none for key-ups, lone modifiers, characters outside
// code page 437, keys the PC has no pair for, and Ctrl-Break (which comes
// through the control handler instead).
std::optional<KeyPair> pc_key(const KEY_EVENT_RECORD& event);

// The notice a window too narrow for the screen shows instead, in rows of at
// most `columns`: broken between words, a word longer than a row across rows.
std::vector<std::string_view> notice_rows(std::string_view notice, int columns);

// One environment string as the program reads it: code page 437, the
// name in capitals (names are alike in any case here, as DOS made them
// capitals), so NO87 is found however it was set.
std::string environment_entry(const wchar_t* entry);

// The key Ctrl-C gives when it comes as a console control event.
inline constexpr KeyPair ctrl_c_key{3, pc::control_scan(3)};

class WindowsConsolePlatform : public KeyboardPlatform {
public:
    // The process's own console, if a standard stream is on it.
    WindowsConsolePlatform();
    ~WindowsConsolePlatform() override;
    WindowsConsolePlatform(const WindowsConsolePlatform&) = delete;
    WindowsConsolePlatform& operator=(const WindowsConsolePlatform&) = delete;

    void present() override;
    void bell() override;

    bool stdin_is_console() const override { return stdin_console_; }
    bool stdout_is_console() const override { return stdout_console_; }
    int read_stdin_byte() override;
    bool write_stdout(std::string_view bytes) override;
    void write_stderr(std::string_view bytes) override;
    std::vector<std::string> environment() override;
    void pause_briefly() override;
    void take_over() override;
    void hand_back(int row, int column) override;
    [[noreturn]] void exit_process(int code) override;

    // The console the cells are drawn on (null when there is none).
    HANDLE console_output() const { return output_; }

private:
    struct Window {
        int left = 0, top = 0, columns = 80, rows = 25;  // visible area
        int buffer_columns = 80, buffer_rows = 25;
        friend bool operator==(const Window&, const Window&) = default;
    };
    struct Console {
        HANDLE output = nullptr;
        bool own = false;
        Window window;
    };
    static Console open_console();
    explicit WindowsConsolePlatform(const Console& console);
    static std::optional<Window> window_of(HANDLE output);

    void read_cells_at_start();
    void draw_cells(const Window& w);
    void show_notice(const Window& w);
    void draw_run(const Window& w, int row, int first, int last);
    void place_cursor(const Window& w, int row, int column);
    void leave_cursor_for_the_shell(int row, int column);
    void show_console_cursor(bool visible, DWORD size);
    void wait_for_input(DWORD milliseconds);
    void take_input_events();
    void take_control_events();
    int take_arrived_keys() override {
        take_control_events();
        return -1;
    }
    void wait_for_keyboard(int milliseconds) override;
    bool keyboard_gone() const override { return input_ == nullptr || input_gone_; }
    bool holding_keys() const override { return too_narrow_ && !keyboard_gone(); }
    void wait_while_holding() override;
    void flush_keyboard() override;
    void forget_shown() { front_.forget_all(); }

    HANDLE input_ = nullptr;   // console input, when standard input is it
    HANDLE output_ = nullptr;  // console output, when either stream is on it
    bool own_output_ = false;  // opened here (standard output is redirected)
    bool stdin_console_ = false, stdout_console_ = false;
    bool taken_over_ = false, handed_back_ = false, input_gone_ = false;
    // The window is too narrow for the screen: the notice shows instead, in
    // notice_rows_ rows of the window it was drawn for, and no key is read.
    bool too_narrow_ = false;
    int notice_rows_ = 0;
    Window notice_window_;

    CONSOLE_CURSOR_INFO cursor_at_start_{25, TRUE};
    FrontBuffer front_;  // what the console shows, as far as known
    int drawn_left_ = -1, drawn_top_ = -1;
    std::optional<bool> cursor_shown_;  // empty: unknown
    DWORD cursor_size_ = 0;
    int cursor_x_ = -1, cursor_y_ = -1;

    long control_c_seen_ = 0, control_break_seen_ = 0;

    static DWORD WINAPI read_ahead(void* self);
    bool ask_for_stdin_chunk();
    unsigned char stdin_buffer_[4096];
    DWORD stdin_next_ = 0, stdin_end_ = 0;
    bool stdin_done_ = false;
    // The reading thread's: a chunk asked for, and the chunk with its outcome.
    HANDLE stdin_wanted_ = nullptr, stdin_ready_ = nullptr;
    bool stdin_asked_ = false;
    unsigned char stdin_chunk_[4096];
    DWORD stdin_chunk_size_ = 0, stdin_chunk_error_ = 0;
};

}  // namespace archours
