// Turns the bytes a terminal sends for its keys into the key pairs an
// enhanced PC keyboard gives: {character, scan code}.
//
// Pure: bytes go in through feed(); a lone Esc (or any other sequence left
// unfinished) is settled once no byte has come for escape_wait_ms, which the
// caller measures and tells settle_when_quiet(). A sequence that is malformed
// or unknown is dropped whole; no part of it ever comes out as typed keys.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/pc_keyboard.h"
#include "runtime/terminal/terminal_profile.h"

namespace archours {

// Which form the terminal gives the plain arrows. Some terminals (PuTTY)
// send an arrow's other form, CSI or SS3, for Ctrl with it; the two can be
// told apart only once the mode has been chosen.
enum class CursorKeys {
    unknown,      // either form is a plain arrow
    application,  // SS3 A..D are the arrows; parameterless CSI A..D Ctrl with them
};

struct CursorReport {
    int row, column;
};

class KeyDecoder {
public:
    // Longest sequence kept; beyond it the rest is skipped to its final byte.
    static constexpr std::size_t max_sequence = 32;

    // Terminals disagree on a few sequences; the profile says whose reading
    // wins. It must outlive the decoder.
    explicit KeyDecoder(const TerminalProfile& profile = default_terminal_profile(),
                        CursorKeys cursor_keys = CursorKeys::unknown)
        : profile_(&profile), cursor_keys_(cursor_keys) {}

    // How long the rest of a sequence is awaited after its first bytes.
    static constexpr int escape_wait_ms = 50;

    // The terminal has been told to send the cursor keys in this mode.
    void set_cursor_keys(CursorKeys cursor_keys) { cursor_keys_ = cursor_keys; }

    void feed(std::string_view bytes);
    void feed(std::uint8_t byte);
    // No more bytes came in time: settles what is left of a sequence.
    void timeout();
    // No byte has come for `quiet_ms`: settles what is left of a sequence
    // once that is escape_wait_ms. How long is still to be waited, or -1
    // when nothing waits to be settled.
    int settle_when_quiet(int quiet_ms);

    bool has_key() const { return !keys_.empty(); }
    KeyPair take_key();
    // Bytes of a sequence not yet settled.
    bool pending() const { return !sequence_.empty() || skipping_ != Skipping::no; }
    std::size_t pending_bytes() const { return sequence_.size(); }
    // Forgets the keys and the unfinished sequence.
    void clear();

    // The next CSI row;column R is taken as the answer to a cursor position
    // request instead of as a key (it is Shift-F3 and the like otherwise).
    void expect_cursor_report() { expect_report_ = true; }
    std::optional<CursorReport> take_cursor_report();
    // Likewise the next OSC 12 answer, the cursor colour's: its colour text.
    void expect_cursor_colour(bool expected = true) { expect_colour_ = expected; }
    std::optional<std::string> take_cursor_colour();
    // Likewise the next DECRQSS answer for the cursor shape: its DECSCUSR
    // number.
    void expect_cursor_shape(bool expected = true) { expect_shape_ = expected; }
    std::optional<int> take_cursor_shape();

private:
    enum class Parse { incomplete, done };
    struct Result {
        Parse parse;
        std::size_t consumed;  // bytes of sequence_ used up (done only)
    };

    std::uint8_t byte_at(std::size_t i) const { return static_cast<std::uint8_t>(sequence_[i]); }
    bool skip_long_sequence(std::uint8_t byte);
    Result parse();
    Result parse_escape();
    Result parse_csi(std::size_t start, bool alt_prefix);
    Result parse_linux_function_key(std::size_t start, bool alt_prefix);
    Result skip_mouse_report(std::size_t start);
    Result parse_generic_csi(std::size_t start, bool alt_prefix);
    Result parse_ss3(std::size_t start, bool alt_prefix);
    Result parse_control_string();
    void control_string(std::uint8_t introducer, std::string_view text);
    void osc_string(std::string_view text);
    void dcs_string(std::string_view text);
    Result parse_utf8();
    void queue_key(KeyPair key) { keys_.push_back(key); }
    void csi_sequence(std::string_view param_text, std::uint8_t final_byte, bool alt_prefix);
    bool capture_cursor_report(const std::vector<int>& params);
    void csi_key(const std::vector<int>& params, std::uint8_t final_byte, unsigned prefix);
    void numbered_key(const std::vector<int>& params, std::uint8_t final_byte, unsigned prefix);
    void ss3_key(std::string_view param_text, std::uint8_t final_byte, bool alt_prefix);
    std::optional<KeyPair> keypad_key(std::uint8_t final_byte) const;

    const TerminalProfile* profile_;
    CursorKeys cursor_keys_;
    std::string sequence_;
    // Inside a too-long sequence: a CSI up to its final byte, a string (OSC,
    // DCS) to its end.
    enum class Skipping { no, csi, string, string_escape } skipping_ = Skipping::no;
    std::deque<KeyPair> keys_;
    bool expect_report_ = false;
    std::optional<CursorReport> report_;
    bool expect_colour_ = false;
    std::optional<std::string> colour_;
    bool expect_shape_ = false;
    std::optional<int> shape_;
};

}  // namespace archours
