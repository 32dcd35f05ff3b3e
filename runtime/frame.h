// The run-time frame: start-up, the normal end, run-time errors with their
// report, breaks, and the low-level fatal report.
#pragma once

#include <cstdint>
#include <string_view>

namespace archours {

struct MessageEntry {
    std::uint16_t number;
    std::string_view text;
};

// Ascending by number, ended by 0xFFFF.
extern const MessageEntry message_table[];
extern const std::size_t message_table_size;  // entries, end marker included

// Numbers of the frame's own texts.
enum : std::uint16_t {
    msg_redo_from_start = 0x8000,
    msg_hit_any_key = 0x8007,
    msg_in = 0x8008,
    msg_module = 0x800B,
    msg_at_address = 0x800C,
    msg_break = 0x800D,
    msg_low_level = 0x9AFF,
};

// Run-time errors by number (message 0x1000 + n).
enum : std::uint16_t {
    error_illegal_function_call = 5,
    error_overflow = 6,
    error_division_by_zero = 11,
    error_type_mismatch = 13,
    error_device_fault = 25,
    error_device_io = 57,
    error_input_past_end = 62,
};

// Exit codes of this host.
enum : int {
    exit_normal = 0,
    exit_error_report = 1,
    exit_break = 130,
    exit_low_level = 255,
};

std::string_view message_text(std::uint16_t number);

// Thrown to the innermost ErrorCatcher by raise_error.
struct CaughtError {
    std::uint16_t number;
};

// The one error_catcher slot: while an ErrorCatcher lives, raise_error
// throws CaughtError instead of reporting. Not nestable.
class ErrorCatcher {
public:
    ErrorCatcher();
    ~ErrorCatcher();
    ErrorCatcher(const ErrorCatcher&) = delete;
    ErrorCatcher& operator=(const ErrorCatcher&) = delete;
};
bool error_catcher_armed();

// The frame's state, one instance.
struct FrameState {
    std::uint16_t reported_error = 0;  // the report's number: an error, msg_break, or 0 for none
    bool input_redirected = false;
    bool stdout_failed = false;   // reports go to standard error from then on
    std::uint16_t call_site = 0;  // the program's last call, for error_address
};
extern FrameState frame;

// Who the program is, as its error reports name it: the module name
// (8 characters, printed as stored) and the code block that is the first
// group of error_address.
struct ProgramInfo {
    std::string_view module_name;
    std::uint16_t code_block;
};

struct CursorPlace {
    int row;
    int column;
};

// What the frame needs of the text screen, which lies above it; the screen
// fills this in. The frame's own texts go to standard output, so the screen
// only follows them.
struct ScreenHooks {
    // Before anything is written: where the screen's text is to go.
    void (*set_output_redirected)(bool redirected);
    bool (*output_redirected)();
    // The display taken over as found (size, cursor, colours 7 on 0).
    void (*take_over)();
    // After each CR LF that the frame wrote to standard output.
    void (*follow_line_end)();
    // A run-time error: echo mode ends and the item in progress is dropped.
    void (*abandon_output)();
    // At the end: the display cursor shown at the screen cursor, when the
    // display was used at all; gives the screen cursor.
    CursorPlace (*hand_back_cursor)();
};

// The program marks each of its calls before making it, with a position of
// its own choosing; the report shows the last one marked.
void mark_call_site(std::uint16_t position);

// Writes to standard output: into the display by teletype rules when that is
// the console, else to the stream. A failed write is error 25; a failed read
// of standard input error 57.
void write_standard_output(std::string_view bytes);
// 0..255, or stdin_end; a break at the keyboard while the stream is awaited
// comes as the stream's break byte.
int read_standard_input_byte();
inline constexpr int break_byte = 3;

// The start-up: flags, the arithmetic, the screen taken over. It returns,
// and the program runs; its last step is end_program.
void start_program(const ProgramInfo& program, const ScreenHooks& screen);
[[noreturn]] void end_program();
[[noreturn]] void raise_error(std::uint16_t number);
[[noreturn]] void break_program();
[[noreturn]] void abort_program(int code);

}  // namespace archours
