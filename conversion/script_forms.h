// The forms for scripts: one conversion from three arguments, and many from
// lines of standard input (batch.h). Neither draws a screen nor asks; each
// value is read by the grammar of a typed line and each result is the text
// of the dialogue's result row.
#pragma once

#include <string>
#include <string_view>

#include "runtime/arithmetic/real_arithmetic.h"

namespace archours {

enum class ValueProblem {
    none,
    not_a_number,     // the grammar refuses it ("Redo from start")
    too_large,        // beyond single precision or 32 bits ("Overflow")
    suffix_mismatch,  // not an integer of its suffix's range ("Type mismatch")
};

struct ValueReading {
    ValueProblem problem = ValueProblem::none;
    Single value = 0;
};

// On the current arithmetic form, as the dialogue reads a typed line: an
// empty value is 0, as Enter alone is.
ValueReading read_value(std::string_view text);

// An argument or a value as a message shows it: every control byte escaped
// (\e, \x07) and the backslash doubled, so that what a user passed cannot
// drive the terminal the message reaches. Above ASCII, in UTF-8 (`utf8`)
// a printable character stays as it is, and a C1 control, a character that
// turns the writing direction or ends a line, and a byte of no well-formed
// character are escaped byte by byte (\xc2\x9b); otherwise every byte is.
std::string shown_safely(std::string_view text, bool utf8);
// As the locale of the environment has it (LC_ALL, LC_CTYPE, LANG).
std::string shown_safely(std::string_view text);
bool locale_is_utf8();

// "the minutes '1e40' are too large", for the value asked at `position`.
std::string refusal_text(std::size_t position, std::string_view text, ValueProblem problem);

// The result line of three values, without its line end.
std::string converted_line(Single degrees, Single minutes, Single seconds);

// The result row's three number texts, as it shows them: "8", "15", "1.999"
// (a negative one with its sign, ".066" with no 0 before the point).
struct ResultNumbers {
    std::string hours, minutes, seconds;
};
ResultNumbers result_numbers(Single degrees, Single minutes, Single seconds);

// The length (1 to 4) of the well-formed UTF-8 character that `text` starts
// with, or 0 when it starts with none.
std::size_t utf8_length(std::string_view text);

inline constexpr std::string_view cannot_write_message = "archours: standard output cannot be written\n";

// The arithmetic form the dialogue would use (software when NO87 is set),
// for as long as it lives; NO87's value is not written.
class ScriptArithmetic {
public:
    ScriptArithmetic();
    ~ScriptArithmetic();
    ScriptArithmetic(const ScriptArithmetic&) = delete;
    ScriptArithmetic& operator=(const ScriptArithmetic&) = delete;
};

// Writes the result line of the three values, or a message on standard
// error for the first value refused; gives the exit code (0, 1 when the
// line cannot be written, 2 for a refused value).
int convert_arguments(const std::string_view (&values)[3]);

}  // namespace archours
