// Typed numbers and names: the plain entries used while a picture is shown, and
// the editable console fields of the menus and forms. No entry ever hands back
// text that did not parse; it asks again instead.
#include <algorithm>
#include <string>

#include "kit/kit.h"
#include "kit/numbers.h"
#include "platform/screen.h"

namespace kit {

namespace {

// Cut at the row's end: blanks over a long refused reply, wrapping onto the
// next row or off the last one, would wipe or scroll the page.
void write_at(int col, int row, const std::string& text) {
    plat::console_goto(col, row);
    plat::console_write(std::string_view(text).substr(0, static_cast<size_t>(std::max(0, plat::kConsoleCols - col + 1))));
}

std::string blanks(int n) { return std::string(n > 0 ? static_cast<size_t>(n) : 0, ' '); }

// The first key of a reply is read on its own: Enter keeps the value, and any
// other key starts the reply, which is then read as a line behind it. A
// Backspace as that key edits the shown text (its last character goes), an Esc
// clears it, and either way the user goes on typing. Keys already waiting
// behind the first one are not dropped: they were typed after the field was
// shown, so they are the rest of this very reply (a quick typist, a paste).
std::string reply_from_key(int key, const std::string& shown) {
    std::string start;
    if (key == plat::kKeyBackspace) {
        start = shown.substr(std::min(shown.find_first_not_of(' '), shown.size()));
        if (!start.empty()) start.pop_back();
    } else if (key != plat::kKeyEsc) {
        start.assign(1, static_cast<char>(static_cast<unsigned char>(key)));
    }
    return plat::read_line_after(start);
}

// Entries at the top left of a picture: the echo goes to console row 1, at the
// column where the cursor stands, and every retry starts at the same place.
// No typed-ahead keys are dropped before a line is read: the line reader stops
// at Enter, so whatever waits was typed for this reply (a typist who knows the
// dialogue, or keys typed while a mark was still blinking). A line answers
// nothing by itself: it is echoed and needs its own Enter.
template <typename T, typename Parse>
void read_at(int col, int row, int echo_cells, T& value, Parse parse) {
    for (;;) {
        plat::console_goto(col, row);
        if (parse(echo_cells > 0 ? plat::read_line(echo_cells) : plat::read_line(), value)) return;
    }
}

bool parse_real_line(const std::string& s, double& x) { return parse_real(s, x); }
bool parse_int_line(const std::string& s, int16_t& n) { return parse_int16(s, n); }

}  // namespace

void read_real_at_top(Kit& k, double& x, bool on_graphics) {
    const int cells = k.style.top_entry_echo_cells;
    if (k.style.top_entries_at_cursor) {
        read_at(plat::console_col(), 1, cells, x, parse_real_line);
        return;
    }
    if (!on_graphics && k.style.top_real_entry_in_forms) {
        read_at(plat::console_col(), plat::console_row(), 0, x, parse_real_line);
        return;
    }
    clear_box(k, 0, 0, 8 * k.m.char_w, 2 * k.m.char_h);
    read_at(plat::console_col(), 1, cells, x, parse_real_line);
}

void read_int_at_top(Kit& k, int16_t& n) {
    if (k.style.top_entries_at_cursor) {
        // After a rejected reply, wherever the line reader left the cursor.
        const int cells = k.style.top_entry_echo_cells;
        for (;;)
            if (parse_int16(cells > 0 ? plat::read_line(cells) : plat::read_line(), n)) return;
    }
    clear_box(k, 0, 0, 3 * k.m.char_w, 2 * k.m.char_h);
    read_at(plat::console_col(), 1, k.style.top_entry_echo_cells, n, parse_int_line);
}

void edit_real_field(Kit&, int col, int row, int w, int d, double& x) {
    std::string last;
    for (;;) {
        const std::string shown = format_real(x, w, d);
        write_at(col, row, shown);
        plat::console_goto(col, row);
        const int key = plat::read_key_for(plat::kTypingWait);
        if (key == plat::kKeyEnter) {
            last = shown;
            break;
        }
        write_at(col, row, blanks(static_cast<int>(shown.size())));
        plat::console_goto(col, row);
        const std::string typed = reply_from_key(key, shown);
        if (parse_real(typed, x)) {
            last = typed;
            break;
        }
        // x is 0 now; the field shows it and Enter accepts it. Nothing of the
        // refused reply may stand beside it.
        write_at(col, row, blanks(static_cast<int>(typed.size())));
    }
    write_at(col, row, blanks(static_cast<int>(last.size())));
    write_at(col, row, format_real(x, w, d));
}

void edit_int_field(Kit&, int col, int row, int w, int16_t& n) {
    std::string typed;
    for (;;) {
        write_at(col, row, blanks(4));
        const std::string shown = format_int(n, w);
        write_at(col, row, shown);
        plat::console_goto(col, row);
        const int key = plat::read_key_for(plat::kTypingWait);
        if (key == plat::kKeyEnter) break;
        // The whole shown number goes, also one wider than w.
        write_at(col, row, blanks(static_cast<int>(shown.size())));
        plat::console_goto(col, row);
        typed = reply_from_key(key, shown);
        if (parse_int16(typed, n)) break;
        write_at(col, row, blanks(static_cast<int>(typed.size())));  // the refused reply goes whole
    }
    // A reply wider than the number leaves no digits of its own behind.
    write_at(col, row, blanks(static_cast<int>(typed.size())));
    write_at(col, row, format_int(n, w));
}

void edit_text_field(Kit&, int col, int row, std::string& s) {
    size_t n = s.size();
    write_at(col, row, s);
    plat::console_goto(col, row);
    // Read in its place, as the number fields are: Enter on the bottom row
    // scrolls nothing, and a long name echoes within the row.
    const std::string t = plat::read_line_after("");
    if (!t.empty()) s = t;
    if (t.size() > n) n = t.size();
    write_at(col, row, blanks(static_cast<int>(n)));
    write_at(col, row, s);
}

}  // namespace kit
