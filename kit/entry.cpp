// Typed numbers and names: the plain entries used while a picture is shown, and
// the editable console fields of the menus and forms. No entry ever hands back
// text that did not parse; it asks again instead.
#include <algorithm>
#include <functional>
#include <optional>
#include <string>

#include "kit/kit.h"
#include "kit/numbers.h"
#include "platform/screen.h"
#include "platform/title.h"

namespace kit {

namespace {

// Cut at the row's end: blanks over a long refused reply, wrapping onto the
// next row or off the last one, would wipe or scroll the page.
void write_at(int col, int row, const std::string& text) {
    plat::console_goto(col, row);
    plat::console_write(std::string_view(text).substr(0, static_cast<size_t>(std::max(0, plat::kConsoleCols - col + 1))));
}

std::string blanks(int n) { return std::string(n > 0 ? static_cast<size_t>(n) : 0, ' '); }

// A reply line with its echo kept within cells (0: the longest line). Inside
// a dialogue run by backed_out, Esc on the empty line leaves the dialogue.
std::string reply_line(const Kit& k, int cells, std::size_t max_chars) {
    const int n = cells > 0 ? cells : plat::kMaxLine;
    const std::optional<std::string> line = plat::read_long_line(n, max_chars, k.open_dialogues > 0);
    if (!line) throw BackedOut{};
    return *line;
}

std::string reply_after(const Kit& k, const std::string& start) {
    if (k.open_dialogues == 0) return plat::read_line_after(start);
    const std::optional<std::string> line = plat::read_line_after_or_leave(start);
    if (!line) throw BackedOut{};
    return *line;
}

// The first key of a reply is read on its own: Enter keeps the value, and any
// other key starts the reply, which is then read as a line behind it. A
// Backspace as that key edits the shown text (its last character goes), an Esc
// clears it, and either way the user goes on typing. Keys already waiting
// behind the first one are not dropped: they were typed after the field was
// shown, so they are the rest of this very reply (a quick typist, a paste).
std::string reply_from_key(const Kit& k, int key, const std::string& shown) {
    std::string start;
    if (key == plat::kKeyBackspace) {
        start = shown.substr(std::min(shown.find_first_not_of(' '), shown.size()));
        if (!start.empty()) start.pop_back();
    } else if (key != plat::kKeyEsc) {
        start.assign(1, static_cast<char>(static_cast<unsigned char>(key)));
    }
    return reply_after(k, start);
}

// Entries at the top left of a picture and at the cursor: every retry starts
// at the same place, with the refused reply blanked. No typed-ahead keys are
// dropped before a line is read: the line reader stops at Enter, so whatever
// waits was typed for this reply (a typist who knows the dialogue, or keys
// typed while a mark was still blinking). A line answers nothing by itself: it
// is echoed and needs its own Enter.
template <typename T, typename Parse>
void read_at(Kit& k, int col, int row, int echo_cells, T& value, Parse parse,
             std::size_t max_chars = plat::kMaxLine) {
    for (;;) {
        plat::console_goto(col, row);
        const std::string line = reply_line(k, echo_cells, max_chars);
        // A longer line than its echo cells showed only its last cells.
        const int shown = static_cast<int>(line.size());
        k.last_echo = {col, row, echo_cells > 0 ? std::min(shown, echo_cells) : shown};
        if (parse(line, value)) return;
        blank_last_echo(k);
    }
}

bool parse_real_line(const std::string& s, double& x) { return parse_real(s, x); }
bool parse_int_line(const std::string& s, int16_t& n) { return parse_int16(s, n); }

// Asks again, the refused number blanked, until read gives one in lo..hi.
template <typename Read>
void read_in_range(Kit& k, int16_t& n, int lo, int hi, Read read) {
    for (read(); n < lo || n > hi; read()) blank_last_echo(k);
}

}  // namespace

void blank_last_echo(Kit& k) {
    write_at(k.last_echo.col, k.last_echo.row, blanks(k.last_echo.cells));
    plat::console_goto(k.last_echo.col, k.last_echo.row);
}

void read_real_at_cursor(Kit& k, double& x) {
    read_at(k, plat::console_col(), plat::console_row(), 0, x, parse_real_line);
}

void read_int_at_cursor(Kit& k, int16_t& n, int lo, int hi) {
    read_in_range(k, n, lo, hi, [&] { read_at(k, plat::console_col(), plat::console_row(), 0, n, parse_int_line); });
}

void read_real_at_top(Kit& k, double& x) {
    if (k.style.top_entries_clear_corner) clear_box(k, 0, 0, 8 * k.m.char_w, 2 * k.m.char_h);
    read_at(k, plat::console_col(), 1, k.style.top_entry_echo_cells, x, parse_real_line);
}

void read_int_at_top(Kit& k, int16_t& n) {
    if (k.style.top_entries_clear_corner) clear_box(k, 0, 0, 3 * k.m.char_w, 2 * k.m.char_h);
    const int row = k.style.top_int_entry_on_cursor_row ? plat::console_row() : 1;
    read_at(k, plat::console_col(), row, k.style.top_entry_echo_cells, n, parse_int_line);
}

void read_int_at_top(Kit& k, int16_t& n, int lo, int hi) {
    read_in_range(k, n, lo, hi, [&] { read_int_at_top(k, n); });
}

void read_int_at_top(Kit& k, int32_t& n, int32_t lo, int32_t hi) {
    if (k.style.top_entries_clear_corner) clear_box(k, 0, 0, 3 * k.m.char_w, 2 * k.m.char_h);
    const int row = k.style.top_int_entry_on_cursor_row ? plat::console_row() : 1;
    const int col = plat::console_col();
    for (;;) {
        read_at(k, col, row, k.style.top_entry_echo_cells, n,
                [](const std::string& t, int32_t& v) { return parse_int32(t, v); });
        if (n >= lo && n <= hi) return;
        blank_last_echo(k);
    }
}

std::string read_long_reply_at_top(Kit& k, std::size_t max_chars,
                                   const std::function<bool(const std::string&)>& accept) {
    if (k.style.top_entries_clear_corner) clear_box(k, 0, 0, 8 * k.m.char_w, 2 * k.m.char_h);
    std::string reply;
    read_at(k, plat::console_col(), 1, k.style.top_entry_echo_cells, reply,
            [&](const std::string& line, std::string& out) {
                out = line;
                return accept(line);
            },
            max_chars);
    return reply;
}

void edit_real_field(Kit& k, int col, int row, int w, int d, double& x) {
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
        const std::string typed = reply_from_key(k, key, shown);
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

namespace {

// The integer field for any width of integer: parse says whether the typed
// text is one it takes.
template <typename Int, typename Parse>
void edit_integer_field(Kit& k, int col, int row, int w, Int& n, Parse parse) {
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
        typed = reply_from_key(k, key, shown);
        if (parse(typed, n)) break;
        write_at(col, row, blanks(static_cast<int>(typed.size())));  // the refused reply goes whole
    }
    // A reply wider than the number leaves no digits of its own behind.
    write_at(col, row, blanks(static_cast<int>(typed.size())));
    write_at(col, row, format_int(n, w));
}

}  // namespace

void edit_int_field(Kit& k, int col, int row, int w, int16_t& n) { edit_integer_field(k, col, row, w, n, parse_int16); }

void edit_int_field(Kit& k, int col, int row, int w, int32_t& n, int32_t lo, int32_t hi) {
    // A number outside lo..hi is refused as one that does not parse: 0 shown, asked again.
    edit_integer_field(k, col, row, w, n, [lo, hi](const std::string& t, int32_t& v) {
        if (parse_int32(t, v) && v >= lo && v <= hi) return true;
        v = 0;
        return false;
    });
}

void edit_text_field(Kit& k, int col, int row, std::string& s) {
    size_t n = s.size();
    write_at(col, row, s);
    plat::console_goto(col, row);
    // The first key on its own, as in the number fields: Enter keeps the text,
    // a first Backspace edits it, a first Esc clears it (with nothing shown,
    // Esc is the Esc on an empty reply that leaves a dialogue), any other key
    // starts a new text. The rest is read in its place: Enter on the bottom row
    // scrolls nothing, and a long text echoes within the row.
    const int key = plat::read_key_for(plat::kTypingWait);
    if (key != plat::kKeyEnter) {
        std::string start;
        if (key == plat::kKeyBackspace) {
            start = s;
            if (!start.empty()) start.pop_back();
        } else if (key == plat::kKeyEsc) {
            if (s.empty() && k.open_dialogues > 0) throw BackedOut{};
        } else {
            start.assign(1, static_cast<char>(static_cast<unsigned char>(key)));
        }
        write_at(col, row, blanks(static_cast<int>(n)));
        plat::console_goto(col, row);
        s = reply_after(k, start);
    }
    if (s.size() > n) n = s.size();
    write_at(col, row, blanks(static_cast<int>(n)));
    write_at(col, row, s);
    k.last_echo = {col, row, static_cast<int>(n)};
}

ScreenCopy copy_screen() { return {std::make_shared<const plat::Screen>(plat::screen()), plat::title_activity()}; }

// The change count goes on from the present one, so that a backend shows the
// screen put back.
void put_back_screen(const ScreenCopy& c) {
    plat::Screen& sc = plat::screen();
    const uint64_t changes = sc.changes;
    sc = *c.screen;
    sc.changes = changes + 1;
    plat::title_activity(c.activity);
}

}  // namespace kit
