/*
 * Converts lines of three arc values from files or standard input and writes the results as plain
 * text, TSV or JSON. run_batch passes one InputLines and one BatchOutput through the sources in
 * turn; convert_source takes lines from the first and hands them to the second, and take_input
 * refills the buffer when no complete line is left. Line texts and the values split from them are
 * views into that buffer, so a line must be dealt with before the next is asked for. A refused
 * line or unreadable source lets the run go on but makes its exit status 1, while failed output
 * ends it.
 */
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

// Takes off a single CR, so that CR LF and LF line ends read alike; a second CR stays part of the
// text.
std::string_view without_carriage_return(std::string_view text) {
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    return text;
}

}  // namespace

// Values are parted by blanks, by one comma, or by both: "12, 30 45" gives three. The values
// returned are views into `line`.
BatchFields split_batch_line(std::string_view line) {
    BatchFields fields;
    fields.kind = BatchFields::three_values;
    std::size_t i = 0, count = 0;
    while (i < line.size() && is_blank(line[i])) ++i;
    // A # marks a comment only as the first character after leading blanks; further on it belongs
    // to a value.
    if (i == line.size() || line[i] == '#') return BatchFields{};
    bool after_value = false, comma = false;  // comma: one since the last value
    while (i < line.size()) {
        const char c = line[i];
        if (is_blank(c)) {
            ++i;
        } else if (c == ',') {
            // Refuses ",12", where no value came before, and "12,,30", where the second comma
            // follows another with no value between.
            if (!after_value || comma) return refused(stray_comma);
            comma = true;
            ++i;
        } else {
            const std::size_t start = i;
            while (i < line.size() && !is_blank(line[i]) && line[i] != ',') ++i;
            // Values past the third are counted but not stored, which keeps within the array and
            // lets the message give the number found.
            if (count < 3) fields.values[count] = line.substr(start, i - start);
            ++count;
            after_value = true;
            comma = false;
        }
    }
    // A comma at the end, as in "1,2,3,", is still open here and is refused before the count is
    // looked at.
    if (comma) return refused(stray_comma);
    if (count != 3) return refused("expected three values, found " + std::to_string(count));
    return fields;
}

// Without clearing at_end_, the next source would seem to be at its end before anything was read.
void InputLines::restart() {
    begin_ = end_ = 0;
    at_end_ = skipping_ = false;
}

// A count of 0 means the end of the input; otherwise the bytes must already stand in the buffer
// after end_.
void InputLines::received(std::size_t count) {
    if (count == 0) at_end_ = true;
    end_ += count;
}

// Gives the next line up to its LF, or says why there is none. After needs_input the caller has to
// add input through received and call again; the search then starts over from the beginning of the
// partial line.
InputLines::Outcome InputLines::next(std::string_view& text) {
    const char* const start = buffer_.data() + begin_;
    if (const void* found = std::memchr(start, '\n', end_ - begin_)) {
        const auto length = static_cast<std::size_t>(static_cast<const char*>(found) - start);
        begin_ += length + 1;
        text = without_carriage_return({start, length});
        // This LF ends a line whose beginning was already dropped, so the whole line is reported
        // once, here, and counts as one.
        if (skipping_) {
            skipping_ = false;
            return too_long;
        }
        return text.size() > longest_line ? too_long : line;
    }
    // No line end at hand: what there is moves to the front, unless it is
    // already too long (one more byte for a CR before the LF).
    if (skipping_ || end_ - begin_ > longest_line + 1) {
        // The bytes of an over-long line are thrown away as they come, so a line of any length
        // passes through the fixed buffer.
        skipping_ = true;
        end_ = 0;
    } else {
        // The two ranges may overlap, hence memmove. With begin_ 900 and end_ 1000, the 100 bytes
        // left move to the front and end_ becomes 100; begin_ must keep its old value until that
        // is worked out.
        std::memmove(buffer_.data(), start, end_ - begin_);
        end_ -= begin_;
    }
    begin_ = 0;
    if (!at_end_) return needs_input;
    // An over-long last line without an LF is still reported; clearing the flag lets the next call
    // return end.
    if (skipping_) {
        skipping_ = false;
        return too_long;
    }
    if (end_ == 0) return end;
    text = without_carriage_return({buffer_.data(), end_});
    // The last line had no LF. Marking it as used up makes the next call find nothing and return
    // end.
    begin_ = end_;
    return text.size() > longest_line ? too_long : line;
}

namespace {

// Escaped tabs and line ends cannot break the row into extra fields or lines. The backslash is
// doubled so that a typed \t stays distinct from a real tab.
void append_tsv_field(std::string& out, std::string_view text) {
    for (const char c : text) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        default: out += c;
        }
    }
}

// A JSON string: well-formed UTF-8 as it is, the controls escaped, and a
// byte that begins no UTF-8 character as U+FFFD, so that the row is valid.
void append_json_string(std::string& out, std::string_view text) {
    static constexpr char hex[] = "0123456789abcdef";
    out += '"';
    while (!text.empty()) {
        const auto byte = static_cast<unsigned char>(text[0]);
        const std::size_t length = utf8_length(text);
        if (byte == '"' || byte == '\\') {
            out += '\\';
            out += text[0];
        } else if (byte < 0x20) {
            out += "\\u00";
            out += hex[byte >> 4];
            out += hex[byte & 15];
        } else if (length == 0) {
            out += "\\ufffd";
        } else {
            out += text.substr(0, length);
        }
        // A byte that begins no character has length 0; one byte is dropped all the same, or the
        // loop would not end.
        text.remove_prefix(length == 0 ? 1 : length);
    }
    out += '"';
}

// Begins with a comma, so another member must already stand in the object. The name is written
// unescaped and must need no escaping.
void append_json_field(std::string& out, std::string_view name, std::string_view text, bool present) {
    out += ",\"";
    out += name;
    out += "\":";
    if (present) {
        append_json_string(out, text);
    } else {
        out += "null";
    }
}

// json_row pairs these names with the values and results by index, so their order must match;
// tsv_header lists the same names in the same order.
constexpr std::string_view value_fields[3] = {"arc_degrees", "arc_minutes", "arc_seconds"};
constexpr std::string_view result_fields[3] = {"time_hours", "time_minutes", "time_seconds"};

std::array<std::string_view, 3> result_texts(const BatchRow& row) {
    return {row.results.hours, row.results.minutes, row.results.seconds};
}

}  // namespace

std::string tsv_header() {
    return "file\tline\tarc_degrees\tarc_minutes\tarc_seconds\ttime_hours\ttime_minutes\ttime_seconds\terror\n";
}

// Writes nine fields whatever happened to the line, leaving empty those it has no text for, so the
// columns stay under their headings.
std::string tsv_row(const BatchRow& row) {
    std::string out;
    append_tsv_field(out, row.file);
    out += '\t';
    out += std::to_string(row.line);
    for (const std::string_view value : row.values) {
        out += '\t';
        append_tsv_field(out, value);
    }
    for (const std::string_view result : result_texts(row)) {
        out += '\t';
        out += result;
    }
    out += '\t';
    append_tsv_field(out, row.error);
    out += '\n';
    return out;
}

// An empty error means the line was converted. A line whose value was refused keeps its three arc
// texts and gets null results; one that did not split into three has null for both.
std::string json_row(const BatchRow& row) {
    std::string out = "{\"file\":";
    append_json_string(out, row.file);
    out += ",\"line\":";
    out += std::to_string(row.line);
    const bool converted = row.error.empty();
    for (std::size_t i = 0; i < 3; ++i) append_json_field(out, value_fields[i], row.values[i], row.three_values);
    const auto results = result_texts(row);
    for (std::size_t i = 0; i < 3; ++i) append_json_field(out, result_fields[i], results[i], converted);
    append_json_field(out, "error", row.error, !converted);
    out += "}\n";
    return out;
}

namespace {

// One stream of lines: a named file, or standard input.
struct Source {
    std::string_view name;  // as given; empty for standard input unnamed
    bool standard_input = false;

    std::string_view row_name() const { return name.empty() ? "-" : name; }
    // Where a message puts a line: "line 12: ", or "data.txt:12: ".
    std::string place(unsigned long long line) const {
        if (name.empty()) return "line " + std::to_string(line) + ": ";
        return shown_safely(name) + ":" + std::to_string(line) + ": ";
    }
    long read(char* buffer, std::size_t size) const {
        return standard_input ? read_plain_input(buffer, size) : read_plain_file(buffer, size);
    }
    std::string unreadable_message() const {
        if (standard_input) return "archours: standard input cannot be read\n";
        return "archours: " + shown_safely(name) + ": cannot be read: " + plain_file_problem() + "\n";
    }
};

// The output gathered and written a chunk at a time, and whenever the input
// may keep the program waiting, so that a reader sees each result as soon
// as its line has come.
class BatchOutput {
public:
    // The header waits in the buffer like any row, so it is written even when the input holds no
    // lines. The reserve leaves room for a row that runs past the chunk size.
    explicit BatchOutput(BatchFormat format) : format_(format) {
        pending_.reserve(chunk + 256);
        if (format_ == BatchFormat::tsv) pending_ += tsv_header();
    }
    // One line read: its result line or row, or its refusal.
    void convert(const Source& source, unsigned long long number, InputLines::Outcome outcome, std::string_view text);
    // After a failed write nothing more is attempted, but the buffer is still emptied so that it
    // cannot keep growing.
    void flush() {
        if (!failed_ && !pending_.empty()) failed_ = !write_plain_output(pending_);
        pending_.clear();
    }
    bool failed() const { return failed_; }
    bool refused_any() const { return refused_any_; }

private:
    void add(std::string_view text) {
        pending_ += text;
        if (pending_.size() >= chunk) flush();
    }
    void refuse(const Source& source, BatchRow& row, std::string problem);

    static constexpr std::size_t chunk = 65536;
    BatchFormat format_;
    std::string pending_;
    bool failed_ = false, refused_any_ = false;
};

void BatchOutput::refuse(const Source& source, BatchRow& row, std::string problem) {
    refused_any_ = true;
    if (format_ == BatchFormat::text) {
        // The results gathered so far go out before the message, so that the two streams keep the
        // order of the input lines.
        flush();
        write_plain_error("archours: " + source.place(row.line) + problem + "\n");
        return;
    }
    row.error = std::move(problem);
    add(format_ == BatchFormat::tsv ? tsv_row(row) : json_row(row));
}

// Stops at the first problem: too long, badly split, then each value in order. A skipped line
// leaves no output, though the caller still counts it.
void BatchOutput::convert(const Source& source, unsigned long long number, InputLines::Outcome outcome,
                          std::string_view text) {
    BatchRow row;
    row.file = source.row_name();
    row.line = number;
    if (outcome == InputLines::too_long)
        return refuse(source, row, "longer than " + std::to_string(InputLines::longest_line) + " characters");
    const BatchFields fields = split_batch_line(text);
    if (fields.kind == BatchFields::skipped) return;
    if (fields.kind == BatchFields::refused) return refuse(source, row, fields.problem);
    // Set before the values are read, so that a row refused for one of them still shows all three
    // as typed.
    row.values = fields.values;
    row.three_values = true;
    Single read[3];
    for (std::size_t i = 0; i < 3; ++i) {
        const ValueReading r = read_value(fields.values[i]);
        if (r.problem != ValueProblem::none) return refuse(source, row, refusal_text(i, fields.values[i], r.problem));
        read[i] = r.value;
    }
    // The text is appended directly and only the line end goes through add, so the chunk size is
    // checked once the line is complete.
    if (format_ == BatchFormat::text) {
        pending_ += converted_line(read[0], read[1], read[2]);
        return add("\n");
    }
    row.results = result_numbers(read[0], read[1], read[2]);
    add(format_ == BatchFormat::tsv ? tsv_row(row) : json_row(row));
}

// The next chunk of input, the results so far written first: whoever waits
// for them gets them before the program waits. False when it cannot be read.
bool take_input(const Source& source, InputLines& lines, BatchOutput& out) {
    out.flush();
    const std::span<char> room = lines.room();
    const long count = source.read(room.data(), room.size());
    // The failure value has to be caught before the cast to an unsigned count. A count of 0 goes
    // on to received, which takes it as the end.
    if (count == plain_input_failed) return false;
    lines.received(static_cast<std::size_t>(count));
    return true;
}

// The lines of one source, to its end or until it or the output fails;
// false when it cannot be read.
bool convert_source(const Source& source, InputLines& lines, BatchOutput& out) {
    // `number` rises for skipped and over-long lines too, so that messages name the line as it
    // stands in the source; a refill does not raise it.
    lines.restart();
    std::string_view text;
    for (unsigned long long number = 1; !out.failed();) {
        const InputLines::Outcome outcome = lines.next(text);
        if (outcome == InputLines::end) break;
        if (outcome == InputLines::needs_input) {
            if (take_input(source, lines, out)) continue;
            return false;
        }
        out.convert(source, number, outcome, text);
        ++number;
    }
    return true;
}

std::vector<Source> sources_of(const BatchRequest& request) {
    if (request.files.empty()) return {Source{"", true}};
    std::vector<Source> sources;
    for (const std::string_view name : request.files) sources.push_back({name, name == "-"});
    return sources;
}

// A file that cannot be opened or read is reported, and the next one read.
bool read_source(const Source& source, InputLines& lines, BatchOutput& out) {
    // The copy supplies the terminating NUL, which a string_view does not promise.
    if (!source.standard_input && !open_plain_file(std::string(source.name).c_str())) {
        out.flush();
        write_plain_error(source.unreadable_message());
        return false;
    }
    const bool read = convert_source(source, lines, out);
    if (!source.standard_input) close_plain_file();
    if (read) return true;
    out.flush();
    write_plain_error(source.unreadable_message());
    return false;
}

}  // namespace

int run_batch(const BatchRequest& request) {
    const ScriptArithmetic arithmetic;
    BatchOutput out(request.format);
    InputLines lines;
    bool all_read = true;
    for (const Source& source : sources_of(request)) {
        if (!read_source(source, lines, out)) all_read = false;
        if (out.failed()) break;
    }
    // Comes before the check, since a failure in writing the last chunk shows only now.
    out.flush();
    if (out.failed()) {
        write_plain_error(cannot_write_message);
        return 1;
    }
    return all_read && !out.refused_any() ? 0 : 1;
}

}  // namespace archours
