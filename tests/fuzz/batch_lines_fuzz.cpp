// The --batch line reader fed a stream in chunks whose sizes the input
// chooses, against a plain split of the whole stream: the same lines, the
// same overlong ones noted, whatever the chunks, line ends and lengths.
//   input: byte 0 = n (its low 4 bits), then n bytes of chunk sizes (each
//   plus 1, taken in turn), then the stream
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "conversion/batch.h"

using namespace archours;

namespace {

void require(bool condition) {
    if (!condition) std::abort();
}

constexpr std::string_view too_long_mark = "\x01<too long>";

// Lines end at LF, a CR before it is dropped, a last line without its LF is
// a line, and one longer than the limit is only marked.
std::vector<std::string> plain_split(std::string_view stream) {
    std::vector<std::string> lines;
    while (!stream.empty()) {
        const std::size_t end = stream.find('\n');
        std::string_view line = stream.substr(0, end);
        stream.remove_prefix(end == std::string_view::npos ? stream.size() : end + 1);
        if (line.ends_with('\r')) line.remove_suffix(1);
        lines.emplace_back(line.size() > InputLines::longest_line ? too_long_mark : line);
    }
    return lines;
}

std::vector<std::string> read_in_chunks(std::string_view stream, std::span<const std::uint8_t> sizes) {
    static InputLines lines;  // 64 KiB: once, not on the stack at each run
    lines.restart();
    std::vector<std::string> out;
    std::size_t piece = 0;
    for (std::string_view text;;) {
        switch (lines.next(text)) {
        case InputLines::line: out.emplace_back(text); break;
        case InputLines::too_long: out.emplace_back(too_long_mark); break;
        case InputLines::end: return out;
        case InputLines::needs_input: {
            const std::span<char> room = lines.room();
            require(!room.empty());
            const std::size_t wanted = sizes.empty() ? stream.size() : sizes[piece++ % sizes.size()] + 1u;
            const std::size_t n = std::min({wanted, room.size(), stream.size()});
            std::memcpy(room.data(), stream.data(), n);
            stream.remove_prefix(n);
            lines.received(n);
            break;
        }
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t count = std::min<std::size_t>(data[0] & 15u, size - 1);
    const std::span<const std::uint8_t> sizes(data + 1, count);
    const std::string_view stream(reinterpret_cast<const char*>(data + 1 + count), size - 1 - count);
    require(read_in_chunks(stream, sizes) == plain_split(stream));
    return 0;
}
