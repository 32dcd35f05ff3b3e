// Draws the screen of a typical run as SVG, from the program's own cells:
// the dialogue runs on the test double with the keys typed below.
#include <cstdio>
#include <string>

#include "console/screen.h"
#include "conversion/dialogue.h"
#include "runtime/frame.h"

#include "platform_double.h"

namespace {

// Indexed by the colour numbers in a cell's attribute: all 16 for text, only the first eight for
// backgrounds.
const char* const vga[16] = {"#000000", "#0000AA", "#00AA00", "#00AAAA", "#AA0000", "#AA00AA", "#AA5500", "#AAAAAA",
                             "#555555", "#5555FF", "#55FF55", "#55FFFF", "#FF5555", "#FF55FF", "#FFFF55", "#FFFFFF"};

// One cell gives one visible character, though up to five bytes of markup. Codes outside printable
// ASCII become a question mark.
std::string escaped(unsigned char code) {
    switch (code) {
    case '&': return "&amp;";
    case '<': return "&lt;";
    case '>': return "&gt;";
    default: return std::string(1, static_cast<char>(code >= 32 && code < 127 ? code : '?'));
    }
}

}  // namespace

int main(int argc, char** argv) {
    using namespace archours;
    const std::string keys = argc > 1 ? argv[1] : "123\r45\r30\r\r";
    TestPlatform p;
    p.type(keys);
    set_platform(&p);
    // ProgramExit is a normal end, and the screen it leaves is drawn. Running out of keys returns
    // before any SVG is written.
    try {
        start_program(conversion_program, screen_hooks());
        run_conversion_dialogue();
    } catch (const ProgramExit&) {
    } catch (const ScriptExhausted&) {
        std::fprintf(stderr, "the keys ended before the program did\n");
        return 1;
    }
    const CellDisplay& d = p.display();
    // Pixels per cell; rows and columns count from 1, hence the subtractions below. An 80 by 25
    // screen becomes 720 by 450.
    const int cw = 9, ch = 18;
    std::printf(
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%d\" height=\"%d\" font-family=\"monospace\" "
        "font-size=\"15\">\n",
        d.columns() * cw, d.rows() * ch);
    std::printf("<rect width=\"100%%\" height=\"100%%\" fill=\"#000000\"/>\n");
    for (int r = 1; r <= d.rows(); ++r) {
        // One text element per run of cells with the same colours.
        for (int c = 1; c <= d.columns();) {
            const std::uint8_t attr = d.cell(r, c).attr;
            std::string run;
            const int start = c;
            // Counted in cells because escaping lengthens the string: "a&b" is three cells but
            // seven characters in run.
            int shown = 0;  // cells up to the last non-blank one
            for (; c <= d.columns() && d.cell(r, c).attr == attr; ++c) {
                run += escaped(d.cell(r, c).code);
                if (d.cell(r, c).code != ' ') shown = c - start + 1;
            }
            // Attribute 1F gives background 1 and text colour 15; bit 7 is masked off. Background
            // 0 needs no rectangle on the black base.
            const int bg = (attr >> 4) & 7;
            if (bg) {
                std::printf("<rect x=\"%d\" y=\"%d\" width=\"%d\" height=\"%d\" fill=\"%s\"/>\n", (start - 1) * cw,
                            (r - 1) * ch, (c - start) * cw, ch, vga[bg]);
            }
            // Skipping is fine here: the inner loop has already moved c past the run, and its
            // background is drawn.
            if (run.find_first_not_of(' ') == std::string::npos) continue;
            run.erase(run.find_last_not_of(' ') + 1);
            // Leading blanks are kept, so the text starts at the run's first column. textLength
            // fits it to the cell grid whatever the font's own width.
            std::printf("<text x=\"%d\" y=\"%d\" fill=\"%s\" xml:space=\"preserve\" textLength=\"%d\">%s</text>\n",
                        (start - 1) * cw, r * ch - 5, vga[attr & 15], shown * cw, run.c_str());
        }
    }
    // The cursor is a two-pixel bar near the bottom of its cell.
    const int cr = d.cursor_row(), cc = d.cursor_column();
    std::printf("<rect x=\"%d\" y=\"%d\" width=\"%d\" height=\"2\" fill=\"#AAAAAA\"/>\n", (cc - 1) * cw, cr * ch - 3,
                cw);
    std::printf("</svg>\n");
}
