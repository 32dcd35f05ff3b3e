// The console's control handler: while it stands, Ctrl-C and Ctrl-Break
// are counted for the platform, and closing the window, logging off or
// shutting down put the console's modes and cursor back as found. One guard
// per process; the system runs its handler on a thread of its own.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace archours::console_guard {

// Guards the console of `input` (may be null) and `output`: their modes as
// now, and `cursor`, are what the way out puts back.
void arm(HANDLE input, HANDLE output, const CONSOLE_CURSOR_INFO& cursor);
// Puts the console back and removes the handler.
void stand_down();

// Control events since the process began.
long control_c_events();
long control_break_events();
// Set at each control event; null until the guard is first armed.
HANDLE wake();

}  // namespace archours::console_guard
