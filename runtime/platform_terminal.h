// The display and keyboard on a POSIX terminal.
//
// The cells are drawn from the terminal's top-left corner: only what changed
// since the last drawing, one buffer written at once per present(). Keys come
// in raw mode and are turned into PC key pairs by KeyDecoder. The terminal is
// put back as found on every way out, signals included.
#pragma once

#include <termios.h>

#include <array>
#include <chrono>
#include <deque>
#include <optional>
#include <string>

#include "runtime/key_decoder.h"
#include "runtime/platform.h"
#include "runtime/platform_posix.h"

namespace archours {

enum class ColourMode {
    ansi16,     // SGR 30-37/90-97 and 40-47
    truecolor,  // SGR 38;2 and 48;2 with the VGA palette
};

// COLORTERM decides: "truecolor" or "24bit" give 24-bit colour.
ColourMode colour_mode(const char* colorterm);

// The text mode that fits a terminal of this size: 80 columns when it has
// at least 80, else 40; 43 or 50 rows when it has exactly that many, else 25.
int screen_columns_for(int terminal_columns);
int screen_rows_for(int terminal_rows);

struct TerminalSize {
    int rows, columns;
};
// The size the terminal on `fd` tells; 25 by 80 when it tells none.
TerminalSize terminal_size_of(int fd);

// Makes a terminal show a CellDisplay. Keeps a copy of what the terminal
// shows, so that each rendering holds only the cells that changed.
class TerminalRenderer {
public:
    // `erase_paints`: the terminal fills erased cells with the current
    // background (so runs of blanks can be erased rather than written).
    explicit TerminalRenderer(ColourMode mode, int terminal_rows = 25, int terminal_columns = 80,
                              bool erase_paints = true);

    // A new terminal size: the next rendering draws everything again.
    void resize(int terminal_rows, int terminal_columns);
    // The terminal was left as hand_back() leaves it and has been used by
    // others since: the next rendering draws everything again.
    void resumed();
    // Someone else wrote to the terminal: its cursor and pen are unknown.
    void forget_cursor();

    // Appends the bytes that bring the terminal up to date with `d`, and
    // takes d's scrolls and its full-redraw request.
    void render(CellDisplay& d, std::string& out);

    // Appends what leaves the terminal for the shell: attributes reset,
    // cursor in the terminal's own shape, shown at display row `row`,
    // column `column`; but when that is on or above display row
    // `below_row` (0: none), at column 1 of the row below it, scrolling the
    // terminal when that is past its last row.
    void hand_back(int row, int column, int below_row, std::string& out);

    // The same, as a fixed string for a signal handler to write.
    std::string leaving_bytes(int row, int column, int below_row) const;

    // First display row shown on terminal row 1 (0 when all rows fit).
    int hidden_rows_above() const { return offset_; }
    int terminal_rows() const { return term_rows_; }
    int terminal_columns() const { return term_cols_; }

private:
    struct ShellSpot {
        int row, column;  // on the terminal
        bool scroll;      // the terminal scrolls one row first
    };
    ShellSpot shell_spot(int row, int column, int below_row) const;
    void place(int row, int column, std::string& out);
    void set_attribute(std::uint8_t attr, std::string& out);
    void hide_cursor(std::string& out);
    void scroll(const CellDisplay& d, const CellDisplay::Scroll& s, int count, std::string& out);
    int terminal_row(int display_row) const { return display_row - offset_; }
    void cursor_target(const CellDisplay& d, int row, int column, int& trow, int& tcol) const;

    ColourMode mode_;
    bool erase_paints_;
    int term_rows_, term_cols_;
    int offset_ = 0;
    bool full_ = true;
    std::array<Cell, CellDisplay::max_columns * CellDisplay::max_rows> shown_{};
    std::array<bool, CellDisplay::max_columns * CellDisplay::max_rows> known_{};
    // The terminal's cursor and pen, as far as known.
    int cursor_row_ = 0, cursor_column_ = 0;  // 0: unknown
    int attr_ = -1;                            // -1: unknown
    int cursor_shown_ = -1;                    // 0, 1, or -1: unknown
    int shape_ = 0;                            // DECSCUSR value; 0 is the terminal's own
    bool shaped_ = false;                      // a shape other than the terminal's was ever set
};

class TerminalPlatform : public Platform {
public:
    struct Options {
        bool stdin_console = true;
        bool stdout_console = true;
        ColourMode colour = ColourMode::ansi16;
        TerminalFamily family = TerminalFamily::xterm;
        bool ask_cursor_position = true;  // take the start position from the terminal
        bool erase_paints = true;         // see TerminalRenderer
    };

    // Takes `terminal_fd` (a descriptor open for reading and writing on the
    // terminal), which it closes at the end.
    TerminalPlatform(int terminal_fd, const Options& options);
    ~TerminalPlatform() override;
    TerminalPlatform(const TerminalPlatform&) = delete;
    TerminalPlatform& operator=(const TerminalPlatform&) = delete;

    void present() override;
    void bell() override;
    bool key_waiting() override;
    KeyPair read_key() override;
    void discard_typeahead() override;

    bool stdin_is_console() const override { return options_.stdin_console; }
    bool stdout_is_console() const override { return options_.stdout_console; }
    int read_stdin_byte() override;
    bool write_stdout(std::string_view bytes) override { return PosixStreams::write_fd(1, bytes); }
    void write_stderr(std::string_view bytes) override;
    std::vector<std::string> environment() override { return PosixStreams::environment(); }
    void pause_briefly() override;
    void take_over() override;
    void hand_back(int row, int column) override;
    [[noreturn]] void exit_process(int code) override;

    // Waits up to `milliseconds` (-1: no limit) for bytes from the terminal,
    // a signal or, when given, `stream_fd` to be readable; decodes the
    // terminal's bytes. True when `stream_fd` can be read.
    bool pump(int milliseconds, int stream_fd = -1);
    const TerminalRenderer& renderer() const { return renderer_; }

private:
    TerminalPlatform(int terminal_fd, const Options& options, TerminalSize size);
    void ask_cursor_position();
    void take_cooked_typeahead();
    void set_leaving_bytes();
    void handle_signals();
    void take_decoded_keys();
    bool break_typed() const;
    void settle_if_quiet();
    void write_terminal(const std::string& bytes);
    void put_terminal_back();
    int quiet_milliseconds() const;

    int fd_;
    Options options_;
    termios saved_{};
    bool have_saved_ = false;
    bool raw_ = false;
    bool hung_up_ = false;
    bool handed_back_ = false;
    bool needs_present_ = false;
    long interrupts_seen_ = 0;
    TerminalRenderer renderer_;
    KeyDecoder decoder_;
    std::deque<KeyPair> keys_;
    std::string pending_bell_;
    std::chrono::steady_clock::time_point last_byte_{};
    PosixStreams streams_;
};

// Opens the terminal that is the display for this process: standard
// output's when that is one, else standard input's. Null when neither is.
Platform* open_terminal_platform();

}  // namespace archours
