// Drives the Windows console platform and reports what the console itself
// says, for what a terminal under the console cannot show (the cursor's
// size) or shows only in part (the key pairs).
//
//   windows_probe cursor   the cursor's size and visibility for each shape,
//                          and the input mode and cursor before, during
//                          and after the run
//   windows_probe keys     the key pairs read until Enter, one a line
//
// The report is printed after the console is handed back, one item a line.
#include <cstdio>
#include <string>
#include <vector>

#include "runtime/windows/console_platform.h"

using namespace archours;

namespace {

std::string cursor_now(HANDLE out) {
    CONSOLE_CURSOR_INFO info{};
    if (!GetConsoleCursorInfo(out, &info)) return "unknown";
    return std::to_string(info.dwSize) + (info.bVisible ? " shown" : " hidden");
}

std::string input_mode_now() {
    DWORD mode = 0;
    if (!GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode)) return "unknown";
    char text[12];
    std::snprintf(text, sizeof text, "%04lX", static_cast<unsigned long>(mode));
    return text;
}

std::vector<std::string> probe_cursor(WindowsConsolePlatform& p) {
    std::vector<std::string> report;
    const HANDLE out = p.console_output();
    report.push_back("start: cursor " + cursor_now(out) + ", input mode " + input_mode_now());
    p.take_over();
    report.push_back("taken over: input mode " + input_mode_now());
    CellDisplay& d = p.display();
    d.set_cursor(3, 7);
    const struct {
        const char* name;
        CursorShape shape;
    } shapes[] = {{"underline", CursorShape::underline},
                  {"half_block", CursorShape::half_block},
                  {"default", CursorShape::terminal_default}};
    for (const auto& s : shapes) {
        d.show_cursor(s.shape);
        p.present();
        report.push_back(std::string(s.name) + ": cursor " + cursor_now(out));
    }
    d.hide_cursor();
    p.present();
    report.push_back("hidden: cursor " + cursor_now(out));
    d.show_cursor(CursorShape::half_block);
    p.present();
    p.hand_back(3, 7);
    report.push_back("handed back: cursor " + cursor_now(out) + ", input mode " + input_mode_now());
    return report;
}

std::vector<std::string> probe_keys(WindowsConsolePlatform& p) {
    p.take_over();
    // Shown at a place of its own: the sign that keys are read as events now.
    p.display().set_cursor(2, 5);
    p.display().show_cursor(CursorShape::underline);
    p.present();
    std::vector<std::string> pairs;
    for (;;) {
        const KeyPair k = p.read_key();
        char text[16];
        std::snprintf(text, sizeof text, "key %02X:%02X", k.character, k.scan);
        pairs.push_back(text);
        if (k.character == 13 || k == pc::ctrl_break) break;
    }
    p.hand_back(1, 1);
    return pairs;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    WindowsConsolePlatform p;
    std::vector<std::string> report;
    if (mode == "cursor") {
        report = probe_cursor(p);
    } else if (mode == "keys") {
        report = probe_keys(p);
    } else {
        std::fputs("usage: windows_probe cursor | keys\n", stderr);
        return 2;
    }
    for (const std::string& line : report) std::printf("%s\n", line.c_str());
    std::fflush(stdout);
    return 0;
}
