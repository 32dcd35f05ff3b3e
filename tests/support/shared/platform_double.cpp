/*
 * Plays a script back to the program under test and records what it does. Queued keys leave
 * through read_key, which also notes the cursor's state at each wait, and standard input comes
 * from stdin_bytes through a position that only moves forward. Hooks let a test act during a pause
 * or a discard.
 */
#include "platform_double.h"

#include "display_text.h"

namespace archours {

void TestPlatform::type(std::string_view text) {
    for (const char c : text) keys.push_back(KeyPair{static_cast<std::uint8_t>(c), 0});
}

std::string TestPlatform::row(int r) const {
    std::string text = row_text(display_, r);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

KeyPair TestPlatform::read_key() {
    // Throwing before anything is recorded keeps the three lists in step: entry i of each belongs
    // to the same key.
    if (keys.empty()) throw ScriptExhausted{};
    shapes_awaiting.push_back(display_.cursor_visible() ? display_.cursor_shape() : CursorShape::terminal_default);
    shown_awaiting.push_back(display_.cursor_visible());
    cursor_awaiting.push_back({display_.cursor_row(), display_.cursor_column()});
    const KeyPair key = keys.front();
    keys.pop_front();
    return key;
}

void TestPlatform::discard_typeahead() {
    ++discards;
    keys.clear();
    // Run after the clear, so keys the hook queues survive the discard.
    if (on_discard) on_discard();
}

int TestPlatform::read_stdin_byte() {
    if (stdin_next_ < stdin_bytes.size()) return static_cast<unsigned char>(stdin_bytes[stdin_next_++]);
    if (stdin_fails) return stdin_failed;
    return stdin_breaks ? stdin_break : stdin_end;
}

bool TestPlatform::write_stdout(std::string_view bytes) {
    if (stdout_fails) return false;
    stdout_bytes.append(bytes);
    return true;
}

void TestPlatform::pause_briefly() {
    ++pauses;
    if (on_pause) on_pause();
}

void TestPlatform::hand_back(int row, int column) {
    handed_back = true;
    hand_back_row = row;
    hand_back_column = column;
}

}  // namespace archours
