// The display and keyboard on a POSIX terminal.
//
// The cells are drawn by TerminalRenderer, one buffer written at once per
// present(). Keys come in raw mode and are turned into PC key pairs by
// KeyDecoder. How the terminal differs from others is its TerminalProfile.
// The terminal is put back as found on every way out, signals included
// (signals.h).
#pragma once

#include <termios.h>

#include <chrono>
#include <string_view>

#include "runtime/terminal/key_decoder.h"
#include "runtime/keyboard_platform.h"
#include "runtime/posix/streams.h"
#include "runtime/terminal/renderer.h"

namespace archours {

struct TerminalSize {
    int rows, columns;
};

class TerminalPlatform : public KeyboardPlatform {
public:
    struct Options {
        bool stdin_console = true;
        bool stdout_console = true;
        ColourMode colour = ColourMode::ansi16;
        const TerminalProfile* profile = &default_terminal_profile();
        bool ask_cursor_position = true;  // take the start position (and colour) from the terminal
    };

    // Takes `terminal_fd` (a descriptor open for reading and writing on the
    // terminal), which it closes at the end.
    TerminalPlatform(int terminal_fd, const Options& options);
    ~TerminalPlatform() override;
    TerminalPlatform(const TerminalPlatform&) = delete;
    TerminalPlatform& operator=(const TerminalPlatform&) = delete;

    void present() override;
    void bell() override;

    bool stdin_is_console() const override { return options_.stdin_console; }
    bool stdout_is_console() const override { return options_.stdout_console; }
    int read_stdin_byte() override;
    bool write_stdout(std::string_view bytes) override { return write_all(1, bytes); }
    void write_stderr(std::string_view bytes) override;
    std::vector<std::string> environment() override { return PosixStreams::environment(); }
    void pause_briefly() override;
    void take_over() override;
    void hand_back(int row, int column) override;
    [[noreturn]] void exit_process(int code) override;

private:
    TerminalPlatform(int terminal_fd, const Options& options, TerminalSize size);
    void ask_terminal();
    void await_answers();
    bool wait_for_input(int milliseconds, int stream_fd = -1, bool keys = true);
    int take_arrived_keys() override { return settle_escape(); }
    void wait_for_keyboard(int milliseconds) override { wait_for_input(milliseconds); }
    bool key_arriving() const override { return decoder_.pending(); }
    bool keyboard_gone() const override { return hung_up_; }
    bool holding_keys() const override;
    void wait_while_holding() override;
    void flush_keyboard() override;
    void read_terminal();
    void take_cooked_typeahead();
    void set_leaving_bytes();
    void handle_signals();
    void take_decoded_keys();
    int settle_escape();
    void write_terminal(std::string_view bytes);
    void put_terminal_back();
    int quiet_milliseconds() const;

    int fd_;
    Options options_;
    termios saved_{};
    bool have_saved_ = false;
    bool raw_ = false;
    bool hung_up_ = false;
    bool handed_back_ = false;
    long interrupts_seen_ = 0;
    TerminalRenderer renderer_;
    KeyDecoder decoder_;
    std::chrono::steady_clock::time_point last_byte_{};
    PosixStreams streams_;
};

// Opens the terminal that is the display for this process: standard
// output's when that is one, else standard input's. Null when neither is.
Platform* open_terminal_platform();

}  // namespace archours
