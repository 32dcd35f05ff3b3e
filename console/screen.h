// The text screen: cells, cursor, viewport, colours, the line-fit rule,
// wrapping and scrolling; standard output instead while that is redirected.
#pragma once

#include <cstdint>
#include <string_view>

#include "runtime/frame.h"

namespace archours {

struct ScreenState {
    std::uint8_t row = 1;
    std::uint8_t column = 1;  // width+1 is the pending column
    std::uint8_t width = 80;
    std::uint8_t height = 25;
    std::uint8_t view_top = 1;
    std::uint8_t view_bottom = 24;
    std::uint8_t foreground = 7;
    std::uint8_t background = 0;
    std::uint8_t text_attr = 0x07;
    std::uint8_t fill_attr = 0x07;
    bool redirected = false;
    std::uint8_t out_column = 1;

    // Written by begin_echo and end_echo only.
    bool echo_mode = false;    // a line is being typed
    bool screen_echo = false;  // the editor's echo goes to the display
    bool pending_255 = false;  // echo mode: first of a pair of 255s seen

    bool first_use_done = false;
    bool needs_mode_change = false;
    bool scroll_at_first_use = false;
};

extern ScreenState screen;

// Takes the display over as found (size, cursor, colours 7 on 0).
void take_over_screen();

// What the frame needs of the screen, for start_program.
const ScreenHooks& screen_hooks();

void clear_screen();
void set_color(int foreground);
void print_text(std::string_view text);
void print_line(std::string_view text);
void end_line();

void place_item(std::uint16_t length);
void write_text(std::string_view text);
void put_char(std::uint8_t code);
void scroll_view();

// A line end on the display itself, even while standard output is redirected.
void end_line_on_screen();

// Moves the cursor one cell left without writing (the line editor's step back).
void step_back();

// After a CR LF that the frame wrote to standard output: column 1 of the
// next row, without scrolling.
void follow_frame_line_end();

// Makes the display cursor stand at the screen cursor.
void place_display_cursor();

// Echo mode, while a line is typed: every code but 13 is a character, and a
// 255 shows only as a pair. The echo goes to the display (even while
// standard output is redirected), or where the screen's text goes.
enum class EchoTarget { display, screen_output };
void begin_echo(EchoTarget target);
void end_echo();

}  // namespace archours
