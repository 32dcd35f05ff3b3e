#include "runtime/browser/page_platform.h"

#include <emscripten.h>

#include "runtime/cp437.h"

// The page's side of each service (web/page.js gives Module.page). The
// bodies are JavaScript, which clang-format would take for C++.
// clang-format off
EM_JS(int, page_columns, (), { return Module.page.columns(); });
EM_JS(void, page_set_size, (int columns, int rows), { Module.page.setSize(columns, rows); });
EM_JS(void, page_set_row, (int row, const char* html), { Module.page.setRow(row, UTF8ToString(html)); });
EM_JS(void, page_set_cursor, (int row, int column, int look, int colour), {
    Module.page.setCursor(row, column, look, colour);
});
EM_JS(void, page_bell, (), { Module.page.bell(); });
EM_JS(void, page_log, (const char* text, int length), { Module.page.log(UTF8ToString(text, length)); });
EM_JS(void, page_ended, (int code), { Module.page.ended(code); });
// Resolves at the next key event the page has queued here.
EM_ASYNC_JS(void, page_next_key, (), { await Module.page.nextKey(); });
// Never resolves: the ended run stays suspended until the page drops it.
EM_ASYNC_JS(void, page_stay_ended, (), { await new Promise(() => {}); });
// clang-format on

namespace archours {
namespace {

BrowserPlatform* the_platform = nullptr;

// A cell's place in shown_, which is laid out as the display's cells are.
std::size_t shown_index(int row, int column) {
    return static_cast<std::size_t>((row - 1) * CellDisplay::max_columns + column - 1);
}

enum CursorLook : int { cursor_hidden = 0, cursor_underline = 1, cursor_lower_half = 2 };

int cursor_look(const CellDisplay& d) {
    if (!d.cursor_visible()) return cursor_hidden;
    return d.cursor_shape() == CursorShape::half_block ? cursor_lower_half : cursor_underline;
}

void append_escaped(std::string& out, std::uint8_t code) {
    switch (code) {
    case '&': out += "&amp;"; return;
    case '<': out += "&lt;"; return;
    case '>': out += "&gt;"; return;
    default: append_cp437_utf8(out, code);
    }
}

// One span per run of cells with the same attribute.
void append_span_start(std::string& out, std::uint8_t attr) {
    out += "<span class=\"f";
    out += std::to_string(attr & 0x0F);
    out += " b";
    out += std::to_string((attr >> 4) & 0x07);
    if (attr & 0x80) out += " k";
    out += "\">";
}

}  // namespace

BrowserPlatform::BrowserPlatform(int columns) : Platform(columns, 25) { the_platform = this; }

void BrowserPlatform::draw_row(int row) {
    html_.clear();
    const int columns = display_.columns();
    for (int column = 1; column <= columns;) {
        const std::uint8_t attr = display_.cell(row, column).attr;
        append_span_start(html_, attr);
        for (; column <= columns && display_.cell(row, column).attr == attr; ++column) {
            const Cell c = display_.cell(row, column);
            append_escaped(html_, c.code);
            shown_[shown_index(row, column)] = c;
        }
        html_ += "</span>";
    }
    page_set_row(row, html_.c_str());
}

void BrowserPlatform::present() {
    if (display_.take_full_redraw()) {
        page_set_size(display_.columns(), display_.rows());
        all_stale_ = true;
    }
    display_.take_scrolls();  // the rows that moved are drawn again below
    for (int row = 1; row <= display_.rows(); ++row) {
        bool changed = all_stale_;
        for (int column = 1; column <= display_.columns() && !changed; ++column) {
            changed = display_.cell(row, column) != shown_[shown_index(row, column)];
        }
        if (changed) draw_row(row);
    }
    all_stale_ = false;
    const int look = cursor_look(display_);
    const int row = display_.cursor_row(), column = display_.cursor_column();
    // The PC draws the cursor in the foreground colour of its cell.
    const int colour = row >= 1 && row <= display_.rows() && column >= 1 && column <= display_.columns()
                           ? display_.cell(row, column).attr & 0x0F
                           : 7;
    const int cursor = look == cursor_hidden ? 0 : ((row * 256 + column) * 16 + colour) * 4 + look;
    if (cursor != shown_cursor_) {
        page_set_cursor(row, column, look, colour);
        shown_cursor_ = cursor;
    }
}

void BrowserPlatform::bell() { page_bell(); }

KeyPair BrowserPlatform::read_key() {
    present();
    while (keys_.empty()) page_next_key();
    const KeyPair key = keys_.front();
    keys_.pop_front();
    return key;
}

bool BrowserPlatform::take_key(const BrowserKey& key) {
    const std::optional<KeyPair> pair = pc_key_for(key);
    if (pair) keys_.push_back(*pair);
    return pair.has_value();
}

// Nothing in the page reads these streams; the browser's console keeps
// them for whoever looks.
bool BrowserPlatform::write_stdout(std::string_view bytes) {
    page_log(bytes.data(), static_cast<int>(bytes.size()));
    return true;
}

void BrowserPlatform::write_stderr(std::string_view bytes) { page_log(bytes.data(), static_cast<int>(bytes.size())); }

void BrowserPlatform::pause_briefly() { emscripten_sleep(exit_pause_ms); }

void BrowserPlatform::hand_back(int row, int column) {
    display_.set_cursor(row, column);
    present();
}

void BrowserPlatform::exit_process(int code) {
    present();
    page_ended(code);
    // An exit would unwind through the suspended waits as an uncaught
    // exception; a run that never resumes ends as cleanly.
    for (;;) page_stay_ended();
}

Platform& open_host_platform() {
    static BrowserPlatform browser(page_columns());
    return browser;
}

}  // namespace archours

// The page writes a key event's two names here (ASCII, NUL-ended, at most
// 31 characters each: the code at 0, the key at 32) and then calls
// archours_key directly: a call through ccall gives back a Promise while the
// program waits, whatever the key.
extern "C" EMSCRIPTEN_KEEPALIVE char* archours_key_names() {
    static char names[64];
    return names;
}

// Called by the page for each keydown while the program runs; true when the
// key became a PC key (the page then keeps it from the browser).
extern "C" EMSCRIPTEN_KEEPALIVE int archours_key(const char* code, const char* key, int character, int modifiers) {
    if (archours::the_platform == nullptr) return 0;
    const archours::BrowserKey event{code, static_cast<char32_t>(character), key, static_cast<unsigned>(modifiers)};
    return archours::the_platform->take_key(event) ? 1 : 0;
}
