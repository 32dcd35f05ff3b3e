// Code page 437, the PC's character set, and Unicode: every one of the 256
// codes has a glyph, 0-31 and 127 included (the display shows them as
// pictures, never as controls).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace archours {

// The glyph of a code as a Unicode scalar. Code 0 shows as a blank.
char32_t cp437_to_unicode(std::uint8_t code);

// The code that shows `c`, if any. The blank maps to 32, never to 0.
std::optional<std::uint8_t> unicode_to_cp437(char32_t c);

// Appends the UTF-8 form of a code's glyph.
void append_cp437_utf8(std::string& out, std::uint8_t code);
// A Unicode character in UTF-8.
void append_utf8(std::string& out, char32_t c);

}  // namespace archours
