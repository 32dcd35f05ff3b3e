// The page is given no arguments, so these are never called there; they
// keep the program whole.
#include "runtime/plain_streams.h"

namespace archours {

long read_plain_input(char*, std::size_t) { return 0; }

bool open_plain_file(const char*) { return false; }

long read_plain_file(char*, std::size_t) { return plain_input_failed; }

void close_plain_file() {}

std::string plain_file_problem() { return "no files here"; }

bool write_plain_output(std::string_view) { return false; }

bool write_plain_error(std::string_view) { return false; }

}  // namespace archours
