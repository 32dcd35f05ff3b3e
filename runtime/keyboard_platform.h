// What the platforms with a keyboard of their own (the POSIX terminal, the
// Windows console) share: the type-ahead, the wait for a key with its break
// check, and a report on standard error drawn into the cells when that
// stream is the display.
#pragma once

#include <deque>
#include <string_view>

#include "runtime/platform.h"

namespace archours {

class KeyboardPlatform : public Platform {
public:
    bool key_waiting() override;
    KeyPair read_key() override;
    void discard_typeahead() override;

protected:
    using Platform::Platform;

    // Takes into keys_ what the keyboard has sent, and the breaks from
    // outside, without waiting. How long the rest of a key being sent is
    // still to be waited for, in milliseconds, or -1.
    virtual int take_arrived_keys() = 0;
    // Waits up to `milliseconds` (-1: no limit) for the keyboard, or
    // anything else that may bring a key or call for a present.
    virtual void wait_for_keyboard(int milliseconds) = 0;
    // A key is on its way (a sequence not yet whole).
    virtual bool key_arriving() const { return false; }
    // The keyboard has gone: read_key gives breaks, so that the program ends
    // rather than waits for ever.
    virtual bool keyboard_gone() const = 0;
    // While only the too-narrow notice is shown, typed keys wait (but a
    // break); the platform waits for keys and a new size meanwhile.
    virtual bool holding_keys() const { return false; }
    virtual void wait_while_holding() {}
    // Forgets what the keyboard has sent and not yet given.
    virtual void flush_keyboard() = 0;

    // Ctrl-C or Ctrl-Break waits among the keys.
    bool break_waiting();
    // The frame's text on the display goes into the cells: written past
    // them, a later drawing would wipe it.
    void draw_into_cells(std::string_view text);

    std::deque<KeyPair> keys_;
    bool needs_present_ = false;

private:
    bool holding();
    bool breaking_ = false;  // a break was met while keys were held
};

}  // namespace archours
