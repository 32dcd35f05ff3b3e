// No terminal at all: both standard streams are redirected, and the display
// is a screen of cells in memory that nobody sees.
#pragma once

#include "runtime/platform.h"
#include "runtime/posix/streams.h"

namespace archours {

class MemoryPlatform : public Platform {
public:
    MemoryPlatform() = default;

    void bell() override {}
    // There is no keyboard: nothing is ever waiting, and a wait for a key
    // ends at once as a break would, rather than hanging.
    bool key_waiting() override { return false; }
    KeyPair read_key() override { return pc::ctrl_break; }
    void discard_typeahead() override {}

    bool stdin_is_console() const override { return false; }
    bool stdout_is_console() const override { return false; }
    int read_stdin_byte() override { return streams_.read_stdin_byte(); }
    bool write_stdout(std::string_view bytes) override { return write_all(1, bytes); }
    void write_stderr(std::string_view bytes) override { write_all(2, bytes); }
    std::vector<std::string> environment() override { return PosixStreams::environment(); }
    void pause_briefly() override { PosixStreams::sleep_ms(exit_pause_ms); }
    [[noreturn]] void exit_process(int code) override;

private:
    PosixStreams streams_;
};

}  // namespace archours
