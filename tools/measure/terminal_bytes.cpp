// Counts the bytes the program writes to a terminal: for a whole normal
// run, up to the first prompt, for each typed character and each Enter.
// The program runs on a pseudo-terminal, typed at like a user does: one key,
// then a wait until the program waits for the next.
//
//   terminal_bytes [PROGRAM]    (default: archours beside this tool)
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "pty_session.h"

using archours::testing::CursorLook;
using archours::testing::PtyOptions;
using archours::testing::PtySession;

namespace {

struct Figures {
    std::size_t start = 0, total = 0;
    std::vector<std::size_t> characters, enters;
    bool ok = false;
};

// Until the cursor is shown again and nothing more comes for a while.
bool settle(PtySession& s) {
    std::size_t before;
    do {
        before = s.output().size();
        if (!s.wait_for([&] { return s.exited() || s.screen().cursor().visible; }, 5000)) return false;
        s.pump(60);
    } while (s.output().size() != before);
    return true;
}

Figures measure(const std::string& program, const PtyOptions& options) {
    Figures f;
    PtySession s({program}, options);
    if (!s.wait_for([&] { return s.screen().cursor().shape == CursorLook::underline; }, 5000) || !settle(s)) return f;
    f.start = s.output().size();
    for (const char* line : {"123", "45", "30", ""}) {
        for (const char* c = line; *c; ++c) {
            const std::size_t before = s.output().size();
            s.send(std::string(1, *c));
            if (!settle(s)) return f;
            f.characters.push_back(s.output().size() - before);
        }
        const std::size_t before = s.output().size();
        s.send("\r");
        if (!settle(s)) return f;
        f.enters.push_back(s.output().size() - before);
    }
    if (!s.wait_exit(5000) || s.exit_code() != 0) return f;
    f.total = s.output().size();
    f.ok = true;
    return f;
}

void print_range(const char* what, const std::vector<std::size_t>& v) {
    std::size_t sum = 0;
    for (std::size_t n : v) sum += n;
    std::printf("  %-28s min %zu, mean %.1f, max %zu (%zu of them)\n", what, *std::min_element(v.begin(), v.end()),
                static_cast<double>(sum) / static_cast<double>(v.size()), *std::max_element(v.begin(), v.end()),
                v.size());
}

}  // namespace

int main(int argc, char** argv) {
    std::string program;
    if (argc > 1) {
        program = argv[1];
    } else {
        program = argv[0];
        program = program.substr(0, program.rfind('/') + 1) + "archours";
    }
    const struct {
        const char* name;
        int rows, columns;
        const char* colorterm;
    } setups[] = {
        {"80x25, 16 colours", 25, 80, ""},
        {"80x25, 24-bit colour", 25, 80, "truecolor"},
        {"80x24 (one row short)", 24, 80, ""},
    };
    int status = 0;
    for (const auto& setup : setups) {
        PtyOptions o;
        o.rows = setup.rows;
        o.columns = setup.columns;
        o.env = {std::string("COLORTERM=") + setup.colorterm};
        const Figures f = measure(program, o);
        std::printf("%s: typing 123, 45, 30 and Enter after each, then Enter\n", setup.name);
        if (!f.ok) {
            std::printf("  the run did not complete\n");
            status = 1;
            continue;
        }
        std::printf("  %-28s %zu bytes\n", "whole run", f.total);
        std::printf("  %-28s %zu bytes\n", "up to the first prompt", f.start);
        print_range("per typed character", f.characters);
        print_range("per Enter (to the next wait)", f.enters);
    }
    return status;
}
