// Standard streams, environment and time on POSIX, shared by the terminal
// and the memory-only platforms.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace archours {

class PosixStreams {
public:
    // Buffered read of standard input: 0..255, stdin_end or stdin_failed.
    int read_stdin_byte();
    // Drops what was read ahead of standard input.
    void drop_stdin_buffer() { stdin_next_ = stdin_end_ = 0; }
    static bool write_fd(int fd, std::string_view bytes);  // whole or false
    static std::vector<std::string> environment();
    static void sleep_ms(int milliseconds);
    static bool is_terminal(int fd);

private:
    unsigned char stdin_buffer_[4096];
    int stdin_next_ = 0, stdin_end_ = 0;
    bool stdin_done_ = false;
};

}  // namespace archours
