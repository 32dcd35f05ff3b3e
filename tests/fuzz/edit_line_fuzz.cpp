// edit_line on random keys (or bytes of a redirected standard input): it
// never crashes or hangs, the line never passes 255 characters, and at
// Enter the screen shows exactly the line from the cell where it began,
// with blanks after it.
//
// Input: a settings byte (bit 0: 40 columns; bit 1: standard input
// redirected; bit 2: standard output redirected; bit 3: keys typed one by
// one; bit 4: a redirected standard input ends without a line end), the
// starting row and column, then the keys: a byte 0, 0xE0 or 0xF0 takes the
// next byte as its scan code, any other byte is a character. An Enter is
// added at the end of the keys.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "console/line_editor.h"
#include "console/screen.h"
#include "conversion/dialogue.h"
#include "runtime/frame.h"

#include "platform_double.h"

using namespace archours;

namespace {

void require(bool condition) {
    if (!condition) std::abort();
}

class FuzzPlatform : public TestPlatform {
public:
    FuzzPlatform(int columns, bool one_by_one) : TestPlatform(columns, 25), one_by_one_(one_by_one) {}
    bool key_waiting() override { return !one_by_one_ && TestPlatform::key_waiting(); }

private:
    bool one_by_one_;
};

void script_keys(FuzzPlatform& p, const std::uint8_t* data, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) {
        const std::uint8_t c = data[i];
        const bool extended = c == 0 || c == 0xE0 || c == 0xF0;
        const std::uint8_t scan = extended && i + 1 < size ? data[++i] : 0;
        p.press(c, scan);
    }
    p.press(13, 0x1C);
}

// The cells from the line's first one on: the line, then blanks to the
// bottom of the viewport.
void check_screen(const CellDisplay& d, int row, int column, const std::string& line) {
    const int width = screen.width;
    for (std::size_t i = 0; row <= screen.view_bottom; ++i) {
        const std::uint8_t expected = i < line.size() ? static_cast<std::uint8_t>(line[i]) : ' ';
        require(d.cell(row, column).code == expected);
        if (++column > width) {
            column = 1;
            ++row;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    const std::uint8_t settings = data[0];
    const int columns = settings & 1 ? 40 : 80;
    auto p = std::make_unique<FuzzPlatform>(columns, (settings & 8) != 0);
    p->stdin_console = (settings & 2) == 0;
    p->stdout_console = (settings & 4) == 0;
    if (p->stdin_console) {
        script_keys(*p, data + 3, size - 3);
    } else {
        p->stdin_bytes.assign(reinterpret_cast<const char*>(data + 3), size - 3);
        if ((settings & 16) == 0) p->stdin_bytes += '\r';
    }
    FuzzPlatform& platform = *p;
    p->on_discard = [&platform] { platform.press('x', 0); };  // for the exit wait after a break
    set_platform(p.get());
    start_program(conversion_program, screen_hooks());
    edit = EditState{};
    clear_screen();
    const int row = 1 + data[1] % screen.view_bottom;
    const int column = 1 + data[2] % columns;
    screen.row = static_cast<std::uint8_t>(row);
    screen.column = static_cast<std::uint8_t>(column);
    p->display().take_scrolls();

    std::string line;
    try {
        line = edit_line();
    } catch (const ProgramExit& e) {
        require(e.code == exit_break || (!p->stdin_console && e.code == exit_error_report));
        return 0;
    }
    require(line.size() <= max_line_length && line.size() == edit.length);
    require(!screen.echo_mode && !screen.screen_echo);
    const bool on_screen = p->stdin_console || p->stdout_console;
    const int scrolled = static_cast<int>(p->display().take_scrolls().size());
    check_screen(p->display(), row - scrolled, column, on_screen ? line : std::string());
    return 0;
}
