// A --batch line taken apart into values, against a second reading of the
// rule: values are runs of bytes other than blank, tab and comma; between
// two of them, and nowhere else, a comma may stand, one at most. Each value
// then goes through the grammar, which must take it or refuse it.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "conversion/batch.h"
#include "conversion/script_forms.h"

using namespace archours;

namespace {

void require(bool condition) {
    if (!condition) std::abort();
}

bool separator(char c) { return c == ' ' || c == '\t' || c == ','; }

struct Reading {
    bool skipped = false;
    bool comma_out_of_place = false;
    std::vector<std::string_view> values;
};

Reading read_by_runs(std::string_view line) {
    Reading r;
    const std::size_t first = line.find_first_not_of(" \t");
    if (first == std::string_view::npos || line[first] == '#') {
        r.skipped = true;
        return r;
    }
    std::size_t i = 0;
    while (i < line.size()) {
        const std::size_t start = i;
        while (i < line.size() && separator(line[i])) ++i;
        const std::string_view gap = line.substr(start, i - start);
        const auto commas = static_cast<std::size_t>(std::count(gap.begin(), gap.end(), ','));
        const bool at_an_end = r.values.empty() || i == line.size();
        if (commas > 1 || (commas == 1 && at_an_end)) r.comma_out_of_place = true;
        const std::size_t value_start = i;
        while (i < line.size() && !separator(line[i])) ++i;
        if (i > value_start) r.values.push_back(line.substr(value_start, i - value_start));
    }
    return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const ScriptArithmetic arithmetic;
    const std::string_view line(reinterpret_cast<const char*>(data), size);
    const BatchFields fields = split_batch_line(line);
    const Reading want = read_by_runs(line);
    if (want.skipped) {
        require(fields.kind == BatchFields::skipped);
    } else if (want.comma_out_of_place) {
        require(fields.kind == BatchFields::refused && fields.problem == "a comma with no value before or after it");
    } else if (want.values.size() != 3) {
        require(fields.kind == BatchFields::refused &&
                fields.problem == "expected three values, found " + std::to_string(want.values.size()));
    } else {
        require(fields.kind == BatchFields::three_values);
        for (std::size_t i = 0; i < 3; ++i) {
            require(fields.values[i] == want.values[i]);
            const ValueReading r = read_value(fields.values[i]);
            require(r.problem != ValueProblem::none || r.value == r.value);  // a value taken is no NaN
        }
    }
    return 0;
}
