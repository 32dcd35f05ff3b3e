// The display and keyboard in a web page (the WebAssembly build).
//
// The cells are drawn as text, one element per row with a span for each run
// of one colour, and only rows that changed are drawn again. The page's key
// events become PC key pairs (keys.h) in a queue here; a wait for a
// key suspends the program on a promise (Asyncify: only the functions a wait
// can be under are instrumented, web/wait_paths.js), so the page stays live
// and nothing spins. The page's side is web/page.js.
#pragma once

#include <array>
#include <deque>
#include <string>

#include "runtime/browser/keys.h"
#include "runtime/platform.h"

namespace archours {

class BrowserPlatform : public Platform {
public:
    explicit BrowserPlatform(int columns);

    void present() override;
    void bell() override;
    bool key_waiting() override { return !keys_.empty(); }
    KeyPair read_key() override;
    void discard_typeahead() override { keys_.clear(); }

    // The page is the console; there are no other streams.
    bool stdin_is_console() const override { return true; }
    bool stdout_is_console() const override { return true; }
    int read_stdin_byte() override { return stdin_end; }
    bool write_stdout(std::string_view bytes) override;
    void write_stderr(std::string_view bytes) override;
    std::vector<std::string> environment() override { return {}; }

    void pause_briefly() override;
    void hand_back(int row, int column) override;
    [[noreturn]] void exit_process(int code) override;

    // A key event from the page: queued when the PC has a pair for it.
    bool take_key(const BrowserKey& key);

private:
    void draw_row(int row);

    std::array<Cell, CellDisplay::max_columns * CellDisplay::max_rows> shown_{};
    bool all_stale_ = true;
    int shown_cursor_ = -1;  // row, column and shape packed; -1 before the first
    std::deque<KeyPair> keys_;
    std::string html_;
};

}  // namespace archours
