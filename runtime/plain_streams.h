// Standard input and output as bare bytes, for the forms of the program
// that draw no screen and so open no platform: no text mode, no terminal
// settings, no signal handling.
#pragma once

#include <cstddef>
#include <string_view>

namespace archours {

// What read_plain_input gives when the stream cannot be read.
inline constexpr long plain_input_failed = -1;

// Up to `size` bytes of standard input, waiting only until there are some
// (a pipe's or a terminal's bytes as they come): the count, 0 at the end,
// or plain_input_failed.
long read_plain_input(char* buffer, std::size_t size);

// All of `bytes` to standard output or standard error; false when a write
// fails.
bool write_plain_output(std::string_view bytes);
bool write_plain_error(std::string_view bytes);

}  // namespace archours
