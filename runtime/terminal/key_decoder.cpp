#include "runtime/terminal/key_decoder.h"

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

#include "runtime/cp437.h"
#include "runtime/pc_keyboard.h"

namespace archours {

namespace {

namespace scan = pc::scan;
using pc::ascii_scan;
using pc::control_scan;
using pc::extended;

constexpr std::uint8_t esc = 0x1B;  // the byte, not the key
constexpr std::uint8_t bell_byte = 0x07;

bool is_letter(std::uint8_t b) { return (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z'); }

// Esc ] (OSC) and Esc P (DCS) begin strings that end with ST (or BEL).
bool is_string_introducer(std::uint8_t b) { return b == ']' || b == 'P'; }

// The byte classes of an escape sequence: parameters, then intermediates,
// then one final byte.
bool is_parameter_byte(std::uint8_t b) { return b >= 0x30 && b <= 0x3F; }
bool is_intermediate_byte(std::uint8_t b) { return b >= 0x20 && b <= 0x2F; }
bool is_final_byte(std::uint8_t b) { return b >= 0x40 && b <= 0x7E; }
bool is_sequence_byte(std::uint8_t b) { return is_parameter_byte(b) || is_intermediate_byte(b) || is_final_byte(b); }

// rxvt ends its Shift forms of CSI n ~ with '$', an intermediate byte.
constexpr std::uint8_t rxvt_shift_final = '$';
bool is_csi_final(std::uint8_t b) { return is_final_byte(b) || b == rxvt_shift_final; }
bool is_csi_intermediate(std::uint8_t b) { return is_intermediate_byte(b) && !is_csi_final(b); }

// Where the run of bytes of one class that starts at `i` ends.
std::size_t end_of_run(std::string_view bytes, std::size_t i, bool (*in_class)(std::uint8_t)) {
    while (i < bytes.size() && in_class(static_cast<std::uint8_t>(bytes[i]))) ++i;
    return i;
}

// The keys the sequences name; `function` is any function key, its number
// kept beside it.
enum class Key : std::uint8_t { up, down, right, left, home, end, page_up, page_down, insert, del, function };

constexpr unsigned shift = 1, alt = 2, ctrl = 4, meta = 8;  // as xterm counts them

struct GreyCodes {
    Key key;
    std::uint8_t plain, ctrl, alt;
};
// Indexed by Key up to del.
constexpr std::array<GreyCodes, 10> grey_codes = {{
    {Key::up, scan::up, scan::ctrl_up, scan::alt_up},
    {Key::down, scan::down, scan::ctrl_down, scan::alt_down},
    {Key::right, scan::right, scan::ctrl_right, scan::alt_right},
    {Key::left, scan::left, scan::ctrl_left, scan::alt_left},
    {Key::home, scan::home, scan::ctrl_home, scan::alt_home},
    {Key::end, scan::end, scan::ctrl_end, scan::alt_end},
    {Key::page_up, scan::page_up, scan::ctrl_page_up, scan::alt_page_up},
    {Key::page_down, scan::page_down, scan::ctrl_page_down, scan::alt_page_down},
    {Key::insert, scan::insert, scan::ctrl_insert, scan::alt_insert},
    {Key::del, scan::del, scan::ctrl_del, scan::alt_del},
}};

constexpr bool in_key_order(const std::array<GreyCodes, 10>& codes) {
    for (std::size_t i = 0; i < codes.size(); ++i) {
        if (codes[i].key != static_cast<Key>(i)) return false;
    }
    return codes.size() == static_cast<std::size_t>(Key::function);
}
static_assert(in_key_order(grey_codes), "grey_codes has one row per Key before function, in order");

// Function key n (1..12) with the modifiers. The PC gives Alt precedence
// over Ctrl, and Ctrl over Shift.
KeyPair function_key(int n, unsigned mods) {
    const bool low = n <= 10;
    std::uint8_t base;
    if (mods & (alt | meta)) {
        base = low ? scan::alt_f1 : scan::alt_f11;
    } else if (mods & ctrl) {
        base = low ? scan::ctrl_f1 : scan::ctrl_f11;
    } else if (mods & shift) {
        base = low ? scan::shift_f1 : scan::shift_f11;
    } else {
        base = low ? scan::f1 : scan::f11;
    }
    return extended(static_cast<std::uint8_t>(base + (low ? n - 1 : n - 11)));
}

// One of the grey keys (any Key but function) with the modifiers.
KeyPair grey_key(Key key, unsigned mods) {
    const GreyCodes& g = grey_codes[static_cast<std::size_t>(key)];
    if (mods & (alt | meta)) return extended(g.alt);
    if (mods & ctrl) return pc::grey(g.ctrl);
    return pc::grey(g.plain);
}

KeyPair pc_key(Key key, int function_number, unsigned mods) {
    return key == Key::function ? function_key(function_number, mods) : grey_key(key, mods);
}

// The numbers of a parameter string of digits and semicolons; empty ones
// are -1. Anything else (private markers, sub-parameters) makes it unknown.
std::optional<std::vector<int>> parse_params(std::string_view text) {
    std::vector<int> numbers;
    int value = -1;
    for (char c : text) {
        if (c == ';') {
            numbers.push_back(value);
            value = -1;
        } else if (c >= '0' && c <= '9') {
            if (value > 9999) return std::nullopt;
            value = (value < 0 ? 0 : value * 10) + (c - '0');
        } else {
            return std::nullopt;
        }
    }
    if (!text.empty()) numbers.push_back(value);
    if (numbers.size() > 4) return std::nullopt;
    return numbers;
}

// xterm's modifier parameter: 1 + shift(1) + alt(2) + ctrl(4) + meta(8).
std::optional<unsigned> modifier_bits(int parameter) {
    if (parameter < 0) parameter = 1;
    if (parameter < 1 || parameter > 16) return std::nullopt;
    return static_cast<unsigned>(parameter - 1);
}

// Cursor and function-key finals take "1;m" or, from older terminals, "m".
std::optional<unsigned> final_modifiers(const std::vector<int>& params) {
    if (params.empty()) return 0u;
    if (params.size() == 1) return modifier_bits(params[0]);
    if (params.size() > 2 || (params[0] != 1 && params[0] != -1)) return std::nullopt;
    return modifier_bits(params[1]);
}

// The digit row has Alt codes of its own, Alt-1 to Alt-=; the other keys
// keep theirs.
std::uint8_t alt_scan(std::uint8_t plain) {
    constexpr std::uint8_t last_digit_row = scan::digit_row + (scan::alt_equals - scan::alt_1);
    return plain <= last_digit_row ? static_cast<std::uint8_t>(plain - scan::digit_row + scan::alt_1) : plain;
}

// The key a byte gives when it comes alone, neither in a sequence nor
// after Esc.
std::optional<KeyPair> lone_byte_key(std::uint8_t b) {
    switch (b) {
    case 0: return extended(scan::key_2);  // Ctrl-2 (Ctrl-@, Ctrl-Space)
    case 8:
    case 127: return KeyPair{8, scan::backspace};  // Backspace, whichever the terminal sends
    case 9: return KeyPair{9, scan::tab};
    case 13: return KeyPair{13, scan::enter};
    case 28: return KeyPair{28, scan::backslash};
    case 29: return KeyPair{29, scan::right_bracket};
    case 30: return KeyPair{30, scan::key_6};  // Ctrl-^
    case 31: return KeyPair{31, scan::minus};  // Ctrl-_
    default: break;
    }
    if (b >= 1 && b <= 26) return KeyPair{b, control_scan(b)};
    if (b >= 0x20 && b < 0x7F) return KeyPair{b, ascii_scan(b)};
    return std::nullopt;
}

// Esc then a byte: the terminal's way of sending Alt with that key.
std::optional<KeyPair> alt_byte_key(std::uint8_t b) {
    if (is_letter(b)) return extended(ascii_scan(b));
    switch (b) {
    case 8:
    case 127: return extended(scan::backspace);
    case 9: return extended(scan::alt_tab);
    case 13: return extended(scan::enter);
    case 28: return extended(scan::backslash);
    case 29: return extended(scan::right_bracket);
    case 30: return extended(scan::alt_6);
    case 31: return extended(scan::alt_minus);
    case ' ': return KeyPair{' ', scan::space};  // the PC gives a plain blank
    default: break;
    }
    if (b >= 1 && b <= 26) return extended(control_scan(b));  // Ctrl-Alt-letter: Alt wins
    if (b > 0x20 && b < 0x7F) return extended(alt_scan(ascii_scan(b)));
    return std::nullopt;  // Alt with Ctrl-2: no key
}

// The arrows in the order of their finals: A..D, and rxvt's a..d.
constexpr std::array<Key, 4> arrows = {Key::up, Key::down, Key::right, Key::left};

bool is_arrow_final(std::uint8_t f) { return f >= 'A' && f <= 'D'; }
bool is_rxvt_arrow_final(std::uint8_t f) { return f >= 'a' && f <= 'd'; }

std::optional<Key> cursor_final_key(std::uint8_t f) {
    if (is_arrow_final(f)) return arrows[f - 'A'];
    if (f == 'H') return Key::home;
    if (f == 'F') return Key::end;
    return std::nullopt;
}

// The finals CSI and SS3 share: the cursor keys, F1 to F4 as P to S, and
// rxvt's arrows a..d, which carry `rxvt_arrow_mods` besides (Shift after
// CSI, Ctrl after SS3).
std::optional<KeyPair> shared_final_key(std::uint8_t f, unsigned mods, unsigned rxvt_arrow_mods) {
    if (const std::optional<Key> key = cursor_final_key(f)) return grey_key(*key, mods);
    if (f >= 'P' && f <= 'S') return function_key(f - 'P' + 1, mods);
    if (is_rxvt_arrow_final(f)) return grey_key(arrows[f - 'a'], mods | rxvt_arrow_mods);
    return std::nullopt;
}

// The keys of CSI n ~ by their number n.
struct NumberedKey {
    int number;
    Key key;
    int function_number = 0;  // with Key::function
    bool shifted = false;     // F13 and up
};
constexpr NumberedKey numbered_keys[] = {
    {1, Key::home},
    {2, Key::insert},
    {3, Key::del},
    {4, Key::end},
    {5, Key::page_up},
    {6, Key::page_down},
    {7, Key::home},
    {8, Key::end},
    {11, Key::function, 1},
    {12, Key::function, 2},
    {13, Key::function, 3},
    {14, Key::function, 4},
    {15, Key::function, 5},
    {17, Key::function, 6},
    {18, Key::function, 7},
    {19, Key::function, 8},
    {20, Key::function, 9},
    {21, Key::function, 10},
    {23, Key::function, 11},
    {24, Key::function, 12},
    // F13 and up: shifted function keys, counted from F1 on the Linux
    // console and xterm, from F3 on rxvt (whose Shift-F1/F2 are F11/F12).
    {25, Key::function, 1, true},
    {26, Key::function, 2, true},
    {28, Key::function, 3, true},
    {29, Key::function, 4, true},
    {31, Key::function, 5, true},
    {32, Key::function, 6, true},
    {33, Key::function, 7, true},
    {34, Key::function, 8, true},
};

const NumberedKey* find_numbered_key(int number) {
    for (const NumberedKey& k : numbered_keys) {
        if (k.number == number) return &k;
    }
    return nullptr;
}

bool is_numbered_final(std::uint8_t f) { return f == '~' || f == rxvt_shift_final || f == '^' || f == '@'; }

// The modifiers of CSI n ~ with xterm's ";m", or of rxvt's n $ (Shift),
// n ^ (Ctrl), n @ (Ctrl+Shift).
std::optional<unsigned> numbered_modifiers(const std::vector<int>& params, std::uint8_t f) {
    if (f == '~') {
        if (params.size() == 1) return 0u;
        if (params.size() == 2) return modifier_bits(params[1]);
        return std::nullopt;
    }
    if (params.size() != 1) return std::nullopt;
    return f == rxvt_shift_final ? shift : f == '^' ? ctrl : ctrl | shift;
}

// The keypad's editing keys by the codes its digits and point have in
// application mode.
std::optional<Key> keypad_editing_key(std::uint8_t f) {
    switch (f) {
    case 'p': return Key::insert;
    case 'q': return Key::end;
    case 'r': return Key::down;
    case 's': return Key::page_down;
    case 't': return Key::left;
    case 'v': return Key::right;
    case 'w': return Key::home;
    case 'x': return Key::up;
    case 'y': return Key::page_up;
    case 'n': return Key::del;
    default: return std::nullopt;
    }
}

// The keypad in application mode, as the PC's keypad with Num Lock on.
std::optional<KeyPair> application_keypad_key(std::uint8_t f) {
    static constexpr std::uint8_t digit_scans[] = {scan::insert, scan::end,      scan::down,  scan::page_down,
                                                   scan::left,   scan::keypad_5, scan::right, scan::home,
                                                   scan::up,     scan::page_up};
    switch (f) {
    case 'M': return KeyPair{13, scan::keypad_enter};
    case 'j': return KeyPair{'*', scan::keypad_star};
    case 'k': return KeyPair{'+', scan::keypad_plus};
    case 'm': return KeyPair{'-', scan::keypad_minus};
    case 'n': return KeyPair{'.', scan::del};
    case 'o': return KeyPair{'/', scan::keypad_slash};
    default: break;
    }
    if (f >= 'p' && f <= 'y') return KeyPair{static_cast<std::uint8_t>('0' + (f - 'p')), digit_scans[f - 'p']};
    return std::nullopt;
}

}  // namespace

KeyPair KeyDecoder::take_key() {
    const KeyPair key = keys_.front();
    keys_.pop_front();
    return key;
}

void KeyDecoder::clear() {
    keys_.clear();
    sequence_.clear();
    skipping_ = Skipping::no;
}

std::optional<CursorReport> KeyDecoder::take_cursor_report() {
    std::optional<CursorReport> r = report_;
    report_.reset();
    return r;
}

std::optional<int> KeyDecoder::take_cursor_shape() {
    std::optional<int> s = shape_;
    shape_.reset();
    return s;
}

std::optional<std::string> KeyDecoder::take_cursor_colour() {
    std::optional<std::string> c = colour_;
    colour_.reset();
    return c;
}

void KeyDecoder::feed(std::string_view bytes) {
    for (char c : bytes) feed(static_cast<std::uint8_t>(c));
}

// Inside a sequence too long to keep: its bytes are swallowed up to its
// final byte (an OSC's: BEL or ESC \); a control or a new character ends it
// and stands.
bool KeyDecoder::skip_long_sequence(std::uint8_t byte) {
    switch (skipping_) {
    case Skipping::no: return false;
    case Skipping::csi:
        if (is_parameter_byte(byte) || is_intermediate_byte(byte)) return true;
        skipping_ = Skipping::no;
        return is_csi_final(byte);
    case Skipping::string:
        if (byte == esc) {
            skipping_ = Skipping::string_escape;
            return true;
        }
        if (byte >= 0x20) return true;
        skipping_ = Skipping::no;
        return byte == bell_byte;
    case Skipping::string_escape:
        skipping_ = Skipping::no;
        if (byte == '\\') return true;
        sequence_ += static_cast<char>(esc);  // that Esc began something else
        return false;
    }
    return false;
}

void KeyDecoder::feed(std::uint8_t byte) {
    if (skip_long_sequence(byte)) return;
    sequence_ += static_cast<char>(byte);
    while (!sequence_.empty()) {
        const Result r = parse();
        if (r.parse == Parse::incomplete) {
            if (sequence_.size() > max_sequence) {
                skipping_ = is_string_introducer(byte_at(1)) ? Skipping::string : Skipping::csi;
                sequence_.clear();
            }
            return;
        }
        sequence_.erase(0, r.consumed);
    }
}

void KeyDecoder::timeout() {
    skipping_ = Skipping::no;
    const bool escape = !sequence_.empty() && static_cast<std::uint8_t>(sequence_[0]) == esc;
    if (escape && sequence_.size() == 1) {
        queue_key(KeyPair{esc, scan::esc});
    } else if (escape && sequence_.size() == 2) {
        // Esc Esc is Alt-Esc; Esc [, Esc O, Esc ] and Esc P are Alt with the key.
        const auto second = static_cast<std::uint8_t>(sequence_[1]);
        if (second == esc) {
            queue_key(extended(scan::esc));
        } else if (second == '[' || second == 'O' || is_string_introducer(second)) {
            if (const std::optional<KeyPair> key = alt_byte_key(second)) queue_key(*key);
        }
    }
    // Anything longer was cut short: dropped whole.
    sequence_.clear();
}

int KeyDecoder::settle_when_quiet(int quiet_ms) {
    if (!pending()) return -1;
    if (quiet_ms < escape_wait_ms) return escape_wait_ms - quiet_ms;
    timeout();
    return -1;
}

KeyDecoder::Result KeyDecoder::parse() {
    const std::uint8_t b0 = byte_at(0);
    if (b0 == esc) return parse_escape();
    if (b0 >= 0x80) return parse_utf8();
    if (const std::optional<KeyPair> key = lone_byte_key(b0)) queue_key(*key);
    return {Parse::done, 1};
}

KeyDecoder::Result KeyDecoder::parse_escape() {
    const std::size_t n = sequence_.size();
    if (n == 1) return {Parse::incomplete, 0};
    const std::uint8_t b1 = byte_at(1);
    if (b1 == '[') return parse_csi(2, false);
    if (b1 == 'O') return parse_ss3(2, false);
    if (is_string_introducer(b1)) return parse_control_string();
    if (b1 == esc) {
        // A second Esc: Alt with a sequence (some terminals send Alt so),
        // or Alt-Esc.
        if (n == 2) return {Parse::incomplete, 0};
        const std::uint8_t b2 = byte_at(2);
        if (b2 == '[') return parse_csi(3, true);
        if (b2 == 'O') return parse_ss3(3, true);
        queue_key(extended(scan::esc));
        return {Parse::done, 2};
    }
    if (b1 >= 0x80) {
        // Esc, then a character typed at once: both stand.
        queue_key(KeyPair{esc, scan::esc});
        return {Parse::done, 1};
    }
    if (const std::optional<KeyPair> key = alt_byte_key(b1)) queue_key(*key);
    return {Parse::done, 2};
}

// `start` is just past the CSI.
KeyDecoder::Result KeyDecoder::parse_csi(std::size_t start, bool alt_prefix) {
    if (start == sequence_.size()) return {Parse::incomplete, 0};
    if (byte_at(start) == '[') return parse_linux_function_key(start + 1, alt_prefix);
    if (byte_at(start) == 'M') return skip_mouse_report(start + 1);
    return parse_generic_csi(start, alt_prefix);
}

// The Linux console's F1 to F5: CSI [ A .. CSI [ E. `start` is past the
// second [.
KeyDecoder::Result KeyDecoder::parse_linux_function_key(std::size_t start, bool alt_prefix) {
    if (start == sequence_.size()) return {Parse::incomplete, 0};
    const std::uint8_t b = byte_at(start);
    if (b >= 'A' && b <= 'E') {
        queue_key(function_key(b - 'A' + 1, alt_prefix ? alt : 0));
        return {Parse::done, start + 1};
    }
    if (is_sequence_byte(b)) return {Parse::done, start + 1};  // unknown: dropped
    return {Parse::done, start};                               // a control or non-ASCII byte stands on its own
}

// A mouse report, three bytes after CSI M; never asked for, but never
// typed. `start` is past the M.
KeyDecoder::Result KeyDecoder::skip_mouse_report(std::size_t start) {
    for (std::size_t i = start; i < start + 3; ++i) {
        if (i == sequence_.size()) return {Parse::incomplete, 0};
        if (byte_at(i) < 0x20) return {Parse::done, i};
    }
    return {Parse::done, start + 3};
}

// CSI parameters intermediates final. Only a sequence without
// intermediates is known.
KeyDecoder::Result KeyDecoder::parse_generic_csi(std::size_t start, bool alt_prefix) {
    const std::size_t params_end = end_of_run(sequence_, start, is_parameter_byte);
    const std::size_t final_at = end_of_run(sequence_, params_end, is_csi_intermediate);
    if (final_at == sequence_.size()) return {Parse::incomplete, 0};
    const std::uint8_t final_byte = byte_at(final_at);
    // A control or non-ASCII byte inside: the sequence is broken off there
    // and that byte stands on its own.
    if (!is_csi_final(final_byte)) return {Parse::done, final_at};
    if (final_at == params_end) {
        csi_sequence(std::string_view(sequence_).substr(start, params_end - start), final_byte, alt_prefix);
    }
    return {Parse::done, final_at + 1};
}

// SS3 parameters final.
KeyDecoder::Result KeyDecoder::parse_ss3(std::size_t start, bool alt_prefix) {
    const std::size_t params_end = end_of_run(sequence_, start, is_parameter_byte);
    if (params_end == sequence_.size()) return {Parse::incomplete, 0};
    const std::uint8_t final_byte = byte_at(params_end);
    if (!is_final_byte(final_byte)) return {Parse::done, params_end};
    ss3_key(std::string_view(sequence_).substr(start, params_end - start), final_byte, alt_prefix);
    return {Parse::done, params_end + 1};
}

// OSC or DCS text, then BEL or ESC \: a terminal's answer, never a key. A
// control inside breaks it off and stands on its own.
KeyDecoder::Result KeyDecoder::parse_control_string() {
    for (std::size_t i = 2; i < sequence_.size(); ++i) {
        const std::uint8_t b = byte_at(i);
        if (b >= 0x20) continue;
        if (b == bell_byte) {
            control_string(byte_at(1), std::string_view(sequence_).substr(2, i - 2));
            return {Parse::done, i + 1};
        }
        if (b != esc) return {Parse::done, i};
        if (i + 1 == sequence_.size()) break;
        if (byte_at(i + 1) != '\\') return {Parse::done, i};
        control_string(byte_at(1), std::string_view(sequence_).substr(2, i - 2));
        return {Parse::done, i + 2};
    }
    return {Parse::incomplete, 0};
}

void KeyDecoder::control_string(std::uint8_t introducer, std::string_view text) {
    if (introducer == ']') {
        osc_string(text);
    } else {
        dcs_string(text);
    }
}

// DECRQSS's answer for the cursor shape, when one is awaited: 1 $ r n SP q.
void KeyDecoder::dcs_string(std::string_view text) {
    constexpr std::string_view valid = "1$r", shape_final = " q";
    if (!expect_shape_ || !text.starts_with(valid) || !text.ends_with(shape_final)) return;
    text = text.substr(valid.size(), text.size() - valid.size() - shape_final.size());
    if (text.size() != 1 || text[0] < '0' || text[0] > '6') return;
    shape_ = text[0] - '0';
    expect_shape_ = false;
}

// The cursor colour's answer, when one is awaited; kept only as a colour
// text, since it is sent back to the terminal.
void KeyDecoder::osc_string(std::string_view text) {
    constexpr std::string_view cursor_colour = "12;";
    if (!expect_colour_ || !text.starts_with(cursor_colour)) return;
    text.remove_prefix(cursor_colour.size());
    const bool plain = !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= '0' && c <= '9') || is_letter(static_cast<std::uint8_t>(c)) || c == ':' || c == '/' || c == '#';
    });
    if (!plain) return;
    colour_ = std::string(text);
    expect_colour_ = false;
}

KeyDecoder::Result KeyDecoder::parse_utf8() {
    const std::size_t n = sequence_.size();
    const std::uint8_t b0 = byte_at(0);
    std::size_t length;
    std::uint8_t low = 0x80, high = 0xBF;  // allowed range of the second byte
    char32_t c;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        length = 2;
        c = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        length = 3;
        c = b0 & 0x0F;
        if (b0 == 0xE0) low = 0xA0;   // no overlong forms
        if (b0 == 0xED) high = 0x9F;  // no surrogates
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        length = 4;
        c = b0 & 0x07;
        if (b0 == 0xF0) low = 0x90;
        if (b0 == 0xF4) high = 0x8F;  // nothing above U+10FFFF
    } else {
        return {Parse::done, 1};  // a stray continuation or an invalid lead
    }
    for (std::size_t i = 1; i < length; ++i) {
        if (i == n) return {Parse::incomplete, 0};
        const std::uint8_t b = byte_at(i);
        const std::uint8_t lo = i == 1 ? low : 0x80;
        const std::uint8_t hi = i == 1 ? high : 0xBF;
        if (b < lo || b > hi) return {Parse::done, i};
        c = (c << 6) | (b & 0x3F);
    }
    // A character with no code page 437 code cannot be typed.
    if (const std::optional<std::uint8_t> code = unicode_to_cp437(c)) queue_key(KeyPair{*code, 0});
    return {Parse::done, length};
}

// A whole CSI sequence with no intermediates: the cursor report awaited,
// or a key.
void KeyDecoder::csi_sequence(std::string_view param_text, std::uint8_t final_byte, bool alt_prefix) {
    const std::optional<std::vector<int>> params = parse_params(param_text);
    if (!params) return;
    if (final_byte == 'R' && capture_cursor_report(*params)) return;
    csi_key(*params, final_byte, alt_prefix ? alt : 0);
}

// CSI row;column R, when one is awaited.
bool KeyDecoder::capture_cursor_report(const std::vector<int>& params) {
    if (!expect_report_ || params.size() != 2 || params[0] <= 0 || params[1] <= 0) return false;
    report_ = CursorReport{params[0], params[1]};
    expect_report_ = false;
    return true;
}

void KeyDecoder::csi_key(const std::vector<int>& params, std::uint8_t final_byte, unsigned prefix) {
    if (final_byte == 'Z') {
        queue_key(extended(scan::tab));  // Shift-Tab
        return;
    }
    if (is_numbered_final(final_byte)) {
        numbered_key(params, final_byte, prefix);
        return;
    }
    if (is_rxvt_arrow_final(final_byte) && !params.empty()) return;  // rxvt sends those bare
    std::optional<unsigned> mods = final_modifiers(params);
    if (!mods) return;
    // In application mode a bare CSI arrow is the other form: Ctrl with it.
    if (params.empty() && is_arrow_final(final_byte) && cursor_keys_ == CursorKeys::application) *mods |= ctrl;
    // a..d: rxvt's Shift with the arrows, which the PC's grey arrows ignore.
    if (const std::optional<KeyPair> key = shared_final_key(final_byte, *mods | prefix, shift)) queue_key(*key);
}

void KeyDecoder::numbered_key(const std::vector<int>& params, std::uint8_t final_byte, unsigned prefix) {
    if (params.empty() || params[0] < 0) return;
    std::optional<unsigned> mods = numbered_modifiers(params, final_byte);
    if (!mods) return;
    const NumberedKey* numbered = find_numbered_key(params[0]);
    if (numbered == nullptr) return;  // paste brackets, unknown keys
    int function_number = numbered->function_number;
    if (numbered->shifted) {
        *mods |= shift;
        if (profile_->rxvt_function_keys) function_number += 2;
    }
    queue_key(pc_key(numbered->key, function_number, *mods | prefix));
}

void KeyDecoder::ss3_key(std::string_view param_text, std::uint8_t final_byte, bool alt_prefix) {
    const std::optional<std::vector<int>> params = parse_params(param_text);
    if (!params) return;
    const std::optional<unsigned> mods = final_modifiers(*params);
    if (!mods) return;
    const unsigned all_mods = *mods | (alt_prefix ? alt : 0);
    // a..d: rxvt's Ctrl with the arrows.
    if (const std::optional<KeyPair> key = shared_final_key(final_byte, all_mods, ctrl)) {
        queue_key(*key);
        return;
    }
    if (all_mods != 0) return;
    if (const std::optional<KeyPair> key = keypad_key(final_byte)) queue_key(*key);
}

std::optional<KeyPair> KeyDecoder::keypad_key(std::uint8_t final_byte) const {
    if (profile_->keypad_codes == KeypadCodes::editing_keys) {
        // Editing keys only with Num Lock off (with it on, the digits
        // themselves); the 5 is then no key.
        if (final_byte == 'u') return std::nullopt;
        if (const std::optional<Key> key = keypad_editing_key(final_byte)) return grey_key(*key, 0);
    }
    return application_keypad_key(final_byte);
}

}  // namespace archours
