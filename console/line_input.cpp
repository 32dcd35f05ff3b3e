// The numeric line input: one question, with its prompt, the edited line,
// the conversion, and the refusal and a new attempt.
#include "console/line_input.h"

#include <cstdint>
#include <string>

#include "console/line_editor.h"
#include "console/screen.h"
#include "runtime/frame.h"

namespace archours {

namespace {

// The request the dialogue makes: a two-byte count, then the flags and the
// kind of the one value asked.
constexpr std::uint8_t request[4] = {2, 0, 1, 4};
constexpr std::uint8_t flag_nothing_after_prompt = 1;
constexpr std::uint8_t flag_stay_on_row = 2;
constexpr std::uint8_t request_flags = request[2];
constexpr std::uint8_t kind_single = 4;
static_assert(request[3] == kind_single, "input_single asks for one Single");

void write_message(std::uint16_t number) {
    for (const char c : message_text(number)) put_char(static_cast<std::uint8_t>(c));
}

}  // namespace

Single input_single(std::string_view prompt) {
    for (;;) {
        write_text(prompt);
        if constexpr ((request_flags & flag_nothing_after_prompt) == 0) write_text("? ");
        const std::string line = edit_line();
        if constexpr ((request_flags & flag_stay_on_row) == 0) {
            end_line();
            // Standard output has had its line end; the screen moves on too.
            if (screen.redirected && !frame.input_redirected) end_line_on_screen();
        }
        const ParseOutcome outcome = parse_single(line);
        if (outcome.kind == ParseOutcome::accepted) return outcome.value;
        if (outcome.kind == ParseOutcome::failed) {
            end_line();
            write_message(outcome.error);
        }
        end_line();
        write_message(msg_redo_from_start);
        end_line();
    }
}

}  // namespace archours
