// Makes a terminal show a CellDisplay: cells in, bytes out, no I/O.
//
// The cells are drawn from the terminal's top-left corner, only what changed
// since the last rendering: the renderer keeps a copy of what the terminal
// shows, and of its cursor and pen as far as they are known.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "runtime/front_buffer.h"
#include "runtime/platform.h"
#include "runtime/terminal/terminal_profile.h"

namespace archours {

enum class ColourMode {
    ansi16,     // SGR 30-37/90-97 and 40-47
    truecolor,  // SGR 38;2 and 48;2 with the VGA palette
    none,       // the terminal's own colours only (NO_COLOR)
};

class TerminalRenderer {
public:
    // The profile says what the terminal can be asked and how it is put
    // back; it must outlive the renderer.
    explicit TerminalRenderer(ColourMode mode, int terminal_rows = 25, int terminal_columns = 80,
                              const TerminalProfile& profile = default_terminal_profile());

    // Appends what puts the terminal's keys in its family's modes; from now
    // on every way out puts them back, and a resumption sets them again.
    void take_keys(std::string& out);

    // The terminal's own cursor colour, as it answered: a terminal that
    // cannot be told to take its own back gets a cursor colour only once
    // this is known, and this at every way out.
    void set_own_cursor_colour(std::string colour);
    // The terminal's cursor shape, as it answered (a DECSCUSR number): put
    // back at every way out instead of the profile's.
    void set_own_cursor_shape(int shape);
    // Whether the cursor is given the colour of its cell's text.
    bool colours_cursor() const;

    // A new terminal size: the next rendering draws everything again.
    void resize(int terminal_rows, int terminal_columns);
    // The terminal was left as hand_back() leaves it and has been used by
    // others since: the next rendering draws everything again.
    void resumed();
    // Someone else wrote to the terminal: its cursor and pen are unknown.
    void forget_cursor();

    // Appends the bytes that bring the terminal up to date with `d`, and
    // takes d's scrolls and its full-redraw request. A terminal narrower
    // than narrowest_columns is shown only too_narrow_notice.
    void render(CellDisplay& d, std::string& out);
    bool too_narrow() const { return term_cols_ < narrowest_columns; }

    // Appends what leaves the terminal for the shell: attributes reset,
    // cursor in the terminal's own shape, shown at display row `row`,
    // column `column`; but when that is on or above display row
    // `below_row` (0: none), at column 1 of the row below it, scrolling the
    // terminal when that is past its last row.
    void hand_back(int row, int column, int below_row, std::string& out);

    // The same, as a fixed string for a signal handler to write at any
    // moment: after a write cut short, with nothing of the terminal known.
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
    void append_leaving(int row, int column, int below_row, bool cut_short, std::string& out) const;
    void place(int row, int column, std::string& out);
    void set_attribute(std::uint8_t attr, std::string& out);
    void hide_cursor(std::string& out);
    void show_cursor(const CellDisplay& d, std::string& out);
    void colour_cursor(const CellDisplay& d, std::string& out);
    void show_notice(std::string& out);
    void append_program_keys(std::string& out);
    void append_own_cursor_colour(std::string& out) const;
    void append_own_cursor_shape(std::string& out) const;
    void scroll(const CellDisplay& d, const CellDisplay::Scroll& s, int count, std::string& out);
    void scroll_all(const CellDisplay& d, const std::vector<CellDisplay::Scroll>& scrolls, std::string& out);
    void forget_rows(int from, int to);
    void follow_cursor(const CellDisplay& d);
    std::uint8_t commonest_blank(const CellDisplay& d, int rows, int columns) const;
    void clear_terminal(const CellDisplay& d, int rows, int columns, std::string& out);
    bool looks_shown(const CellDisplay& d, int row, int column) const;
    bool typed_in_place(const CellDisplay& d, int rows, int columns) const;
    void draw_row(const CellDisplay& d, int row, int columns, std::string& out);
    bool erase_run(const CellDisplay& d, int row, int& column, int columns, std::string& out);
    void rewrite_gap(int row, int column, std::string& out);
    int terminal_row(int display_row) const { return display_row - offset_; }
    int display_row(int terminal_row) const { return terminal_row + offset_; }

    ColourMode mode_;
    const TerminalProfile* profile_;
    std::string own_cursor_colour_;  // as the terminal answered; empty: not known
    std::string own_cursor_shape_;   // likewise; empty: the profile's
    int term_rows_, term_cols_;
    int offset_ = 0;
    bool full_ = true;
    FrontBuffer front_;
    // The terminal's cursor and pen, as far as known.
    int cursor_row_ = 0, cursor_column_ = 0;  // 0: unknown
    int attr_ = -1;                           // -1: plain, or unknown
    std::optional<bool> cursor_shown_;        // empty: unknown
    int shape_ = 0;                           // DECSCUSR number; 0 is the terminal's own
    bool shaped_ = false;                     // a shape other than the terminal's was ever set
    int cursor_colour_ = -1;                  // the PC colour set by OSC 12; -1: the terminal's own
    bool coloured_ = false;                   // a cursor colour was ever set
    bool keys_taken_ = false;                 // the keys are to be in the program's modes
    bool keys_set_ = false;                   // and the terminal has been told so
    bool notice_shown_ = false;
    bool typing_in_place_ = false;  // this rendering leaves the cursor shown
};

}  // namespace archours
