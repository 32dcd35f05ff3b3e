// The arguments sorted into options and values, for any words (the input
// cut at its NUL bytes): each value is an argument, in the order given; all
// after the first "--" are values; a word that is no option is a value or
// the word of --format; and a refusal, which a terminal will show, holds no
// control byte.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "conversion/command_line.h"

using namespace archours;

namespace {

void require(bool condition) {
    if (!condition) std::abort();
}

std::vector<std::string> words_of(std::string_view input) {
    std::vector<std::string> words = {"archours"};
    while (words.size() < 24) {
        const std::size_t end = input.find('\0');
        words.emplace_back(input.substr(0, end));
        if (end == std::string_view::npos) break;
        input.remove_prefix(end + 1);
    }
    return words;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::string> words = words_of({reinterpret_cast<const char*>(data), size});
    std::vector<const char*> argv;
    for (const std::string& w : words) argv.push_back(w.c_str());
    const SortedArguments a = sort_arguments(static_cast<int>(argv.size()), argv.data());

    // The values, a subsequence of the arguments.
    std::size_t next = 1;
    for (const std::string_view value : a.values) {
        while (next < words.size() && words[next] != value) ++next;
        require(next < words.size());
        ++next;
    }
    // Before the first "--", every word without a dash in front is a value,
    // but the word that --format takes; after it every word is a value.
    std::size_t expected = 0, ended_at = 0;
    for (std::size_t i = 1; i < words.size(); ++i) {
        const std::string& w = words[i];
        if (ended_at != 0 || (!w.starts_with('-'))) {
            ++expected;
        } else if (w == "--") {
            ended_at = i;
        } else if (w == "--format") {
            ++i;
        }
    }
    require(a.values.size() >= expected);
    if (ended_at != 0) {
        const std::size_t after = words.size() - ended_at - 1;
        require(a.values.size() >= after);
        for (std::size_t k = 0; k < after; ++k)
            require(a.values[a.values.size() - after + k] == words[ended_at + 1 + k]);
    }
    for (const char c : a.refusal) require(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F);
    if (!a.answer.empty()) require(a.answer == "--help" || a.answer == "-h" || a.answer == "--version");
    return 0;
}
