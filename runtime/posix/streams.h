// Standard streams, environment and time on POSIX, shared by the terminal
// and the memory-only platforms.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace archours {

class PosixStreams {
public:
    // What take_stdin_byte gives when the stream has nothing yet.
    static constexpr int stdin_not_ready = -100;

    // Buffered read of standard input, waiting as long as it takes:
    // 0..255, stdin_end or stdin_failed.
    int read_stdin_byte();
    // The same without waiting on a non-blocking stream (a blocking one may
    // still wait): stdin_not_ready when it has nothing yet.
    int take_stdin_byte();
    // A byte is at hand, or the end has been seen: take_stdin_byte answers at once.
    bool stdin_answers_at_once() const { return stdin_next_ < stdin_end_ || stdin_done_; }
    // Waits until `fd` can be read (or written); a descriptor the wait
    // cannot take returns at once, so that the read or write says why.
    static void wait_ready(int fd, bool for_writing);
    static std::vector<std::string> environment();
    static void sleep_ms(int milliseconds);
    static bool is_terminal(int fd);

private:
    unsigned char stdin_buffer_[4096];
    int stdin_next_ = 0, stdin_end_ = 0;
    bool stdin_done_ = false;
};

// The one write loop of the runtime: all of `bytes` to `fd`, waiting while a
// non-blocking descriptor is full; false when a write fails. Safe in a
// signal handler.
bool write_all(int fd, std::string_view bytes);

// `fd` as a descriptor of 3 or above, close-on-exec: a closed standard
// stream must stay closed, a stream that fails, and not become one of ours.
int move_above_standard_streams(int fd);

}  // namespace archours
