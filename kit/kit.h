// The graphics and input kit linked into every program: the graphics cycle,
// world-to-pixel mapping and marks, glyph labels, the yes/no question, and the
// console number entry. Each program owns one Kit and passes it to these
// functions; the per-program differences are fixed by the program's constant
// KitStyle.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace plat {
struct Screen;
}

namespace kit {

struct ScreenMetrics {
    int16_t max_x = 639, max_y = 479, char_w = 8, char_h = 8;
};

struct WorldPoint {
    double x = 0, y = 0;
};

struct WorldWindow {
    double x_min = 0, x_max = 1, y_min = 0, y_max = 1;
};

// The private glyph font covers the codes 32..64.
constexpr int kGlyphFirst = 32;
constexpr int kGlyphLast = 64;
constexpr int kGlyphCount = kGlyphLast - kGlyphFirst + 1;
extern const uint8_t kGlyphBitmaps[kGlyphCount][8];
// [code - 32][row][column]: the label colour where the bitmap is set, else 0.
using GlyphTable = std::array<std::array<std::array<uint16_t, 8>, 8>, kGlyphCount>;

struct Kit;

// Where and how ask_yes_no puts its question on a picture.
struct YesNoStyle {
    int end_column;     // the question starts at this column minus its length
    int colour;         // colour of the question; -1: the current drawing colour
    bool clears_after;  // the question is erased once answered
};

// What a program's kit does in its own way. Every program defines one constant
// record in its own folder; a Kit cannot be made without one.
struct KitStyle {
    int graphics_colour;   // drawing colour set by enter_graphics; -1 leaves it alone
    bool bold_cross;       // crosses 15 pixels wide in lines of thickness 3
    bool labels_on_white;  // draw_text_label sets the background to 15 first
    bool bar_label_glyph;  // '|' in a text label is the glyph of code 64, not the text font's
    YesNoStyle yes_no;
    // A top-left entry first clears the corner its echo goes to (8 cells for
    // a real, 3 for an integer, two rows high).
    bool top_entries_clear_corner;
    // A top-left integer is read on the cursor's row; otherwise, as every
    // real, on row 1. Both start at the cursor's column.
    bool top_int_entry_on_cursor_row;
    // The echo of a top-left entry on a picture stays within this many cells
    // and scrolls there, so that it never reaches beyond the strip a program
    // keeps and restores under it, nor over the picture's own text beside
    // it; 0: no limit.
    int top_entry_echo_cells;
    // The world point a pixel of the program's pictures stands for, by the
    // very rule its pictures compute their pixels with: what a click at a
    // prompt for a point of the picture types. nullptr: clicks type nothing.
    WorldPoint (*point_of_pixel)(const Kit& k, int col, int row);
};

// Where the last reply of a top-left or cursor entry was echoed: from console
// cell (col, row), cells characters wide.
struct EchoSpan {
    int col = 1, row = 1, cells = 0;
};

// The window of the picture with the pixels of its axes: column of x = 0, row
// of y = 0, column of x = 1, row of y = 1. The pixels are those of the window
// when they were last recomputed: a program recomputes them when it applies a
// window of its own (a preset, a stored screen, a screen format), not after
// every change of the window (a zoom keeps them). A display that draws in
// another window saves the whole view and puts it back.
struct View {
    WorldWindow w;
    int16_t origin_col = 0, origin_row = 0, unit_col = 0, unit_row = 0;
};

struct Kit {
    const KitStyle& style;
    ScreenMetrics m{};
    View view{};
    GlyphTable glyphs{};
    EchoSpan last_echo{};
    int open_dialogues = 0;  // dialogues run by backed_out: Esc on an empty reply leaves them
};

// The two credit lines of every program's start-up banner.
extern const char* const kBannerCredit;
extern const char* const kBannerMakers;

// --- Graphics cycle, mapping and marks ---------------------------------------

void open_graphics(Kit& k);             // graphics once, metrics filled, back to the console
void enter_graphics(Kit& k, int colour);  // cleared surface, background 15, then the colour (< 0: none)
void enter_graphics(Kit& k);            // with the style's colour
void leave_graphics(Kit& k);
void get_screen_metrics(int16_t& max_x, int16_t& max_y, int16_t& char_w, int16_t& char_h);

int16_t column_of(const Kit& k, double x_min, double x_max, double x);
int16_t row_of(const Kit& k, double y_min, double y_max, double y);
void pixel_of_point(const Kit& k, WorldPoint z, int16_t& col, int16_t& row);
bool point_off_screen(const Kit& k, WorldPoint z);
void plot_point(const Kit& k, WorldPoint z, int colour);
// The view of window w with its axis pixels.
View view_of(const Kit& k, WorldWindow w);
// The axis pixels of the kit's view computed again from its window.
void recompute_axis_pixels(Kit& k);

void clear_box(const Kit& k, int x1, int y1, int x2, int y2);
void horizontal_tick(int x, int y);
void vertical_tick(int x, int y);
void draw_cross(const Kit& k, int x, int y, int colour);
void draw_cross_dot(const Kit& k, int x, int y, int cross_colour, int dot_colour);
void draw_cleared_cross(const Kit& k, int x, int y, int colour);

// Small layout helpers of every picture: the x of text column n; a text or a
// number at text column n in the current colour; column and row of a world
// coordinate in the current window; the ticks at the top and right edges that
// show a typed coordinate.
int cell_x(const Kit& k, int n);
void text_at_cell(Kit& k, const std::string& s, int n, int y);
void number_at_cell(Kit& k, double x, int w, int d, int n, int y);
// The same in the given colour.
void text_at_cell(Kit& k, const std::string& s, int n, int y, int colour);
void number_at_cell(Kit& k, double x, int w, int d, int n, int y, int colour);
int16_t column_in_window(const Kit& k, double x);
int16_t row_in_window(const Kit& k, double y);
void edge_column_tick(int col);
void edge_row_tick(const Kit& k, int row);

// The prompt area: bottom strip from max_y - 3 char_h, prompt line and the
// line below it.
int line1_y(const Kit& k);  // max_y - 3 char_h
int line2_y(const Kit& k);  // max_y - 2 char_h
int line3_y(const Kit& k);  // max_y - char_h
void clear_bottom_strip(const Kit& k);

// --- Glyph labels and the yes/no question ------------------------------------

void fill_glyph_table(uint16_t colour, GlyphTable& table);
void draw_number_label(Kit& k, double x, int w, int d, int px, int py, int colour);
void draw_text_label(Kit& k, const std::string& text, int px, int py, int colour);
// The note shown while a level is built: Esc abandons it (platform/work.h).
constexpr const char* kStopLevelNote = "Esc: stop this level";
void ask_yes_no(Kit& k, const std::string& question, bool& answer);
// Reads keys until y or n comes; true for y. Every other key is ignored.
bool read_y_or_n();
// Reads keys until one of the characters of choices comes, and returns it.
char read_choice(const char* choices);

// --- Menus -------------------------------------------------------------------

// One choice of a menu: the key that makes it, the line that offers it (a
// console row, or a field of a picture's option line) and what the window
// title says while it runs ("": the choice says it itself, or nothing
// changes). A menu is a table of them: the key, its line and its title stand
// in one place.
struct MenuEntry {
    char key;
    const char* line;
    const char* activity;
};
using Menu = std::span<const MenuEntry>;

// The lines of the menu on the console, one a row.
void write_menu(Menu menu);
// The lines of the menu joined by separator: a picture's option line.
std::string menu_line(Menu menu, const char* separator);
// Reads keys until the key of one of the entries comes, and returns it.
char read_menu_choice(Menu menu);
// The entry of key; nullptr when the menu has none.
const MenuEntry* menu_entry(Menu menu, char key);
// The title's activity for key's entry, when it names one.
void title_menu_activity(Menu menu, char key);
// Whether every entry's line ends with its key and no two entries share a
// key: asserted where each menu is defined, so that a key is shown once.
constexpr bool menu_well_formed(Menu menu) {
    for (std::size_t i = 0; i < menu.size(); ++i) {
        const std::string_view line = menu[i].line;
        if (line.empty() || line.back() != menu[i].key) return false;
        for (std::size_t j = 0; j < i; ++j)
            if (menu[j].key == menu[i].key) return false;
    }
    return true;
}

// --- Console number entry and prompts ---------------------------------------
// A reply that is refused is blanked whole, on the picture or in the console,
// before the entry is asked again in the same place.

void read_real_at_top(Kit& k, double& x);
void read_int_at_top(Kit& k, int16_t& n);
// Asked again until the number lies in lo..hi.
void read_int_at_top(Kit& k, int16_t& n, int lo, int hi);
// The same for a 32-bit integer in lo..hi.
void read_int_at_top(Kit& k, int32_t& n, int32_t lo, int32_t hi);
// A reply of up to max_chars characters typed where read_real_at_top reads,
// its echo scrolling within the style's cells; asked again, blanked, until
// accept takes it (the caller says why it did not). Memory stays within
// max_chars whatever is typed: keys beyond it are ignored.
std::string read_long_reply_at_top(Kit& k, std::size_t max_chars,
                                   const std::function<bool(const std::string&)>& accept);
// A real, or an integer in lo..hi, read right at the cursor, as the console
// forms and the prompts that follow their label read them.
void read_real_at_cursor(Kit& k, double& x);
void read_int_at_cursor(Kit& k, int16_t& n, int lo, int hi);
// Blanks the echo of the last reply read at the top or at the cursor, or of
// the last text field, and puts the cursor where it began: for a reply the
// caller refuses.
void blank_last_echo(Kit& k);
void edit_real_field(Kit& k, int col, int row, int w, int d, double& x);
void edit_int_field(Kit& k, int col, int row, int w, int16_t& n);
// The same for a 32-bit integer; a number outside lo..hi counts as not parsed.
void edit_int_field(Kit& k, int col, int row, int w, int32_t& n, int32_t lo, int32_t hi);
// Enter alone keeps s; a reply emptied by Backspace or Esc makes it empty.
void edit_text_field(Kit& k, int col, int row, std::string& s);

// --- World coordinates typed by a click --------------------------------------

// What a click answers at a prompt for a world coordinate of the picture.
enum class ClickAnswers : uint8_t {
    x,         // the x asked
    y,         // the y asked
    x_then_y,  // the x asked and the y asked right after it
};
// read_real_at_top for a world coordinate of the picture on screen. While it
// reads, a left click in the picture types the coordinate of the clicked pixel
// (the style's point_of_pixel; without one a click types nothing),
// rounded to decimals, then Enter, just as the user would type them; with
// x_then_y the y coordinate and an Enter follow, the reply to the y asked
// next. The window title shows the world point under the pointer meanwhile.
void read_coordinate_at_top(Kit& k, double& v, ClickAnswers answers, int decimals);

// --- Backing out of a dialogue ---------------------------------------------

// Thrown by the entries above when Esc comes on an empty reply while a
// dialogue run by backed_out is open.
struct BackedOut {};

// The whole screen model (picture, drawing state, console, the view shown)
// and what the window title says is shown, to put back as it was.
struct ScreenCopy {
    std::shared_ptr<const plat::Screen> screen;
    std::string activity;
};
ScreenCopy copy_screen();
void put_back_screen(const ScreenCopy& c);

// Runs dialogue, which the user may leave by Esc on an empty reply: then the
// screen is put back as it was when it began and true is returned. The
// dialogue itself must leave the program's state alone until its last reply.
template <typename Dialogue>
bool backed_out(Kit& k, Dialogue&& dialogue) {
    const ScreenCopy before = copy_screen();
    struct Open {
        Kit& k;
        explicit Open(Kit& kit) : k(kit) { ++k.open_dialogues; }
        ~Open() { --k.open_dialogues; }
    } open(k);
    try {
        dialogue();
    } catch (const BackedOut&) {
        put_back_screen(before);
        return true;
    }
    return false;
}

}  // namespace kit
