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
    msg_requires_dos = 0x9800,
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
    std::uint16_t pending_error = 0;
    bool input_redirected = false;
    bool stdout_failed = false;   // reports go to standard error from then on
    std::uint16_t call_site = 0;  // the dialogue's last call, for error_address
    bool started = false;
};
extern FrameState frame;

// error_address: the first group is the code block of the dialogue's module,
// the second the dialogue's call site (see mark_call_site).
inline constexpr std::uint16_t dialogue_code_block = 0x0001;
inline constexpr std::string_view module_name = "ARCHOURS";

// The dialogue marks each of its calls before making it; the numbers grow
// in program order.
void mark_call_site(std::uint16_t position);

// Writes to standard output: into the display by teletype rules when that is
// the console, else to the stream. A failed write is error 25; a failed read
// of standard input error 57.
void write_standard_output(std::string_view bytes);
// 0..255, or stdin_end; a break at the keyboard while the stream is awaited
// comes as the stream's break byte.
int read_standard_input_byte();
inline constexpr int break_byte = 3;

[[noreturn]] void start_program();
[[noreturn]] void end_program();
[[noreturn]] void raise_error(std::uint16_t number);
[[noreturn]] void break_program();
[[noreturn]] void abort_program(int code);

// Sets up the frame without running the dialogue: flags, screen take-over,
// arithmetic. start_program does this first; tests call it on a test platform.
void prepare_frame();

}  // namespace archours
