/*
 * Moves raw bytes between the program and its standard streams, or one input file, through Win32
 * handles. Both readers share read_handle and both writers write_handle. The file's handle and
 * last error are kept in two file-wide variables, so one file is open at a time, and its problem
 * text is asked for after a failure.
 */
#include "runtime/plain_streams.h"

#include <windows.h>

#include <algorithm>
#include <string>

namespace archours {

namespace {

bool write_handle(HANDLE out, std::string_view bytes) {
    while (!bytes.empty()) {
        DWORD written = 0;
        // A long write goes out in pieces of at most 65536 bytes: 150000 bytes take at least three
        // rounds.
        const DWORD n = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1 << 16));
        // Writing nothing counts as failure, or the loop would never end.
        if (!WriteFile(out, bytes.data(), n, &written, nullptr) || written == 0) return false;
        bytes.remove_prefix(written);
    }
    return true;
}

// ReadFile and WriteFile take the bytes as they are: no text mode, no
// Ctrl-Z as an end.
long read_handle(HANDLE in, char* buffer, std::size_t size, DWORD& error) {
    DWORD n = 0;
    const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(size, 1 << 16));
    // May return fewer bytes than asked for; `error` is set only when the read fails.
    if (ReadFile(in, buffer, wanted, &n, nullptr)) return static_cast<long>(n);
    // A pipe whose writer has gone is its end.
    error = GetLastError();
    return error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF ? 0 : plain_input_failed;
}

HANDLE file_handle = INVALID_HANDLE_VALUE;
DWORD file_error = 0;

}  // namespace

long read_plain_input(char* buffer, std::size_t size) {
    DWORD error = 0;
    return read_handle(GetStdHandle(STD_INPUT_HANDLE), buffer, size, error);
}

bool open_plain_file(const char* name) {
    // Releases any file still open, whose handle would otherwise be overwritten and lost.
    close_plain_file();
    file_handle = CreateFileA(name, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    file_error = file_handle == INVALID_HANDLE_VALUE ? GetLastError() : 0;
    return file_handle != INVALID_HANDLE_VALUE;
}

long read_plain_file(char* buffer, std::size_t size) { return read_handle(file_handle, buffer, size, file_error); }

void close_plain_file() {
    if (file_handle != INVALID_HANDLE_VALUE) CloseHandle(file_handle);
    // Makes a second close do nothing. file_error is kept, so the problem can still be asked for
    // after closing.
    file_handle = INVALID_HANDLE_VALUE;
}

std::string plain_file_problem() {
    switch (file_error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: return "No such file or directory";
    case ERROR_ACCESS_DENIED: return "Permission denied";
    default: return "system error " + std::to_string(file_error);
    }
}

bool write_plain_output(std::string_view bytes) { return write_handle(GetStdHandle(STD_OUTPUT_HANDLE), bytes); }

bool write_plain_error(std::string_view bytes) { return write_handle(GetStdHandle(STD_ERROR_HANDLE), bytes); }

}  // namespace archours
