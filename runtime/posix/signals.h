// The signal guard of the terminal: while it stands, every way out of the
// process (a signal that ends it, a fault, a stop) first puts the terminal
// back as it was found, and the signals that are not ways out (Ctrl-Break
// from outside, a new size, a continue) are noted for the platform, which
// learns of them through a descriptor that becomes readable.
//
// One guard per process; its state is plain memory that the handlers may
// touch at any moment.
#pragma once

#include <termios.h>

#include <csignal>
#include <string_view>

namespace archours {

// The terminal's settings for reading every key as it comes.
termios raw_mode(const termios& cooked);

// Holds off the guarded signals, all but the faults, while the guard's
// memory changes or the terminal is briefly in another mode.
class SignalsBlocked {
public:
    SignalsBlocked();
    ~SignalsBlocked();
    SignalsBlocked(const SignalsBlocked&) = delete;
    SignalsBlocked& operator=(const SignalsBlocked&) = delete;

private:
    sigset_t before_;
};

namespace terminal_signals {

// Guards the terminal on `fd`, whose settings as found are `cooked`, with
// the leaving bytes last set.
void guard(int fd, const termios& cooked);
// Puts back the handling there was before guard().
void stand_down();
bool guards(int fd);

// The terminal is now in raw mode: a continue after a stop makes it so again.
void raw_mode_taken();
// What a handler writes to the terminal before its settings are put back.
void set_leaving_bytes(std::string_view bytes);

// Readable after any guarded signal that did not end the process; -1 when
// there is no guard.
int wake_descriptor();
// Empties it, so that it can show the next signal.
void drain_wake();

// Interrupts (SIGINT) since the process began.
long interrupts();
// Whether the terminal's size may have changed, or the process has been
// continued after a stop, since last asked.
bool take_resized();
bool take_resumed();

}  // namespace terminal_signals

}  // namespace archours
