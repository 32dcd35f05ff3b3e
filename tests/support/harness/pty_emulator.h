// A terminal emulator (libvterm) in memory: bytes a program writes go in,
// the screen a user would see comes out.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace archours::testing {

struct ScreenColour {
    bool is_default = true;  // the terminal's own colour (no SGR colour set)
    bool indexed = false;    // one of the 16 (or 256) palette entries
    int index = 0;
    int red = 0, green = 0, blue = 0;  // when given as 24-bit colour
    friend bool operator==(const ScreenColour&, const ScreenColour&) = default;
};

struct ScreenCell {
    char32_t character = U' ';
    ScreenColour foreground, background;
    bool blink = false;
};

enum class CursorLook { block, underline, bar };

// Keys whose bytes depend on the modes the program set.
enum class EditKey { up, down, left, right, home, end, insert, del };

struct CursorState {
    int row = 1, column = 1;  // from 1
    bool visible = true;
    CursorLook shape = CursorLook::block;
    bool blink = true;
};

class TerminalEmulator {
public:
    TerminalEmulator(int rows, int columns);
    ~TerminalEmulator();
    TerminalEmulator(const TerminalEmulator&) = delete;
    TerminalEmulator& operator=(const TerminalEmulator&) = delete;

    // What the program writes.
    void write(std::string_view bytes);
    // Where the terminal's answers (a cursor position report, say) go.
    void on_answer(std::function<void(std::string_view)> answer);
    // The bytes this terminal sends for the key in its present modes.
    std::string key_bytes(EditKey key, bool ctrl = false);
    void resize(int rows, int columns);
    int rows() const { return rows_; }
    int columns() const { return columns_; }

    // Rows and columns from 1.
    std::string row_text(int row) const;  // UTF-8, without trailing blanks
    std::string screen_text() const;      // all rows, each ended by '\n'
    ScreenCell cell(int row, int column) const;
    CursorState cursor() const;
    int bells() const { return bells_; }
    // Lines that scrolled off the top.
    const std::vector<std::string>& scrolled_off() const { return scrolled_; }
    // The pen it would write with now (after a program: the shell's text).
    ScreenColour pen_foreground() const;
    ScreenColour pen_background() const;

private:
    struct Parts;
    std::unique_ptr<Parts> parts_;
    int rows_, columns_;
    CursorState cursor_;
    int bells_ = 0;
    std::vector<std::string> scrolled_;
    std::function<void(std::string_view)> answer_;
};

}  // namespace archours::testing
