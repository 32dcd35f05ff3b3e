/*
 * Feeds bytes through libvterm's parser into its screen model and reads cells, cursor and pen back
 * as plain structs, turning the callers' positions from 1 into libvterm's from 0. The cursor's
 * look, the bells and the lines pushed off the top arrive through callbacks while write runs, and
 * are kept in the object. Answers leave through one output callback to answer_, which key_bytes
 * borrows to catch a key's bytes. The callbacks hold a raw pointer to the object, so it must stay
 * at one address.
 */
#include "pty_emulator.h"

#include <vterm.h>

#include "runtime/cp437.h"

namespace archours::testing {

namespace {

// libvterm's default flags are separate from the kind of colour, so a default colour also carries
// an index or RGB values. Fields of the other kind keep their 0, which lets == compare whole
// structs.
ScreenColour colour_of(const VTermColor& c) {
    ScreenColour s;
    s.is_default = VTERM_COLOR_IS_DEFAULT_FG(&c) || VTERM_COLOR_IS_DEFAULT_BG(&c);
    if (VTERM_COLOR_IS_INDEXED(&c)) {
        s.indexed = true;
        s.index = c.indexed.idx;
    } else {
        s.red = c.rgb.red;
        s.green = c.rgb.green;
        s.blue = c.rgb.blue;
    }
    return s;
}

}  // namespace

// libvterm keeps a pointer to the callbacks, not a copy, so they must live as long as the screen.
// The screen belongs to vt and goes with it.
struct TerminalEmulator::Parts {
    VTerm* vt = nullptr;
    VTermScreen* screen = nullptr;
    VTermScreenCallbacks callbacks{};
};

TerminalEmulator::TerminalEmulator(int rows, int columns)
    : parts_(std::make_unique<Parts>()), rows_(rows), columns_(columns) {
    Parts& p = *parts_;
    p.vt = vterm_new(rows, columns);
    vterm_set_utf8(p.vt, 1);
    vterm_output_set_callback(
        p.vt,
        [](const char* bytes, std::size_t length, void* user) {
            auto* self = static_cast<TerminalEmulator*>(user);
            if (self->answer_) self->answer_(std::string_view(bytes, length));
        },
        this);
    p.screen = vterm_obtain_screen(p.vt);
    p.callbacks.settermprop = [](VTermProp prop, VTermValue* value, void* user) -> int {
        CursorState& c = static_cast<TerminalEmulator*>(user)->cursor_;
        switch (prop) {
        case VTERM_PROP_CURSORVISIBLE: c.visible = value->boolean; break;
        case VTERM_PROP_CURSORBLINK: c.blink = value->boolean; break;
        case VTERM_PROP_CURSORSHAPE:
            c.shape = value->number == VTERM_PROP_CURSORSHAPE_UNDERLINE  ? CursorLook::underline
                      : value->number == VTERM_PROP_CURSORSHAPE_BAR_LEFT ? CursorLook::bar
                                                                         : CursorLook::block;
            break;
        default: break;
        }
        return 1;  // so that the state keeps it too
    };
    p.callbacks.bell = [](void* user) -> int {
        ++static_cast<TerminalEmulator*>(user)->bells_;
        return 1;
    };
    // A cell never written holds 0 and becomes a space; trailing spaces are then cut as in
    // row_text, so both texts compare alike.
    p.callbacks.sb_pushline = [](int cols, const VTermScreenCell* cells, void* user) -> int {
        std::string line;
        for (int c = 0; c < cols; ++c) append_utf8(line, cells[c].chars[0] ? cells[c].chars[0] : U' ');
        while (!line.empty() && line.back() == ' ') line.pop_back();
        static_cast<TerminalEmulator*>(user)->scrolled_.push_back(line);
        return 1;
    };
    vterm_screen_set_callbacks(p.screen, &p.callbacks, this);
    // A hard reset makes the screen usable. It follows the callbacks so that the cursor properties
    // it sets reach cursor_.
    vterm_screen_reset(p.screen, 1);
}

TerminalEmulator::~TerminalEmulator() { vterm_free(parts_->vt); }

// Callbacks and answers run inside this call, so bells, scrolled lines and answers are up to date
// when it returns.
void TerminalEmulator::write(std::string_view bytes) {
    vterm_input_write(parts_->vt, bytes.data(), bytes.size());
    vterm_screen_flush_damage(parts_->screen);
}

void TerminalEmulator::on_answer(std::function<void(std::string_view)> answer) { answer_ = std::move(answer); }

std::string TerminalEmulator::key_bytes(EditKey key, bool ctrl) {
    // Indexed by EditKey, so the order must match that enum: EditKey::home is 4, and keys[4] is
    // VTERM_KEY_HOME.
    static constexpr VTermKey keys[] = {VTERM_KEY_UP,   VTERM_KEY_DOWN, VTERM_KEY_LEFT, VTERM_KEY_RIGHT,
                                        VTERM_KEY_HOME, VTERM_KEY_END,  VTERM_KEY_INS,  VTERM_KEY_DEL};
    std::string bytes;
    // The usual receiver is set aside so that the key's bytes land in the string and are not sent
    // to the program.
    std::function<void(std::string_view)> answer = std::move(answer_);
    answer_ = [&bytes](std::string_view b) { bytes += b; };
    vterm_keyboard_key(parts_->vt, keys[static_cast<int>(key)], ctrl ? VTERM_MOD_CTRL : VTERM_MOD_NONE);
    answer_ = std::move(answer);
    return bytes;
}

void TerminalEmulator::resize(int rows, int columns) {
    rows_ = rows;
    columns_ = columns;
    vterm_set_size(parts_->vt, rows, columns);
}

ScreenCell TerminalEmulator::cell(int row, int column) const {
    VTermScreenCell c{};
    // Row 1, column 1 becomes position 0, 0. As c starts zeroed, a call that fills nothing reads
    // as a space.
    vterm_screen_get_cell(parts_->screen, VTermPos{row - 1, column - 1}, &c);
    ScreenCell s;
    s.character = c.chars[0] ? c.chars[0] : U' ';
    s.foreground = colour_of(c.fg);
    s.background = colour_of(c.bg);
    s.blink = c.attrs.blink;
    return s;
}

std::string TerminalEmulator::row_text(int row) const {
    std::string line;
    for (int c = 1; c <= columns_; ++c) append_utf8(line, cell(row, c).character);
    while (!line.empty() && line.back() == ' ') line.pop_back();
    return line;
}

std::string TerminalEmulator::screen_text() const {
    std::string text;
    for (int r = 1; r <= rows_; ++r) text += row_text(r) + "\n";
    return text;
}

// The position is asked of libvterm at each call; only the look comes from the stored cursor_.
CursorState TerminalEmulator::cursor() const {
    CursorState c = cursor_;
    VTermPos pos;
    vterm_state_get_cursorpos(vterm_obtain_state(parts_->vt), &pos);
    c.row = pos.row + 1;
    c.column = pos.col + 1;
    return c;
}

ScreenColour TerminalEmulator::pen_foreground() const {
    VTermValue v;
    vterm_state_get_penattr(vterm_obtain_state(parts_->vt), VTERM_ATTR_FOREGROUND, &v);
    return colour_of(v.color);
}

ScreenColour TerminalEmulator::pen_background() const {
    VTermValue v;
    vterm_state_get_penattr(vterm_obtain_state(parts_->vt), VTERM_ATTR_BACKGROUND, &v);
    return colour_of(v.color);
}

}  // namespace archours::testing
