// A program run on a pseudo-terminal of its own, its output read back
// through a terminal emulator (libvterm), so that tests can see the screen a
// user would see: characters, colours, the cursor, and the terminal settings
// before and after.
//
// Needs no terminal and no standard input of the caller's. Every wait has a
// time limit; the program is killed when the session ends.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "pty_emulator.h"

namespace archours::testing {

struct PtyOptions {
    int rows = 25;
    int columns = 80;
    // Added to the program's environment, after TERM=xterm-256color (a TERM
    // given here wins). Sanitizer options of the caller are passed on.
    std::vector<std::string> env;
    // When set, standard input comes from this file, or standard output goes
    // to it, instead of the terminal.
    std::string stdin_path;
    std::string stdout_path;
    // Standard input from a pipe that the test writes (feed_stdin) and
    // closes (close_stdin); until then it waits, as `sleep 60 |` would.
    bool stdin_pipe = false;
    // Signals the program starts with ignored (as under nohup).
    std::vector<int> ignored_signals;
    // What the terminal showed before the program (as a shell left it).
    std::string terminal_setup;
    // The program as the terminal's own command (xterm -e, tmux new): in
    // the session leader's process group, which is then orphaned, so that
    // the kernel drops the stops sent to it. Otherwise it runs in a group
    // of its own, as a shell with job control runs it.
    bool orphaned = false;
    // The terminal's answer to a request for its cursor colour (OSC 12 ?),
    // as "rgb:..." ; empty: it knows no such request (as libvterm).
    std::string cursor_colour;
    // Whether a request for the cursor shape (DECRQSS) is answered, as the
    // emulator does, or goes unanswered, as some terminals leave it.
    bool answers_cursor_shape = true;
};

class PtySession {
public:
    explicit PtySession(const std::vector<std::string>& argv, const PtyOptions& options = {});
    ~PtySession();
    PtySession(const PtySession&) = delete;
    PtySession& operator=(const PtySession&) = delete;

    // Typing: the bytes a terminal would send for keys.
    void send(std::string_view bytes);
    // The key as the terminal sends it in the modes the program set.
    void press(EditKey key, bool ctrl = false);
    std::string key_bytes(EditKey key, bool ctrl = false);
    // Output from someone else on the terminal (a shell while the program
    // is stopped, say).
    void shell_writes(std::string_view bytes);
    // The pipe of PtyOptions::stdin_pipe.
    void feed_stdin(std::string_view bytes);
    void close_stdin();
    // Reads what the program writes for that long.
    void pump(int milliseconds);
    // Reads until the condition holds or the time is up; says which.
    bool wait_for(const std::function<bool()>& condition, int timeout_milliseconds);
    bool wait_for_text(std::string_view utf8, int timeout_milliseconds);
    // Until the cursor is shown at `row`, `column`.
    bool wait_for_cursor_at(int row, int column, int timeout_milliseconds);
    bool wait_exit(int timeout_milliseconds);
    bool wait_stopped(int timeout_milliseconds);

    void resize(int rows, int columns);
    void signal(int sig);

    // What the terminal shows.
    const TerminalEmulator& screen() const;

    // The program.
    pid_t pid() const;
    bool exited() const;  // ended, by exit or by a signal
    bool stopped() const;
    int exit_code() const;   // -1 unless it exited
    int end_signal() const;  // 0 unless a signal ended it

    // The terminal: its settings now (tcgetattr on the slave side), as made
    // when the session began, and every byte the program wrote.
    termios settings() const;
    const termios& initial_settings() const;
    const std::string& output() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The settings in the form `stty -g` gives, for messages.
std::string describe(const termios& t);
// Flags, control characters and speeds all equal.
bool same_settings(const termios& a, const termios& b);

}  // namespace archours::testing
