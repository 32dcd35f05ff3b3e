/*
 * Moves bytes through descriptors that may be non-blocking or interrupted by signals, and wraps a
 * few other system calls. Standard input is read in blocks into a buffer and handed out byte by
 * byte. Where a read or write finds the descriptor not ready, the waiting callers block in select
 * and then try again, while an interrupted call is simply repeated.
 */
#include "runtime/posix/streams.h"

#include <fcntl.h>
#include <sys/select.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "runtime/platform.h"

extern char** environ;

namespace archours {

namespace {

// A stream that is not ready is not a failure: the call is tried again once
// the descriptor is ready.
bool not_ready(int error) { return error == EAGAIN || error == EWOULDBLOCK; }

}  // namespace

int PosixStreams::take_stdin_byte() {
    if (stdin_next_ < stdin_end_) return stdin_buffer_[stdin_next_++];
    if (stdin_done_) return stdin_end;
    for (;;) {
        const ssize_t n = ::read(0, stdin_buffer_, sizeof stdin_buffer_);
        if (n > 0) {
            // Byte 0 is returned at once, so a read of 10 bytes leaves 1 to 9 for later calls.
            stdin_next_ = 1;
            stdin_end_ = static_cast<int>(n);
            return stdin_buffer_[0];
        }
        if (n == 0) {
            // Remembered, so that later calls report the end without reading again.
            stdin_done_ = true;
            return stdin_end;
        }
        if (not_ready(errno)) return stdin_not_ready;
        if (errno != EINTR) return stdin_failed;
    }
}

int PosixStreams::read_stdin_byte() {
    for (;;) {
        const int byte = take_stdin_byte();
        if (byte != stdin_not_ready) return byte;
        wait_ready(0, false);
    }
}

bool write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (not_ready(errno)) {
                PosixStreams::wait_ready(fd, true);
                continue;
            }
            if (errno == EINTR) continue;
            return false;
        }
        // A write may take only part: if 4 of 10 bytes went, the next round offers the other 6.
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

int move_above_standard_streams(int fd) {
    if (fd < 0 || fd > 2) return fd;
    // The old descriptor is closed even when this fails, so a caller given -1 has nothing left to
    // close.
    const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
    ::close(fd);
    return moved;
}

void PosixStreams::wait_ready(int fd, bool for_writing) {
    // select rather than poll: poll does not work on terminals everywhere.
    fd_set set;
    FD_ZERO(&set);
    FD_SET(fd, &set);
    ::select(fd + 1, for_writing ? nullptr : &set, for_writing ? &set : nullptr, nullptr, nullptr);
}

std::vector<std::string> PosixStreams::environment() {
    std::vector<std::string> strings;
    for (char** e = environ; e && *e; ++e) strings.emplace_back(*e);
    return strings;
}

void PosixStreams::sleep_ms(int milliseconds) {
    // 1500 ms becomes 1 s and 500000000 ns; after a signal, nanosleep leaves the unslept rest in
    // t.
    timespec t{milliseconds / 1000, (milliseconds % 1000) * 1000000L};
    while (nanosleep(&t, &t) != 0 && errno == EINTR) {
    }
}

bool PosixStreams::is_terminal(int fd) { return ::isatty(fd) == 1; }

}  // namespace archours
