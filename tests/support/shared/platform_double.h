// The test double: scripted keys and standard input, an inspectable screen,
// captured output, and an exit that throws instead of ending the process.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/platform.h"

namespace archours {

// Thrown by TestPlatform::exit_process.
struct ProgramExit {
    int code;
};

// Thrown when the program waits for a key the script does not have.
struct ScriptExhausted {};

class TestPlatform : public Platform {
public:
    explicit TestPlatform(int columns = 80, int rows = 25) : Platform(columns, rows) {}

    // The script.
    std::deque<KeyPair> keys;
    std::string stdin_bytes;
    bool stdin_console = true;
    bool stdout_console = true;
    bool stdin_fails = false;     // reading gives stdin_failed once the bytes are used up
    bool stdin_breaks = false;    // or stdin_break, as a break while the stream is awaited
    bool stdout_fails = false;    // every write to standard output fails
    std::vector<std::string> env;
    std::function<void()> on_pause;     // runs during pause_briefly
    std::function<void()> on_discard;   // runs after the type-ahead is discarded

    // What was seen.
    std::string stdout_bytes;
    std::string stderr_bytes;
    int bells = 0;
    int pauses = 0;
    int discards = 0;
    int presents = 0;
    bool taken_over = false;
    bool handed_back = false;
    int hand_back_row = 0, hand_back_column = 0;
    std::vector<CursorShape> shapes_awaiting;  // the cursor shape at each key wait
    std::vector<bool> shown_awaiting;          // whether the cursor was shown then
    struct Position {
        int row, column;
        friend bool operator==(const Position&, const Position&) = default;
    };
    std::vector<Position> cursor_awaiting;     // where the display cursor stood

    // Helpers for scripts: each byte of `text` as a typed key.
    void type(std::string_view text);
    void press(std::uint8_t character, std::uint8_t scan) { keys.push_back(KeyPair{character, scan}); }
    // A row of the screen without its trailing blanks.
    std::string row(int r) const;

    void present() override { ++presents; }
    void bell() override { ++bells; }
    bool key_waiting() override { return !keys.empty(); }
    KeyPair read_key() override;
    void discard_typeahead() override;
    bool stdin_is_console() const override { return stdin_console; }
    bool stdout_is_console() const override { return stdout_console; }
    int read_stdin_byte() override;
    bool write_stdout(std::string_view bytes) override;
    void write_stderr(std::string_view bytes) override { stderr_bytes.append(bytes); }
    std::vector<std::string> environment() override { return env; }
    void pause_briefly() override;
    void take_over() override { taken_over = true; }
    void hand_back(int row, int column) override;
    [[noreturn]] void exit_process(int code) override { throw ProgramExit{code}; }

private:
    std::size_t stdin_next_ = 0;
};

}  // namespace archours
