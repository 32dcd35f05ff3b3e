// Drives the Windows console platform and reports what the console itself
// says, for what a terminal under the console cannot show (the cursor's
// size) or shows only in part (the key pairs).
//
//   windows_probe cursor   the cursor's size and visibility for each shape,
//                          and the input mode and cursor before, during
//                          and after the run
//   windows_probe keys     the key pairs read until Enter, one a line
//   windows_probe host FILE
//                          runs archours.exe (from the probe's folder) on
//                          this console, and sets the console's size to
//                          each new COLUMNSxROWS that FILE holds, as a user
//                          resizing the window does (with " window" after
//                          it, the window's alone, the buffer left as it
//                          is), then copies the request to FILE.done: Wine's
//                          console does not follow its terminal's size
//                          (and, with standard input a pipe, takes its keys
//                          from the pipe, so a file it is). Ends with the
//                          program's exit code.
//
// The cursor and keys reports are printed after the console is handed back,
// one item a line.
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

// The console's size as a window resize leaves it: buffer and window alike.
// Wine sends the size event at each buffer size set, not at the window's, so
// the buffer is set once more at the end: that event comes with the window
// already at its new size, as it does when a user resizes the window.
void set_console_size(HANDLE out, SHORT columns, SHORT rows) {
    const SMALL_RECT window{0, 0, static_cast<SHORT>(columns - 1), static_cast<SHORT>(rows - 1)};
    // The window may never be larger than the buffer: growing, this first
    // window size fails, and the one after the buffer's takes.
    SetConsoleWindowInfo(out, TRUE, &window);
    SetConsoleScreenBufferSize(out, COORD{columns, rows});
    SetConsoleWindowInfo(out, TRUE, &window);
    SetConsoleScreenBufferSize(out, COORD{columns, rows});
}

// The window alone, within the buffer as it is: no size event comes.
void set_window_size(HANDLE out, SHORT columns, SHORT rows) {
    const SMALL_RECT window{0, 0, static_cast<SHORT>(columns - 1), static_cast<SHORT>(rows - 1)};
    SetConsoleWindowInfo(out, TRUE, &window);
}

std::wstring program_beside_the_probe() {
    wchar_t path[MAX_PATH];
    const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring s(path, n);
    return s.substr(0, s.find_last_of(L"\\/") + 1) + L"archours.exe";
}

void write_file(const std::string& path, const std::string& text) {
    const HANDLE f = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    WriteFile(f, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(f);
}

std::string file_text(const std::string& path) {
    const HANDLE f = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 nullptr, OPEN_EXISTING, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE) return "";
    char text[32];
    DWORD got = 0;
    if (!ReadFile(f, text, sizeof text, &got, nullptr)) got = 0;
    CloseHandle(f);
    return std::string(text, got);
}

struct Resizer {
    HANDLE console;
    std::string requests;
};

DWORD WINAPI resize_on_request(void* p) {
    const Resizer& r = *static_cast<const Resizer*>(p);
    std::string done;
    for (;; Sleep(50)) {
        const std::string request = file_text(r.requests);
        int columns = 0, rows = 0;
        if (request == done || std::sscanf(request.c_str(), "%dx%d", &columns, &rows) != 2) continue;
        const bool window_only = request.find(" window") != std::string::npos;
        (window_only ? set_window_size : set_console_size)(r.console, static_cast<SHORT>(columns),
                                                           static_cast<SHORT>(rows));
        done = request;
        write_file(r.requests + ".done", request);
    }
}

int host_program(const std::string& requests) {
    // The program shares the probe's console and its standard streams.
    STARTUPINFOW start{};
    start.cb = sizeof start;
    std::wstring command = L"\"" + program_beside_the_probe() + L"\"";
    PROCESS_INFORMATION child{};
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &start, &child))
        return 3;
    // Read by the thread until the process ends.
    static Resizer resizer;
    resizer = Resizer{GetStdHandle(STD_OUTPUT_HANDLE), requests};
    CreateThread(nullptr, 0, resize_on_request, &resizer, 0, nullptr);
    WaitForSingleObject(child.hProcess, INFINITE);
    DWORD code = 3;
    GetExitCodeProcess(child.hProcess, &code);
    return static_cast<int>(code);
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "host" && argc > 2) return host_program(argv[2]);
    WindowsConsolePlatform p;
    std::vector<std::string> report;
    if (mode == "cursor") {
        report = probe_cursor(p);
    } else if (mode == "keys") {
        report = probe_keys(p);
    } else {
        std::fputs("usage: windows_probe cursor | keys | host FILE\n", stderr);
        return 2;
    }
    for (const std::string& line : report) std::printf("%s\n", line.c_str());
    std::fflush(stdout);
    return 0;
}
