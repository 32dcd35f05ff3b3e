// Standard input and output as bare bytes, for the forms of the program
// that draw no screen and so open no platform: no text mode, no terminal
// settings, no signal handling.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace archours {

// What read_plain_input gives when the stream cannot be read.
inline constexpr long plain_input_failed = -1;

// Up to `size` bytes of standard input, waiting only until there are some
// (a pipe's or a terminal's bytes as they come): the count, 0 at the end,
// or plain_input_failed.
long read_plain_input(char* buffer, std::size_t size);

// One named file at a time, read as standard input is: open_plain_file
// opens it (false when it cannot be), read_plain_file reads it, and
// close_plain_file closes it. plain_file_problem says, in the system's
// words, why the last open or read of a file failed.
bool open_plain_file(const char* name);
long read_plain_file(char* buffer, std::size_t size);
void close_plain_file();
std::string plain_file_problem();

// All of `bytes` to standard output or standard error; false when a write
// fails.
bool write_plain_output(std::string_view bytes);
bool write_plain_error(std::string_view bytes);

}  // namespace archours
