// The run-time frame: start-up, the ends, the error report and the exit wait.
#include "runtime/frame.h"

#include <cstdlib>
#include <optional>
#include <string>

#include "runtime/platform.h"
#include "runtime/arithmetic/real_arithmetic.h"

namespace archours {

const MessageEntry message_table[] = {
    {0x1005, "Illegal function call"},
    {0x1006, "Overflow"},
    {0x1007, "Out of memory"},
    {0x100B, "Division by zero"},
    {0x100D, "Type mismatch"},
    {0x1018, "Device timeout"},
    {0x1019, "Device fault"},
    {0x101B, "Out of paper"},
    {0x1039, "Device I/O error"},
    {0x103E, "Input past end of file"},
    {0x1044, "Device unavailable"},
    {0x1046, "Permission denied"},
    {0x1047, "Disk not ready"},
    {0x1048, "Disk-media error"},
    {0x10FF, "Unprintable error"},
    {0x8000, "Redo from start"},
    {0x8007, "Hit any key to return to system"},
    {0x8008, " in "},
    {0x800B, "module "},
    {0x800C, " at address "},
    {0x800D, "*Break*"},
    {0x9000, "String space corrupt"},
    {0x9007, "Out of stack space"},
    {0x9800, "Requires DOS 2.10 or later"},
    {0x9801, "Error during run-time initialization"},
    {0x9802, "Out of memory"},
    {0x9A00, "R6000\r\n- stack overflow\r\n"},
    {0x9A02, "R6002\r\n- floating point not loaded\r\n"},
    {0x9A03, "R6003\r\n- integer divide by 0\r\n"},
    {0x9AFF, "\r\nrun-time error "},
    {0xFFFF, ""},
};
const std::size_t message_table_size = sizeof message_table / sizeof message_table[0];

FrameState frame;

namespace {

bool catcher_armed = false;

// Until the start-up is given the real ones: a program with no name and
// no screen above the frame.
constexpr ProgramInfo unnamed_program{.module_name = "", .code_block = 0};
constexpr ScreenHooks no_screen{
    .set_output_redirected = [](bool) {},
    .output_redirected = [] { return false; },
    .take_over = [] {},
    .follow_line_end = [] {},
    .abandon_output = [] {},
    .hand_back_cursor = [] { return CursorPlace{1, 1}; },
};
const ProgramInfo* program = &unnamed_program;
const ScreenHooks* screen_above = &no_screen;

constexpr std::uint16_t unprintable_error = 0x10FF;
constexpr std::uint16_t location_limit = 0x9800;   // from here on: no location, no wait
constexpr std::uint16_t in_limit = 0x9400;         // from here on: no " in "

// Writes without raising: the report must get out even when the stream
// it was meant for has failed.
bool try_write_standard_output(std::string_view bytes) {
    if (frame.stdout_failed) {
        platform().write_stderr(bytes);
        return true;
    }
    if (platform().stdout_is_console()) {
        for (const char c : bytes) {
            if (c == '\a') {
                platform().bell();
            } else {
                platform().display().teletype(static_cast<std::uint8_t>(c));
            }
        }
        platform().present();
        return true;
    }
    if (platform().write_stdout(bytes)) return true;
    frame.stdout_failed = true;
    return false;
}

// The frame's own texts: on standard output, or on standard error once
// standard output has failed. The second try goes to standard error: the
// first failure set stdout_failed.
void write_frame_text(std::string_view bytes) {
    if (!try_write_standard_output(bytes)) try_write_standard_output(bytes);
}

void frame_line_end() {
    write_frame_text("\r\n");
    screen_above->follow_line_end();
}

// Four hex digits, capitals, as the old reports wrote them; by hand, so
// that no formatting machinery comes into the program for it.
void append_hex4(std::string& out, std::uint16_t value) {
    static constexpr char hex[] = "0123456789ABCDEF";
    for (int shift = 12; shift >= 0; shift -= 4) out += hex[(value >> shift) & 0xF];
}

std::string error_address() {
    std::string text;
    append_hex4(text, program->code_block);
    text += ':';
    append_hex4(text, frame.call_site);
    return text;
}

void write_report(std::uint16_t number) {
    frame_line_end();
    write_frame_text(message_text(number));
    if (number < location_limit) {
        if (number < in_limit) write_frame_text(message_text(msg_in));
        write_frame_text(message_text(msg_module));
        write_frame_text(program->module_name);
        write_frame_text(message_text(msg_at_address));
        write_frame_text(error_address());
    }
    frame_line_end();
}

void await_exit_key() {
    if (frame.input_redirected || screen_above->output_redirected()) return;
    frame_line_end();
    write_frame_text(message_text(msg_hit_any_key));
    platform().pause_briefly();
    platform().discard_typeahead();
    // The cursor stays hidden: it shows again at the hand-back.
    platform().display().hide_cursor();
    platform().read_key();
    frame_line_end();
}

[[noreturn]] void exit_with(int exit_code) {
    platform().exit_process(exit_code);
    std::abort();  // no platform returns from its exit
}

// Every way out ends here: the exit wait after a report or a break, the
// display and the terminal handed back, the arithmetic reset, the exit.
[[noreturn]] void leave_program(int exit_code) {
    const bool low_level_report = frame.reported_error >= location_limit && frame.reported_error != msg_break;
    if (!low_level_report) {
        if (frame.reported_error != 0) await_exit_key();
        const CursorPlace cursor = screen_above->hand_back_cursor();
        platform().hand_back(cursor.row, cursor.column);
    }
    reset_arithmetic();
    exit_with(exit_code);
}

}  // namespace

std::string_view message_text(std::uint16_t number) {
    if ((number >> 8) == 0) number = static_cast<std::uint16_t>(number + 0x1000);
    for (const MessageEntry& entry : message_table) {
        if (entry.number == number) return entry.text;
        if (entry.number == 0xFFFF) break;
    }
    return message_text(unprintable_error);
}

ErrorCatcher::ErrorCatcher() { catcher_armed = true; }
ErrorCatcher::~ErrorCatcher() { catcher_armed = false; }
bool error_catcher_armed() { return catcher_armed; }

void mark_call_site(std::uint16_t position) { frame.call_site = position; }

void write_standard_output(std::string_view bytes) {
    if (!try_write_standard_output(bytes)) raise_error(error_device_fault);
}

int read_standard_input_byte() {
    const int byte = platform().read_stdin_byte();
    if (byte == stdin_failed) raise_error(error_device_io);
    // The stream's own break byte: the editor ends the line as for that.
    if (byte == stdin_break) return break_byte;
    return byte;
}

namespace {

// Decided before anything is written, so that a failure at any point of the
// start-up ends as the streams are.
void decide_redirection() {
    frame.input_redirected = !platform().stdin_is_console();
    screen_above->set_output_redirected(!platform().stdout_is_console());
}

// NO87's value without the blanks before it, when the environment has the
// name. Nothing else of the environment is read.
std::optional<std::string> no87_value() {
    for (const std::string& entry : platform().environment()) {
        if (entry.compare(0, 5, "NO87=") != 0) continue;
        const std::size_t start = entry.find_first_not_of(' ', 5);
        return start == std::string::npos ? std::string() : entry.substr(start);
    }
    return std::nullopt;
}

void write_no87_value(std::string_view value) {
    if (value.empty()) return;
    write_standard_output(value);
    write_standard_output("\r\n");
}

}  // namespace

void start_program(const ProgramInfo& program_info, const ScreenHooks& screen) {
    frame = FrameState{};
    catcher_armed = false;
    program = &program_info;
    screen_above = &screen;
    decide_redirection();
    // No system version or 64 KB data area to check on this host. NO87, when
    // set, is written and has the arithmetic done in software.
    const std::optional<std::string> no87 = no87_value();
    if (no87) write_no87_value(*no87);
    start_arithmetic(no87 ? FormChoice::software : FormChoice::unit_if_present);
    screen_above->take_over();
    platform().take_over();
    reset_arithmetic();
}

void end_program() {
    frame.reported_error = 0;
    leave_program(exit_normal);
}

void raise_error(std::uint16_t number) {
    if (catcher_armed) throw CaughtError{number};
    frame.reported_error = number;
    screen_above->abandon_output();
    reset_arithmetic();
    write_report(number);
    leave_program(exit_error_report);
}

void break_program() {
    platform().discard_typeahead();
    frame.reported_error = msg_break;
    write_frame_text(message_text(msg_break));
    leave_program(exit_break);
}

void abort_program(int code) {
    write_frame_text(message_text(msg_low_level));
    write_frame_text(message_text(static_cast<std::uint16_t>(0x9A00 + code)));
    if (code == 0) {
        reset_arithmetic();
        exit_with(exit_low_level);
    }
    leave_program(exit_low_level);
}

}  // namespace archours
