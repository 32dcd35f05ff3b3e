/*
 * Turns argv into an exit code or a request to run the dialogue. Sorting comes first and writes
 * nothing: a left-to-right pass fills a SortedArguments, then a second check judges the options
 * together, since they may come in any order. Only after that is anything acted on: a refusal ends
 * the run before any answer, conversion or batch starts. The sorted values are views into argv,
 * which must therefore outlive them.
 */
#include "conversion/command_line.h"

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "conversion/batch.h"
#include "conversion/script_forms.h"
#include "conversion/version.h"
#include "runtime/plain_streams.h"

namespace archours {
namespace {

// Kept apart from the rest because a wrong count of values shows these lines alone, on standard
// error; the help writes both parts on standard output.
constexpr std::string_view usage_line =
    "Usage: archours [--plain]\n"
    "  or:  archours [--] DEGREES MINUTES SECONDS\n"
    "  or:  archours --batch [--format text|tsv|json] [FILE...]\n"
    "  or:  archours --help | --version\n";

constexpr std::string_view usage_rest =
    "\n"
    "Converts an angle in degrees, minutes and seconds of arc into hours,\n"
    "minutes and seconds of time, at 15 degrees to the hour.\n"
    "\n"
    "Given the three values, it writes the result line on standard output:\n"
    "    $ archours 123 45 30\n"
    "    8 Hs.    15 Min.    1.999 Sec.\n"
    "Each value is read as a typed answer is: 123, -37.5, .5, 1.5E1, &H10\n"
    "(blanks inside a number are left out; an empty value is 0). An argument\n"
    "that is a number is a value even when it starts with -; -- ends the\n"
    "options.\n"
    "\n"
    "With --batch it reads lines of three values from each FILE in turn (-\n"
    "or none: standard input) and writes one result line for each, in order:\n"
    "    $ printf '123 45 30\\n-37.5, 0, 0\\n' | archours --batch\n"
    "    8 Hs.    15 Min.    1.999 Sec.\n"
    "    -3 Hs.    30 Min.    0 Sec.\n"
    "The values are separated by blanks or tabs with at most one comma among\n"
    "them: here a blank ends a value, unlike in a typed answer. Empty lines\n"
    "and lines starting with # are skipped; a line that cannot be read is\n"
    "reported on standard error with its place (line 7, or data.txt:7), and\n"
    "the lines after it go on; so do the files after one that cannot be read.\n"
    "--format tsv writes a header and a row of tab-separated fields for each\n"
    "line read, --format json a JSON object a line: the file, the line\n"
    "number, the three values as given, the hours, minutes and seconds as the\n"
    "result line shows them, and the error for a line refused.\n"
    "\n"
    "With no argument it runs the dialogue. In a terminal it draws its\n"
    "screen, asks for the degrees, the minutes and the seconds, shows the\n"
    "result and waits for Enter. With standard input redirected it reads one\n"
    "line for each question and a fourth for the closing prompt; with\n"
    "standard output redirected it writes the screen's text as lines ending\n"
    "in CR LF:\n"
    "    printf '123\\n45\\n30\\n\\n' | archours\n"
    "With --plain, or on a terminal that cannot show the screen (TERM=dumb,\n"
    "as in Emacs' shell buffers), it runs the dialogue as lines: the screen's\n"
    "text line by line, each answer typed with the terminal's own line\n"
    "editing; for screen readers, serial consoles and logs.\n"
    "\n"
    "Keys, as in the old program (Enter answers, Ctrl-C breaks off):\n"
    "  Left Right Ctrl-Left Ctrl-Right Home End Ins Del Backspace Esc Ctrl-End Tab\n"
    "\n"
    "Exit status: 0 at the normal end; 1 after an error report (input ended\n"
    "early, a failing device), when --batch refused a line or could not read\n"
    "a file, or when standard output cannot be written; 2 for an unknown\n"
    "argument, a value refused or too many or too few values; 130 after a\n"
    "break; 255 after a low-level fatal report. A signal that is not a key\n"
    "ends it by that signal, the terminal put back first, and the shell shows\n"
    "128+n: 129 after SIGHUP, 131 after SIGQUIT, 143 after SIGTERM, and 130\n"
    "after SIGINT where it is no break (--batch, both streams redirected).\n"
    "\n"
    "Environment:\n"
    "  NO87       when set, compute in software even on an x87 (the results\n"
    "             are the same); the dialogue writes its value first, the\n"
    "             other forms do not\n"
    "  COLORTERM  truecolor or 24bit: the PC colours as 24-bit colours\n"
    "  NO_COLOR   set and not empty: no colour at all on the terminal\n"
    "  TERM       dumb: the dialogue as lines, as with --plain\n"
    "\n"
    "Options:\n"
    "  -h, --help     show this text and exit\n"
    "      --version  show the version, copyright and licence, and exit\n"
    "      --batch    convert the lines of the files, or of standard input\n"
    "      --format   WORD (with --batch): text, the result line (the default);\n"
    "                 tsv; json\n"
    "      --plain    the dialogue as lines, for any terminal\n"
    "      --         end the options: the arguments after it are values\n";

// ARCHOURS_VERSION must be a string literal, as it is joined to its neighbours at compile time.
constexpr std::string_view version_text = "archours " ARCHOURS_VERSION
                                          "\n"
                                          "Copyright (c) 2026 the archours developers\n"
                                          "Licence: MIT, whose text comes with the program (LICENSE in its sources).\n"
                                          "This is free software: you are free to change and redistribute it.\n"
                                          "There is NO WARRANTY, to the extent permitted by law.\n";

// An answer that cannot be written is a failure, as any failing stream is,
// and says so as the other forms do.
int write_answer(std::string_view text, std::string_view more = {}) {
    // A short count from fwrite means a failed write, and the second part is then not tried. An
    // empty `more` compares 0 with 0 and passes.
    const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size() &&
                         std::fwrite(more.data(), 1, more.size(), stdout) == more.size();
    // Standard output may be buffered, so a full disk or closed pipe may show only at the flush;
    // without it the exit code could be 0 for text that was lost.
    if (written && std::fflush(stdout) == 0) return 0;
    write_plain_error(cannot_write_message);
    return 1;
}

// Reached for any count but three without --batch, zero included: "archours --" reports "found 0".
int refuse_count(std::size_t found) {
    write_plain_error("archours: expected three values, found " + std::to_string(found) + "\n");
    write_plain_error(usage_line);
    return 2;
}

// A number such as -37.5 (or one too large, -1E40) is a value, not an
// option; "-", "-e" and "-d", which the grammar reads as 0, are not.
bool is_negative_value(std::string_view arg) {
    // The digit test must come before the grammar is asked, which would accept "-", "-e" and "-d"
    // as 0.
    if (arg.find_first_of("0123456789") == std::string_view::npos) return false;
    // Never used by name, but its lifetime matters: it starts the arithmetic that read_value works
    // on and resets it on return, so that nothing stays set up for the dialogue or a later
    // conversion.
    const ScriptArithmetic arithmetic;
    // A number with another problem still counts as a value, so that the conversion can refuse it
    // by name: -1E40 ends as "the degrees '-1E40' are too large", not as an unknown argument.
    return read_value(arg).problem != ValueProblem::not_a_number;
}

using Arguments = SortedArguments;

// The first refusal stands and later ones are dropped. An empty string means no refusal, so
// `message` must not be empty.
void refuse(Arguments& a, std::string message) {
    if (a.refusal.empty()) a.refusal = std::move(message);
}

// The argument is echoed through shown_safely, so that control characters in it reach the terminal
// as visible escapes.
std::string unknown(std::string_view arg) { return "unknown argument '" + shown_safely(arg) + "' (try --help)"; }

// --format WORD or --format=WORD; gives the index of the last argument taken.
int take_format(Arguments& a, int i, int argc, const char* const argv[]) {
    const std::string_view arg = argv[i];
    if (arg.starts_with("--format=")) {
        // 9 is the length of "--format=", so "--format=tsv" leaves "tsv".
        a.format = arg.substr(9);
        return i;
    }
    if (i + 1 < argc) {
        // The next argument is taken whatever it looks like: "--format --batch" makes "--batch"
        // the word, which is then refused as an unknown format.
        a.format = argv[i + 1];
        return i + 1;
    }
    refuse(a, "--format needs a word: text, tsv or json");
    return i;
}

// The order of the tests decides. Once "--" is seen everything is a value, so "-- --help" gives
// the value "--help"; negative numbers are picked out before the option names are compared.
Arguments sort_each(int argc, const char* const argv[], bool slash_help) {
    Arguments a;
    bool options_ended = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // Tested first because it does not start with "-" and would otherwise be taken as a value.
        if (slash_help && !options_ended && arg == "/?") {
            if (a.answer.empty()) a.answer = "--help";
        } else if (options_ended || !arg.starts_with('-') || arg == "-" || is_negative_value(arg)) {
            // Noted as well as kept, because --batch may still follow, as in "- --batch", where it
            // names standard input; check_combination decides once all is read.
            if (!options_ended && arg == "-") a.lone_dash = true;
            a.values.push_back(arg);
        } else if (arg == "--") {
            options_ended = true;
        } else if (arg == "--help" || arg == "-h" || arg == "--version") {
            if (a.answer.empty()) a.answer = arg;
        } else if (arg == "--batch") {
            a.batch = true;
        } else if (arg == "--plain") {
            a.plain = true;
        } else if (arg == "--format" || arg.starts_with("--format=")) {
            // The index moves to the last argument used, and the loop's own step then passes it;
            // otherwise the format word would be sorted again as a value.
            i = take_format(a, i, argc, argv);
        } else {
            refuse(a, unknown(arg));
        }
    }
    return a;
}

// What is wrong with the arguments taken together, if anything.
void check_combination(Arguments& a) {
    // This test comes before the one for --batch, so "--format xml" alone is reported as an
    // unknown format.
    if (!a.format.empty() && a.format != "text" && a.format != "tsv" && a.format != "json")
        refuse(a, "unknown format '" + shown_safely(a.format) + "' (text, tsv or json)");
    if (!a.format.empty() && !a.batch) refuse(a, "--format goes with --batch (try --help)");
    if (a.plain && (a.batch || !a.values.empty())) refuse(a, "--plain goes with the dialogue alone (try --help)");
    // Without --batch, "-" is no value (the grammar would read it as 0)
    // unless it comes after "--".
    if (!a.batch && a.lone_dash) refuse(a, unknown("-"));
}

// Words other than these fall to text; check_combination has by then refused all but "text" and
// the empty word.
BatchFormat format_of(std::string_view word) {
    if (word == "tsv") return BatchFormat::tsv;
    if (word == "json") return BatchFormat::json;
    return BatchFormat::text;
}

// Expects arguments without a refusal. A request for help or the version wins over --batch and
// over values, which are then ignored.
int answer_sorted(const Arguments& a) {
    if (a.answer == "--version") return write_answer(version_text);
    if (!a.answer.empty()) return write_answer(usage_line, usage_rest);
    // Here the values are file names, so their count is free.
    if (a.batch) return run_batch(BatchRequest{format_of(a.format), a.values});
    if (a.values.size() != 3) return refuse_count(a.values.size());
    // convert_arguments takes an array of exactly three; the count test above keeps these indexes
    // in range.
    const std::string_view values[3] = {a.values[0], a.values[1], a.values[2]};
    return convert_arguments(values);
}

}  // namespace

SortedArguments sort_arguments(int argc, const char* const argv[], bool slash_help) {
    Arguments a = sort_each(argc, argv, slash_help);
    check_combination(a);
    return a;
}

// Expects at least one argument: main goes straight to the dialogue without any, whereas here that
// would be refused as zero values.
ArgumentOutcome answer_arguments(int argc, const char* const argv[]) {
    const Arguments a = sort_arguments(argc, argv);
    // A refusal outranks even a request for help: "--help --bogus" writes the error and gives 2.
    if (!a.refusal.empty()) {
        write_plain_error("archours: " + a.refusal + "\n");
        return {.exit_code = 2};
    }
    // "--plain --help" shows the help and runs no dialogue.
    if (a.plain && a.answer.empty()) return {.run_dialogue = true, .plain = true};
    return {.exit_code = answer_sorted(a)};
}

}  // namespace archours
