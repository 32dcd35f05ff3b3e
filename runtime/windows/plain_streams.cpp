#include "runtime/plain_streams.h"

#include <windows.h>

#include <algorithm>

namespace archours {

namespace {

bool write_handle(HANDLE out, std::string_view bytes) {
    while (!bytes.empty()) {
        DWORD written = 0;
        const DWORD n = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1 << 16));
        if (!WriteFile(out, bytes.data(), n, &written, nullptr) || written == 0) return false;
        bytes.remove_prefix(written);
    }
    return true;
}

}  // namespace

// ReadFile and WriteFile take the bytes as they are: no text mode, no
// Ctrl-Z as an end.
long read_plain_input(char* buffer, std::size_t size) {
    DWORD n = 0;
    const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(size, 1 << 16));
    if (ReadFile(GetStdHandle(STD_INPUT_HANDLE), buffer, wanted, &n, nullptr)) return static_cast<long>(n);
    // A pipe whose writer has gone is its end.
    const DWORD error = GetLastError();
    return error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF ? 0 : plain_input_failed;
}

bool write_plain_output(std::string_view bytes) { return write_handle(GetStdHandle(STD_OUTPUT_HANDLE), bytes); }

bool write_plain_error(std::string_view bytes) { return write_handle(GetStdHandle(STD_ERROR_HANDLE), bytes); }

}  // namespace archours
