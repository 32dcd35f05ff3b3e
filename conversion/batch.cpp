#include "conversion/batch.h"

#include <cstring>

#include "conversion/script_forms.h"
#include "runtime/plain_streams.h"

namespace archours {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

constexpr std::string_view stray_comma = "a comma with no value before or after it";

BatchFields refused(std::string_view problem) {
    BatchFields f;
    f.kind = BatchFields::refused;
    f.problem = problem;
    return f;
}

std::string_view without_carriage_return(std::string_view text) {
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    return text;
}

// Result lines gathered and written a chunk at a time, and whenever the
// input may keep the program waiting, so that a reader sees each result as
// soon as its line has come.
class BatchOutput {
public:
    BatchOutput() { pending_.reserve(chunk + 256); }
    void add_line(std::string_view text) {
        pending_ += text;
        pending_ += '\n';
        if (pending_.size() >= chunk) flush();
    }
    void flush() {
        if (!failed_ && !pending_.empty()) failed_ = !write_plain_output(pending_);
        pending_.clear();
    }
    bool failed() const { return failed_; }

private:
    static constexpr std::size_t chunk = 65536;
    std::string pending_;
    bool failed_ = false;
};

// The result line of one input line, or why there is none.
std::string convert_line(InputLines::Outcome outcome, std::string_view text, BatchOutput& out) {
    if (outcome == InputLines::too_long)
        return "longer than " + std::to_string(InputLines::longest_line) + " characters";
    const BatchFields fields = split_batch_line(text);
    if (fields.kind == BatchFields::skipped) return {};
    if (fields.kind == BatchFields::refused) return fields.problem;
    Single read[3];
    for (std::size_t i = 0; i < 3; ++i) {
        const ValueReading r = read_value(fields.values[i]);
        if (r.problem != ValueProblem::none) return refusal_text(i, fields.values[i], r.problem);
        read[i] = r.value;
    }
    out.add_line(converted_line(read[0], read[1], read[2]));
    return {};
}

}  // namespace

BatchFields split_batch_line(std::string_view line) {
    BatchFields fields;
    fields.kind = BatchFields::three_values;
    std::size_t i = 0, count = 0;
    while (i < line.size() && is_blank(line[i])) ++i;
    if (i == line.size() || line[i] == '#') return BatchFields{};
    bool after_value = false, comma = false;  // comma: one since the last value
    while (i < line.size()) {
        const char c = line[i];
        if (is_blank(c)) {
            ++i;
        } else if (c == ',') {
            if (!after_value || comma) return refused(stray_comma);
            comma = true;
            ++i;
        } else {
            const std::size_t start = i;
            while (i < line.size() && !is_blank(line[i]) && line[i] != ',') ++i;
            if (count < 3) fields.values[count] = line.substr(start, i - start);
            ++count;
            after_value = true;
            comma = false;
        }
    }
    if (comma) return refused(stray_comma);
    if (count != 3) return refused("expected three values, found " + std::to_string(count));
    return fields;
}

void InputLines::received(std::size_t count) {
    if (count == 0) at_end_ = true;
    end_ += count;
}

InputLines::Outcome InputLines::next(std::string_view& text) {
    const char* const start = buffer_.data() + begin_;
    if (const void* found = std::memchr(start, '\n', end_ - begin_)) {
        const auto length = static_cast<std::size_t>(static_cast<const char*>(found) - start);
        begin_ += length + 1;
        text = without_carriage_return({start, length});
        if (skipping_) {
            skipping_ = false;
            return too_long;
        }
        return text.size() > longest_line ? too_long : line;
    }
    // No line end at hand: what there is moves to the front, unless it is
    // already too long (one more byte for a CR before the LF).
    if (skipping_ || end_ - begin_ > longest_line + 1) {
        skipping_ = true;
        end_ = 0;
    } else {
        std::memmove(buffer_.data(), start, end_ - begin_);
        end_ -= begin_;
    }
    begin_ = 0;
    if (!at_end_) return needs_input;
    if (skipping_) {
        skipping_ = false;
        return too_long;
    }
    if (end_ == 0) return end;
    text = without_carriage_return({buffer_.data(), end_});
    begin_ = end_;
    return text.size() > longest_line ? too_long : line;
}

namespace {

// The next chunk of input, the results so far written first: whoever waits
// for them gets them before the program waits. False when it cannot be read.
bool take_input(InputLines& lines, BatchOutput& out) {
    out.flush();
    const std::span<char> room = lines.room();
    const long count = read_plain_input(room.data(), room.size());
    if (count == plain_input_failed) return false;
    lines.received(static_cast<std::size_t>(count));
    return true;
}

}  // namespace

int run_batch() {
    const ScriptArithmetic arithmetic;
    BatchOutput out;
    InputLines lines;
    bool any_refused = false;
    std::string_view text;
    for (unsigned long long number = 1; !out.failed();) {
        const InputLines::Outcome outcome = lines.next(text);
        if (outcome == InputLines::end) break;
        if (outcome == InputLines::needs_input) {
            if (take_input(lines, out)) continue;
            write_plain_error("archours: standard input cannot be read\n");
            return 1;
        }
        if (const std::string problem = convert_line(outcome, text, out); !problem.empty()) {
            any_refused = true;
            out.flush();
            write_plain_error("archours: line " + std::to_string(number) + ": " + problem + "\n");
        }
        ++number;
    }
    out.flush();
    if (out.failed()) {
        write_plain_error(cannot_write_message);
        return 1;
    }
    return any_refused ? 1 : 0;
}

}  // namespace archours
