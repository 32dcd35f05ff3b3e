// The conversion dialogue: a fixed screen script, three questions, one
// result line, the closing question.
#include "conversion/dialogue.h"

#include <array>
#include <string_view>

#include "console/line_input.h"
#include "console/number_text.h"
#include "console/screen.h"
#include "conversion/arc_to_time.h"
#include "runtime/frame.h"

namespace archours {

namespace {

constexpr std::string_view title = "          LONGITUDE CONVERSION DEGREES/HOURS ";
constexpr std::string_view arc_heading = "          DEGREES, MINUTES and SECONDS OF ARC";
constexpr std::string_view degrees_prompt = "          degrees.... ";
constexpr std::string_view minutes_prompt = "          minutes.... ";
constexpr std::string_view seconds_prompt = "          seconds ... ";
constexpr std::string_view time_heading = "          HOURS, MINUTES and SECONDS OF TIME ";
constexpr std::string_view result_start = "         ";
constexpr std::string_view hours_label = "Hs.   ";
constexpr std::string_view minutes_label = "Min.   ";
constexpr std::string_view seconds_label = "Sec.";
constexpr std::string_view closing_prompt = "                          press ENTER to finish";

constexpr int yellow = 14;
constexpr int white = 7;

// Each call is marked with its place in the script for the error report:
// the step number times 16, plus the call's index within the step.
void mark_call(int step, int call = 0) { mark_call_site(static_cast<std::uint16_t>(step * 16 + call)); }

// The computation is step 14 of the script, after the two blank rows of
// step 13; its own steps 1 to 8 are marked as the calls within step 14.
void mark_computation_step(int step) { mark_call(14, step); }

void blank_lines(int step, int count) {
    for (int i = 0; i < count; ++i) {
        mark_call(step, i);
        print_line("");
    }
}

// The result row after its leading blanks: each number with its blank, then
// its label.
struct ResultItem {
    Single value;
    std::string_view label;
};

std::array<ResultItem, 3> result_items(const ArcToTime& time) {
    return {{{time.time_hours, hours_label}, {time.time_minutes, minutes_label}, {time.shown_seconds, seconds_label}}};
}

}  // namespace

std::string result_text(const ArcToTime& time) {
    std::string text;
    for (const ResultItem& item : result_items(time)) {
        text += format_single(item.value).view();
        text += ' ';
        text += item.label;
    }
    // A value that is not negative starts with its sign place, a blank.
    return text.substr(text.find_first_not_of(' '));
}

void run_conversion_dialogue() {
    Single arc_degrees = 0, arc_minutes = 0, arc_seconds = 0, closing_value = 0;

    mark_call(1);
    clear_screen();
    blank_lines(2, 4);
    mark_call(3);
    set_color(yellow);
    mark_call(4);
    print_line(title);
    blank_lines(5, 2);
    mark_call(6);
    set_color(white);
    mark_call(7);
    print_line(arc_heading);
    blank_lines(8, 1);
    mark_call(9);
    set_color(yellow);
    mark_call(10);
    arc_degrees = input_single(degrees_prompt);
    mark_call(11);
    arc_minutes = input_single(minutes_prompt);
    mark_call(12);
    arc_seconds = input_single(seconds_prompt);
    blank_lines(13, 2);
    const ArcToTime time = convert_arc_to_time(arc_degrees, arc_minutes, arc_seconds, mark_computation_step);
    mark_call(15);
    set_color(white);
    mark_call(16);
    print_line(time_heading);
    mark_call(17);
    set_color(yellow);
    blank_lines(18, 1);
    mark_call(19, 0);
    print_text(result_start);
    int call = 1;
    for (const ResultItem& item : result_items(time)) {
        mark_call(19, call++);
        print_single(item.value);
        mark_call(19, call++);
        print_text(item.label);
    }
    mark_call(20);
    set_color(white);
    blank_lines(21, 3);
    mark_call(22);
    closing_value = input_single(closing_prompt);
    (void)closing_value;  // asked for the pause it makes, never used
    mark_call(23);
    end_program();
}

}  // namespace archours
