#include "conversion/script_forms.h"

#include <cctype>
#include <cstdlib>

#include "console/number_grammar.h"
#include "console/number_text.h"
#include "conversion/arc_to_time.h"
#include "conversion/dialogue.h"
#include "runtime/frame.h"
#include "runtime/plain_streams.h"

namespace archours {

namespace {

// The three values in the order asked, as the messages name them.
constexpr std::string_view value_names[3] = {"degrees", "minutes", "seconds"};

ValueProblem problem_of(const ParseOutcome& outcome) {
    switch (outcome.kind) {
    case ParseOutcome::accepted: return ValueProblem::none;
    case ParseOutcome::refused: return ValueProblem::not_a_number;
    case ParseOutcome::failed: break;
    }
    return outcome.error == error_overflow ? ValueProblem::too_large : ValueProblem::suffix_mismatch;
}

std::string_view problem_phrase(ValueProblem problem) {
    switch (problem) {
    case ValueProblem::none: break;
    case ValueProblem::not_a_number: return "are not a number";
    case ValueProblem::too_large: return "are too large";
    case ValueProblem::suffix_mismatch: return "do not match their type suffix";
    }
    return "";
}

void no_marks(int) {}

}  // namespace

ValueReading read_value(std::string_view text) {
    const ParseOutcome outcome = parse_single(text);
    return {problem_of(outcome), outcome.value};
}

namespace {

void escape_bytes(std::string& out, std::string_view bytes) {
    static constexpr char hex[] = "0123456789abcdef";
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        out += "\\x";
        out += hex[byte >> 4];
        out += hex[byte & 15];
    }
}

// A character beyond ASCII that a message must not show as it is: the C1
// controls, the marks, embeddings, overrides and isolates of bidirectional
// text (which reorder what follows them), and the line and paragraph
// separators.
bool hidden_character(char32_t c) {
    return (c >= 0x80 && c <= 0x9F) || c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x2028 && c <= 0x202E) ||
           (c >= 0x2066 && c <= 0x2069);
}

char32_t code_point(std::string_view sequence) {
    const auto byte = [&](std::size_t i) { return static_cast<char32_t>(static_cast<unsigned char>(sequence[i])); };
    static constexpr char32_t lead_bits[5] = {0, 0x7F, 0x1F, 0x0F, 0x07};
    char32_t c = byte(0) & lead_bits[sequence.size()];
    for (std::size_t i = 1; i < sequence.size(); ++i) c = (c << 6) | (byte(i) & 0x3F);
    return c;
}

}  // namespace

std::string shown_safely(std::string_view text, bool utf8) {
    std::string out;
    while (!text.empty()) {
        const auto byte = static_cast<unsigned char>(text[0]);
        std::size_t length = 1;
        if (byte == '\\') {
            out += "\\\\";
        } else if (byte == 0x1B) {
            out += "\\e";
        } else if (byte < 0x20 || byte == 0x7F) {
            escape_bytes(out, text.substr(0, 1));
        } else if (byte < 0x80) {
            out += text[0];
        } else if (const std::size_t n = utf8 ? utf8_length(text) : 0; n == 0) {
            escape_bytes(out, text.substr(0, 1));
        } else {
            length = n;
            const std::string_view character = text.substr(0, n);
            if (hidden_character(code_point(character))) {
                escape_bytes(out, character);
            } else {
                out += character;
            }
        }
        text.remove_prefix(length);
    }
    return out;
}

bool locale_is_utf8() {
    // The first of these that is set and not empty decides, as for the C
    // library's own choice of the character type.
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* value = std::getenv(name);
        if (value == nullptr || *value == '\0') continue;
        std::string lower;
        for (const char* p = value; *p; ++p) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
        return lower.find("utf-8") != std::string::npos || lower.find("utf8") != std::string::npos;
    }
    return false;
}

std::string shown_safely(std::string_view text) {
    static const bool utf8 = locale_is_utf8();
    return shown_safely(text, utf8);
}

std::string refusal_text(std::size_t position, std::string_view text, ValueProblem problem) {
    std::string out = "the ";
    out += value_names[position];
    out += " '";
    out += shown_safely(text);
    out += "' ";
    out += problem_phrase(problem);
    return out;
}

// Finite Singles cannot fault in the conversion: no quotient or sum in it
// comes near the Single range's end, so no error can be raised there.
std::string converted_line(Single degrees, Single minutes, Single seconds) {
    return result_text(convert_arc_to_time(degrees, minutes, seconds, no_marks));
}

ResultNumbers result_numbers(Single degrees, Single minutes, Single seconds) {
    const ArcToTime time = convert_arc_to_time(degrees, minutes, seconds, no_marks);
    // Each text without its sign place, the blank of a value not negative.
    auto shown = [](Single value) {
        const NumberText text = format_single(value);
        std::string_view view = text.view();
        if (view.starts_with(' ')) view.remove_prefix(1);
        return std::string(view);
    };
    return {shown(time.time_hours), shown(time.time_minutes), shown(time.shown_seconds)};
}

std::size_t utf8_length(std::string_view text) {
    if (text.empty()) return 0;
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80) return 1;
    // The range of the first continuation byte rules out overlong forms,
    // surrogates and values above U+10FFFF.
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    if (text.size() < length || byte(1) < low || byte(1) > high) return 0;
    for (std::size_t i = 2; i < length; ++i) {
        if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
    }
    return length;
}

ScriptArithmetic::ScriptArithmetic() {
    start_arithmetic(std::getenv("NO87") != nullptr ? FormChoice::software : FormChoice::unit_if_present);
}

ScriptArithmetic::~ScriptArithmetic() { reset_arithmetic(); }

int convert_arguments(const std::string_view (&values)[3]) {
    const ScriptArithmetic arithmetic;
    Single read[3];
    for (std::size_t i = 0; i < 3; ++i) {
        const ValueReading r = read_value(values[i]);
        if (r.problem != ValueProblem::none) {
            write_plain_error("archours: " + refusal_text(i, values[i], r.problem) + "\n");
            return 2;
        }
        read[i] = r.value;
    }
    if (write_plain_output(converted_line(read[0], read[1], read[2]) + "\n")) return 0;
    write_plain_error(cannot_write_message);
    return 1;
}

}  // namespace archours
