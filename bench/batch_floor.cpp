// The floor that --batch is measured against: what a plain C++ program
// does for the same lines with the least work. It reads standard input in
// large chunks, takes three floats from each line with from_chars, converts
// in double (the same carries, not the old program's bits), writes the three
// numbers with to_chars into one buffer and writes that out when it fills.
//   batch_floor < LINES > RESULTS
#include <unistd.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {

char output[1 << 16];
std::size_t used = 0;

void flush_output() {
    for (std::size_t done = 0; done < used;) {
        const ssize_t n = write(1, output + done, used - done);
        if (n <= 0) std::_Exit(1);
        done += static_cast<std::size_t>(n);
    }
    used = 0;
}

void put(std::string_view text) {
    std::memcpy(output + used, text.data(), text.size());
    used += text.size();
}

void put_number(double x) {
    used = static_cast<std::size_t>(std::to_chars(output + used, output + sizeof output, x).ptr - output);
}

const char* skip_blanks(const char* p, const char* end) {
    while (p < end && (*p == ' ' || *p == '\t')) ++p;
    return p;
}

void convert_line(const char* p, const char* end) {
    float values[3] = {};
    for (float& v : values) {
        p = skip_blanks(p, end);
        p = std::from_chars(p, end, v).ptr;
    }
    double hours = values[0] / 15.0, minutes = values[1] / 15.0, seconds = values[2] / 15.0;
    minutes += (hours - std::floor(hours)) * 60;
    seconds += (minutes - std::floor(minutes)) * 60;
    hours = std::floor(hours);
    minutes = std::floor(minutes);
    if (seconds >= 60) seconds -= 60, minutes += 1;
    if (minutes >= 60) minutes -= 60, hours += 1;
    if (used > sizeof output - 128) flush_output();
    put_number(hours);
    put(" Hs. ");
    put_number(minutes);
    put(" Min. ");
    put_number(std::floor(seconds * 1000) / 1000);
    put(" Sec.\n");
}

}  // namespace

int main() {
    static char input[1 << 16];
    std::size_t kept = 0;
    for (;;) {
        const ssize_t n = read(0, input + kept, sizeof input - kept);
        if (n < 0) return 1;
        const char* p = input;
        const char* const end = input + kept + static_cast<std::size_t>(n);
        for (const char* line_end;
             (line_end = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p))));
             p = line_end + 1) {
            convert_line(p, line_end);
        }
        kept = static_cast<std::size_t>(end - p);
        if (kept == sizeof input) {  // a line longer than the buffer: taken as it is
            convert_line(input, end);
            kept = 0;
            continue;
        }
        if (n == 0) {
            if (kept > 0) convert_line(p, end);
            break;
        }
        std::memmove(input, p, kept);
    }
    flush_output();
    return 0;
}
