#include "runtime/plain_streams.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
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

long read_plain(int fd, char* buffer, std::size_t size) {
    for (;;) {
        const ssize_t n = ::read(fd, buffer, size);
        if (n >= 0) return static_cast<long>(n);
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            PosixStreams::wait_ready(fd, false);
        } else if (errno != EINTR) {
            return plain_input_failed;
        }
    }
}

int file_fd = -1;
int file_error = 0;

}  // namespace

long read_plain_input(char* buffer, std::size_t size) { return read_plain(0, buffer, size); }

bool open_plain_file(const char* name) {
    close_plain_file();
    do {
        file_fd = ::open(name, O_RDONLY | O_CLOEXEC);
    } while (file_fd < 0 && errno == EINTR);
    file_error = file_fd < 0 ? errno : 0;
    return file_fd >= 0;
}

long read_plain_file(char* buffer, std::size_t size) {
    const long n = read_plain(file_fd, buffer, size);
    if (n == plain_input_failed) file_error = errno;
    return n;
}

void close_plain_file() {
    if (file_fd >= 0) ::close(file_fd);
    file_fd = -1;
}

std::string plain_file_problem() { return std::strerror(file_error); }

bool write_plain_output(std::string_view bytes) { return write_whole_lines(1, bytes); }

bool write_plain_error(std::string_view bytes) { return write_all(2, bytes); }

}  // namespace archours
