// The dialogue as lines on a terminal: for one that cannot show the screen
// (TERM=dumb: Emacs' shell buffers, serial consoles, logs) and for whoever
// asks for it (a screen reader's user). The screen's text goes out as the
// redirected form writes it, with the terminal's own line ends, and each
// answer is read as a line in the terminal's canonical mode, with its own
// line editing and echo. Ctrl-C is a signal there, and breaks off at a
// question as the key does on the screen.
#pragma once

#include "runtime/posix/memory_platform.h"

namespace archours {

// As the memory-only platform, both streams taken as redirected; only the
// reading, the writing and Ctrl-C's signal differ.
class LinePlatform : public MemoryPlatform {
public:
    LinePlatform();

    int read_stdin_byte() override;
    bool write_stdout(std::string_view bytes) override;

    // Ctrl-C's signal noted, so that a question waiting for its line breaks off.
    void take_over() override;
    void hand_back(int row, int column) override;

private:
    bool read_more();

    bool terminal_echoes_;  // both streams the terminal, which shows the typed line itself
    bool terminal_output_;  // line ends as LF, which the terminal makes its own
    bool echo_pending_ = false;
    bool done_ = false;
    char buffer_[4096];
    int next_ = 0, end_ = 0;
};

}  // namespace archours
