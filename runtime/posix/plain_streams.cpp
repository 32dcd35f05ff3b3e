#include "runtime/plain_streams.h"

#include <unistd.h>

#include <cerrno>

#include "runtime/posix/streams.h"

namespace archours {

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

bool write_plain_output(std::string_view bytes) { return write_all(1, bytes); }

bool write_plain_error(std::string_view bytes) { return write_all(2, bytes); }

}  // namespace archours
