// A web page's key events as PC key pairs: the scan code from the physical
// key (KeyboardEvent.code, named as on a US keyboard), the character from the
// key's text (KeyboardEvent.key), Ctrl, Alt and Shift as the PC's keyboard
// service combines them. Plain code, so that it is tested off the browser.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "runtime/pc_keyboard.h"

namespace archours {

// Bits of BrowserKey::modifiers, as the page sends them.
enum : unsigned {
    browser_shift = 1,
    browser_ctrl = 2,
    browser_alt = 4,
    browser_alt_graph = 8,  // the right Alt of many layouts: its characters are plain ones
    browser_meta = 16,
};

struct BrowserKey {
    std::string_view code;   // KeyboardEvent.code: "KeyA", "ArrowLeft", "Numpad4", "Pause"
    char32_t character = 0;  // KeyboardEvent.key when that is one character, else 0
    std::string_view key;    // KeyboardEvent.key when it names a key: "ArrowLeft", "Enter"
    unsigned modifiers = 0;
};

// The pair the PC would give, or nothing for keys it has no pair for
// (modifiers alone, browser shortcuts with Meta, characters outside code
// page 437); those are left to the browser.
std::optional<KeyPair> pc_key_for(const BrowserKey& key);

}  // namespace archours
