// Results that must be the same bits on every platform: number texts of
// random Single patterns and result lines of the dialogue for random typed
// arcs, each under every arithmetic form. One build prints them, another
// checks them.
//
//   same_bits print            the results, one a line
//   same_bits check < FILE     the same results made here; counts, and
//                              exit 1 on any difference
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "console/line_input.h"
#include "console/number_text.h"
#include "conversion/arc_to_time.h"
#include "platform_double.h"
#include "runtime/arithmetic/real_arithmetic.h"

using namespace archours;

namespace {

// Both counts are per arithmetic form, so one form gives 25000 lines and two give 50000. The
// printing and the checking build must agree on them, because lines are compared by position.
constexpr int number_samples = 20000;
constexpr int dialogue_samples = 5000;

// The software form comes first and x87 only where the build has it. A listing from a build with
// both therefore still lines up with a software-only build for its first half, and each line after
// that counts as a difference.
std::vector<const ArithmeticForm*> forms() {
    std::vector<const ArithmeticForm*> all{&software_arithmetic};
#ifdef ARCHOURS_HAVE_X87
    all.push_back(&x87_arithmetic);
#endif
    return all;
}

std::string hex(Single x) {
    char text[12];
    std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(std::bit_cast<std::uint32_t>(x)));
    return text;
}

// A typed arc value: sign, digits, maybe a point and an exponent.
std::string typed_decimal(std::mt19937_64& g) {
    // The draws come straight from the generator, whose output the C++ standard fixes, and are
    // reduced with %. The standard's distributions may differ between libraries and would give
    // each build other inputs. Adding, dropping or reordering a draw changes every later sample.
    std::string s;
    if (g() % 4 == 0) s += '-';
    const int digits = 1 + static_cast<int>(g() % 9);
    // The range runs two past the last digit's index: with 3 digits, 0 to 2 put the point before
    // that digit, while 3 and 4 leave it out. A text can start with a point but never ends its
    // digits with one.
    const int point = static_cast<int>(g() % static_cast<unsigned>(digits + 2));
    for (int i = 0; i < digits; ++i) {
        if (i == point) s += '.';
        s += static_cast<char>('0' + g() % 10);
    }
    if (g() % 8 == 0) {
        s += 'E';
        s += std::to_string(static_cast<int>(g() % 7) - 3);
    }
    return s;
}

// The result line as the dialogue lays it out, with the bits behind it.
std::string result_line(const std::string& d, const std::string& m, const std::string& s) {
    const ParseOutcome pd = parse_single(d), pm = parse_single(m), ps = parse_single(s);
    if (pd.kind != ParseOutcome::accepted || pm.kind != ParseOutcome::accepted || ps.kind != ParseOutcome::accepted) {
        // A refused text still gives a full line, with kind, error and value bits of all three
        // parses, so refusals are compared between builds too.
        std::string outcomes = "not accepted:";
        for (const ParseOutcome& p : {pd, pm, ps}) {
            outcomes += ' ';
            outcomes += std::to_string(p.kind) + "/" + std::to_string(p.error) + "/";
            outcomes += hex(p.value);
        }
        return outcomes;
    }
    const ArcToTime t = convert_arc_to_time(pd.value, pm.value, ps.value, [](int) {});
    // The bits are those of time_seconds, while the text shows shown_seconds, so a difference that
    // the shown figure hides still changes the line.
    return hex(t.time_hours) + " " + hex(t.time_minutes) + " " + hex(t.time_seconds) + " |         " +
           format_single(t.time_hours).str() + " Hs.   " + format_single(t.time_minutes).str() + " Min.   " +
           format_single(t.shown_seconds).str() + " Sec.";
}

std::vector<std::string> results() {
    std::vector<std::string> lines;
    for (const ArithmeticForm* form : forms()) {
        // The form is selected globally and must be set before the calls below, which take no form
        // argument.
        use_arithmetic(*form);
        // Seeded anew for each form, so every form gets the same patterns and typed arcs.
        std::mt19937_64 g(20261224);
        for (int i = 0; i < number_samples; ++i) {
            // Keeps the low 32 bits of the draw, so infinities, NaNs and denormals can turn up
            // among the numbers.
            const auto bits = static_cast<std::uint32_t>(g());
            lines.push_back(std::string("N ") + form->name + " " + hex(std::bit_cast<Single>(bits)) + " " +
                            format_single(std::bit_cast<Single>(bits)).str());
        }
        for (int i = 0; i < dialogue_samples; ++i) {
            // Declarators in one declaration are evaluated left to right. As arguments of a single
            // call, the three draws could come in another order under another compiler.
            const std::string d = typed_decimal(g), m = typed_decimal(g), s = typed_decimal(g);
            lines.push_back(std::string("D ") + form->name + " " + d + " " + m + " " + s + " " + result_line(d, m, s));
        }
    }
    return lines;
}

int check() {
    const std::vector<std::string> mine = results();
    std::size_t numbers = 0, lines_of_dialogue = 0, differ = 0, read = 0;
    std::string theirs;
    while (std::getline(std::cin, theirs)) {
        // A listing written in text mode on Windows ends its lines in CR LF, and getline elsewhere
        // leaves the CR.
        if (!theirs.empty() && theirs.back() == '\r') theirs.pop_back();
        if (read < mine.size() && theirs == mine[read]) {
            (theirs[0] == 'N' ? numbers : lines_of_dialogue) += 1;
        } else {
            if (differ < 10)
                std::cout << "differs: " << theirs << "\n   here: " << (read < mine.size() ? mine[read] : "") << "\n";
            ++differ;
        }
        ++read;
    }
    // A listing that stops early adds just one difference, however many lines it lacks; empty
    // input fails this way too.
    if (read != mine.size()) ++differ;
    std::cout << read << " lines read, " << mine.size() << " made here: " << numbers << " number texts and "
              << lines_of_dialogue << " result lines equal, " << differ << " differences\n";
    return differ == 0 && read > 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    // Installed before any result is made, and alive until main returns, since set_platform is
    // handed its address.
    TestPlatform quiet;
    set_platform(&quiet);
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "print") {
        for (const std::string& line : results()) std::cout << line << '\n';
        return 0;
    }
    if (mode == "check") return check();
    std::cerr << "usage: same_bits print | check < FILE\n";
    return 2;
}
