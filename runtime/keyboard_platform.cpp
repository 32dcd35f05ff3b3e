#include "runtime/keyboard_platform.h"

#include <algorithm>

namespace archours {

// While only the notice is shown, keys wait; but a break ends the program
// there as anywhere, and from then on nothing is held (the exit wait's key).
bool KeyboardPlatform::holding() {
    if (breaking_ || !holding_keys()) return false;
    if (break_waiting()) breaking_ = true;
    return !breaking_;
}

bool KeyboardPlatform::key_waiting() {
    if (holding()) return false;
    wait_for_keyboard(0);
    take_arrived_keys();
    return !keys_.empty() || key_arriving() || keyboard_gone();
}

KeyPair KeyboardPlatform::read_key() {
    present();
    for (;;) {
        const int wait = take_arrived_keys();
        if (holding()) {
            wait_while_holding();
        } else if (!keys_.empty()) {
            const KeyPair key = keys_.front();
            keys_.pop_front();
            return key;
        } else if (keyboard_gone()) {
            return pc::ctrl_break;
        } else {
            wait_for_keyboard(wait);
        }
        if (needs_present_) present();
    }
}

void KeyboardPlatform::discard_typeahead() {
    flush_keyboard();
    keys_.clear();
}

bool KeyboardPlatform::break_waiting() {
    take_arrived_keys();
    return std::any_of(keys_.begin(), keys_.end(), [](KeyPair k) { return k.character == 3 || k == pc::ctrl_break; });
}

void KeyboardPlatform::draw_into_cells(std::string_view text) {
    for (const char c : text) {
        const auto code = static_cast<std::uint8_t>(c);
        if (code != 7) display_.teletype(code);
    }
    present();
}

}  // namespace archours
