// The one place where the display, the keyboard, the standard streams, the
// environment, signals and the process exit are reached.
//
// Everything above this layer sees a display of character cells held in
// memory (CellDisplay), keys as PC key pairs, and byte streams. Each host
// has its implementations in runtime/platform_*: on POSIX the terminal, and
// no terminal at all (the cells kept in memory that nobody sees); the web
// page. The tests bring a scripted double of their own.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/pc_keyboard.h"

namespace archours {

struct Cell {
    std::uint8_t code = ' ';    // code page 437
    std::uint8_t attr = 0x07;   // bits 0-3 foreground, 4-6 background, 7 blink
    friend bool operator==(const Cell&, const Cell&) = default;
};

enum class CursorShape : std::uint8_t {
    underline,  // overwrite mode (scan lines 7 to 7)
    half_block, // insert mode (scan lines 4 to 7)
    terminal_default,
};

// The display's memory: the cells, the mode's size, and the display cursor.
// Rows and columns count from 1.
class CellDisplay {
public:
    static constexpr int max_columns = 80;
    static constexpr int max_rows = 50;

    CellDisplay(int columns = 80, int rows = 25);

    int columns() const { return columns_; }
    int rows() const { return rows_; }

    Cell cell(int row, int column) const { return cells_[index(row, column)]; }
    void set_cell(int row, int column, Cell c) { cells_[index(row, column)] = c; }

    // Moves rows top+1..bottom up one row and blanks row bottom in `attr`.
    void scroll_up(int top, int bottom, std::uint8_t attr);
    // Blanks rows top..bottom, all columns, in `attr`.
    void blank(int top, int bottom, std::uint8_t attr);
    // Sets a text mode of the given size: blanks the cells, cursor home.
    void set_mode(int columns, int rows);

    // The display cursor (the one the user sees while a key is awaited).
    int cursor_row() const { return cursor_row_; }
    int cursor_column() const { return cursor_column_; }
    void set_cursor(int row, int column) { cursor_row_ = row; cursor_column_ = column; }
    bool cursor_visible() const { return cursor_visible_; }
    CursorShape cursor_shape() const { return cursor_shape_; }
    void show_cursor(CursorShape shape) { cursor_visible_ = true; cursor_shape_ = shape; }
    void hide_cursor() { cursor_visible_ = false; }

    // Teletype output at the display cursor: each cell keeps its colours;
    // 13 goes to column 1, 10 one row down, 8 one column left; past the last
    // column the next row; below the last row the whole screen scrolls.
    // The bell (7) is not a cell: the caller sounds it.
    void teletype(std::uint8_t code);
    // The row that holds the last character written by teletype, followed
    // through later scrolls; 0 when there is none, or it has been blanked or
    // scrolled away.
    int last_teletype_row() const { return teletype_row_; }

    // Scrolls done since the last take_scrolls(), oldest first, so that a
    // renderer can move what the terminal shows instead of drawing it again.
    struct Scroll { int top, bottom; std::uint8_t attr; };
    std::vector<Scroll> take_scrolls();
    // Set by set_mode: the whole display must be drawn again.
    bool take_full_redraw();

private:
    static std::size_t index(int row, int column) { return static_cast<std::size_t>((row - 1) * max_columns + (column - 1)); }

    int columns_, rows_;
    std::array<Cell, max_columns * max_rows> cells_{};
    int cursor_row_ = 1, cursor_column_ = 1;
    bool cursor_visible_ = true;
    CursorShape cursor_shape_ = CursorShape::terminal_default;
    std::vector<Scroll> scrolls_;
    bool full_redraw_ = true;
    int teletype_row_ = 0;
};

// Result of reading one byte of standard input. stdin_break: a break came
// from the keyboard while the program waited for the stream's next byte.
enum : int { stdin_end = -1, stdin_failed = -2, stdin_break = -3 };

class Platform {
public:
    virtual ~Platform() = default;

    CellDisplay& display() { return display_; }

    // Makes what changed in display() visible (a terminal draws it).
    virtual void present() {}
    virtual void bell() = 0;

    // Keyboard. read_key waits (presenting first); key_waiting never blocks.
    virtual bool key_waiting() = 0;
    virtual KeyPair read_key() = 0;
    virtual void discard_typeahead() = 0;
    virtual bool enhanced_keyboard() const { return true; }

    // Standard streams, decided once at construction.
    virtual bool stdin_is_console() const = 0;
    virtual bool stdout_is_console() const = 0;
    virtual int read_stdin_byte() = 0;  // 0..255, stdin_end, stdin_failed or stdin_break
    virtual bool write_stdout(std::string_view bytes) = 0;   // false on failure
    virtual void write_stderr(std::string_view bytes) = 0;

    virtual std::vector<std::string> environment() = 0;

    // The short fixed pause of the exit wait, exit_pause_ms long.
    virtual void pause_briefly() = 0;

    // Raw keyboard mode, no break signals (the break check off) and the
    // signal handling that puts the terminal back on every way out.
    virtual void take_over() {}
    // Shows the display cursor at `row`, `column` in the terminal's default
    // shape, then puts the terminal back as it was at start.
    virtual void hand_back(int /*row*/, int /*column*/) {}

    [[noreturn]] virtual void exit_process(int code) = 0;

protected:
    explicit Platform(int columns = 80, int rows = 25) : display_(columns, rows) {}
    CellDisplay display_;
};

// The platform the program runs on.
Platform& platform();
void set_platform(Platform* p);

// The exit wait's pause, before the key that ends it is awaited: long
// enough for the report to be seen, too short to be in the way.
inline constexpr int exit_pause_ms = 100;

// Below this many columns not even the 40-column screen fits: the display
// shows only this notice, and no key is read until it is wide enough again.
inline constexpr int narrowest_columns = 40;
inline constexpr std::string_view too_narrow_notice = "archours needs a terminal of at least 40 columns";
// A notice in rows of at most `columns`, broken between words where it can be.
std::vector<std::string_view> notice_rows(std::string_view notice, int columns);

// The text mode a display of this size gets: 80 columns when it has at
// least 80, else 40; 43 or 50 rows when it has exactly that many, else 25.
int text_columns_for(int display_columns);
int text_rows_for(int display_rows);

// The dialogue as lines on a terminal (--plain), asked for before the
// platform is opened; a host without such a form runs its own dialogue.
void ask_for_line_dialogue();
bool line_dialogue_asked();

// Chooses the implementation for this process: the terminal when standard
// output or standard input is one, else the memory-only display.
Platform& open_host_platform();

}  // namespace archours
