// --batch: lines of three values from files or standard input, one result
// line or row for each, streamed in bounded memory.
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "conversion/script_forms.h"

namespace archours {

// One input line, taken apart. Values are separated by a run of blanks and
// tabs holding at most one comma; unlike a typed line, a blank ends a value.
struct BatchFields {
    enum Kind {
        skipped,  // empty, blanks only, or a comment (# first)
        three_values,
        refused,  // `problem` says why
    };
    Kind kind = skipped;
    std::array<std::string_view, 3> values{};
    std::string problem;
};

BatchFields split_batch_line(std::string_view line);

// The lines of a stream given in chunks, each without its LF or CR LF; the
// last one may lack its line end. A line longer than longest_line is not
// kept, only noted, so that memory stays bounded whatever comes. The caller
// reads: when no whole line is left, next() asks for more.
class InputLines {
public:
    static constexpr std::size_t longest_line = 4096;

    enum Outcome {
        line,         // in `text`, valid until the next call
        too_long,     // a line not kept
        needs_input,  // read into room(), then received()
        end,
    };
    Outcome next(std::string_view& text);

    std::span<char> room() { return {buffer_.data() + end_, buffer_.size() - end_}; }
    // `count` bytes read into room(); 0 at the end of the stream.
    void received(std::size_t count);
    // Ready for another stream.
    void restart();

private:
    std::array<char, 65536> buffer_;
    std::size_t begin_ = 0, end_ = 0;
    bool at_end_ = false, skipping_ = false;
};

enum class BatchFormat {
    text,  // the result line, refusals on standard error
    tsv,   // a header, then a row of tab-separated fields for each line
    json,  // one JSON object a line
};

// One line read and not skipped, for the machine formats.
struct BatchRow {
    std::string_view file;  // as given; "-" for standard input
    unsigned long long line = 0;
    std::array<std::string_view, 3> values{};  // as given, when the line holds three
    bool three_values = false;
    ResultNumbers results;  // when converted
    std::string error;      // why not, when refused
};

std::string tsv_header();
// Each with its line end.
std::string tsv_row(const BatchRow& row);
std::string json_row(const BatchRow& row);

struct BatchRequest {
    BatchFormat format = BatchFormat::text;
    std::vector<std::string_view> files;  // none: standard input; "-" names it
};

// The whole of --batch; gives the exit code: 0, or 1 when a line was
// refused, a file could not be read or a stream failed.
int run_batch(const BatchRequest& request);

}  // namespace archours
