#include "runtime/plain_streams.h"

#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

#include "runtime/posix/signals.h"
#include "runtime/posix/streams.h"

namespace archours {

namespace {

bool is_regular_file(int fd) {
    struct stat s {};
    return ::fstat(fd, &s) == 0 && S_ISREG(s.st_mode);
}

// The first piece of `bytes` that one write may take: at most PIPE_BUF bytes
// ending at a line end, which a pipe takes all or nothing, so that a signal
// ending the process never leaves its reader half a line. A line longer than
// that goes whole.
std::size_t piece_length(std::string_view bytes) {
    if (bytes.size() <= PIPE_BUF) return bytes.size();
    const std::size_t last_end = bytes.rfind('\n', PIPE_BUF - 1);
    if (last_end != std::string_view::npos) return last_end + 1;
    const std::size_t line_end = bytes.find('\n');
    return line_end == std::string_view::npos ? bytes.size() : line_end + 1;
}

// A write to a file, or a line too long for one pipe write, can stop short
// when a signal ends the process: the ending signals wait until it is done.
// A piece for a pipe is written with them free, as the write may wait for
// the reader as long as it likes.
bool write_whole_lines(int fd, std::string_view bytes) {
    const bool file = is_regular_file(fd);
    while (!bytes.empty()) {
        const std::size_t length = file ? bytes.size() : piece_length(bytes);
        std::optional<SignalsBlocked> held;
        if (file || length > PIPE_BUF) held.emplace();
        if (!write_all(fd, bytes.substr(0, length))) return false;
        bytes.remove_prefix(length);
    }
    return true;
}

}  // namespace

long read_plain_input(char* buffer, std::size_t size) {
    for (;;) {
        const ssize_t n = ::read(0, buffer, size);
        if (n >= 0) return static_cast<long>(n);
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            PosixStreams::wait_ready(0, false);
        } else if (errno != EINTR) {
            return plain_input_failed;
        }
    }
}

bool write_plain_output(std::string_view bytes) { return write_whole_lines(1, bytes); }

bool write_plain_error(std::string_view bytes) { return write_all(2, bytes); }

}  // namespace archours
