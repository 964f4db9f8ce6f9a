#include "platform/screen.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/backend.h"
#include "platform/fonts.h"
#include "platform/picture_info.h"
#include "platform/pointer.h"
#include "platform/title.h"
#include "platform/work.h"

namespace plat {

// The classic 16-colour tints.
const Rgb kDefaultPalette[16] = {
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
};

namespace {

Screen g_screen;
constexpr uint8_t kDefaultTextAttr = 0x07;

inline void touch() { ++g_screen.changes; }

// Sets one absolute pixel if it lies in the buffer and, with clipping on, in
// the viewport.
inline void plot_abs(int x, int y, int c) {
    Screen& s = g_screen;
    if (s.clip && (x < s.vp_x1 || x > s.vp_x2 || y < s.vp_y1 || y > s.vp_y2)) return;
    if (x < 0 || x >= kWidth || y < 0 || y >= kHeight) return;
    s.pixels[y][x] = static_cast<uint8_t>(c & 15);
}

// Dashed lines: 4 pixels on, 4 off, along the line's major axis.
constexpr uint16_t kDashPattern = 0xF0F0;

// Bresenham between absolute points. Thick lines add the neighbours across the
// line's major direction. Coordinates are clamped to a range far outside the
// screen first so that huge values cannot overflow or take forever.
void line_abs(long x1, long y1, long x2, long y2) {
    Screen& s = g_screen;
    const long lim = 1L << 20;
    auto clampl = [&](long v) { return std::clamp(v, -lim, lim); };
    x1 = clampl(x1);
    y1 = clampl(y1);
    x2 = clampl(x2);
    y2 = clampl(y2);
    // Trivially reject lines entirely off one side of the screen (plus thickness).
    const long m = 2;
    if ((x1 < -m && x2 < -m) || (y1 < -m && y2 < -m) || (x1 >= kWidth + m && x2 >= kWidth + m) ||
        (y1 >= kHeight + m && y2 >= kHeight + m))
        return;
    long dx = std::labs(x2 - x1), dy = -std::labs(y2 - y1);
    long sx = x1 < x2 ? 1 : -1, sy = y1 < y2 ? 1 : -1;
    long err = dx + dy;
    bool x_major = dx >= -dy;
    int c = s.colour;
    unsigned step = 0;
    long x = x1, y = y1;
    for (;;) {
        bool on = s.line_style == LineStyle::solid || ((kDashPattern >> (step & 15)) & 1);
        if (on && x > -m && x < kWidth + m && y > -m && y < kHeight + m) {
            int ix = static_cast<int>(x), iy = static_cast<int>(y);
            plot_abs(ix, iy, c);
            if (s.thickness >= 2) {
                if (x_major) {
                    plot_abs(ix, iy + 1, c);
                    if (s.thickness >= 3) plot_abs(ix, iy - 1, c);
                } else {
                    plot_abs(ix + 1, iy, c);
                    if (s.thickness >= 3) plot_abs(ix - 1, iy, c);
                }
            }
        }
        ++step;
        if (x == x2 && y == y2) break;
        long e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y += sy;
        }
    }
}

void fill_abs(int x1, int y1, int x2, int y2, uint8_t value) {
    x1 = std::max(x1, 0);
    y1 = std::max(y1, 0);
    x2 = std::min(x2, kWidth - 1);
    y2 = std::min(y2, kHeight - 1);
    for (int y = y1; y <= y2; ++y)
        if (x1 <= x2) std::memset(&g_screen.pixels[y][x1], value, static_cast<size_t>(x2 - x1 + 1));
}

// Console output while graphics are shown: opaque 8 x 16 cells in the text
// colour on pixel value 0.
void paint_echo_cell(int col, int row, uint8_t ch) {
    int x0 = 8 * (col - 1), y0 = 16 * (row - 1);
    int fg = g_screen.text_attr & 15;
    for (int j = 0; j < 16; ++j) {
        uint8_t bits = kFont8x16[ch][j];
        for (int i = 0; i < 8; ++i) {
            int x = x0 + i, y = y0 + j;
            if (x >= 0 && x < kWidth && y >= 0 && y < kHeight)
                g_screen.pixels[y][x] = (bits & (0x80 >> i)) ? static_cast<uint8_t>(fg) : 0;
        }
    }
}

void scroll_console() {
    Screen& s = g_screen;
    std::memmove(&s.cells[0][0], &s.cells[1][0], sizeof(ConsoleCell) * kConsoleCols * (kConsoleRows - 1));
    for (int c = 0; c < kConsoleCols; ++c) s.cells[kConsoleRows - 1][c] = {' ', s.text_attr};
}

void console_put(uint8_t ch) {
    Screen& s = g_screen;
    if (s.cursor_col > kConsoleCols) {  // wrap
        s.cursor_col = 1;
        ++s.cursor_row;
    }
    if (s.cursor_row > kConsoleRows) {
        if (s.view == View::console) scroll_console();
        s.cursor_row = kConsoleRows;
    }
    if (s.view == View::graphics)
        paint_echo_cell(s.cursor_col, s.cursor_row, ch);
    else
        s.cells[s.cursor_row - 1][s.cursor_col - 1] = {ch, s.text_attr};
    ++s.cursor_col;
    touch();
}

// Steps the cursor back over the last echoed character and blanks it; an echo
// that wrapped onto the next row steps back onto the row above.
void erase_before_cursor() {
    Screen& s = g_screen;
    if (s.cursor_col > 1) {
        --s.cursor_col;
    } else if (s.cursor_row > 1) {
        --s.cursor_row;
        s.cursor_col = kConsoleCols;
    } else {
        return;
    }
    console_put(' ');
    --s.cursor_col;
}

void reset_surface();

struct InitScreen {
    InitScreen() {
        std::memset(&g_screen, 0, sizeof g_screen);
        reset_surface();
        g_screen.text_attr = kDefaultTextAttr;
        console_clear();
        g_screen.view = View::console;
    }
} g_init_screen;

uint64_t g_random_state = 0x9E3779B97F4A7C15ull;

}  // namespace

Screen& screen() { return g_screen; }

Rgb shown_colour(const Screen& s, int value) {
    value &= 15;
    if (value == 0) return s.palette[s.background & 15];
    return s.palette[value];
}

namespace {

void reset_surface() {
    Screen& s = g_screen;
    std::memset(s.pixels, 0, sizeof s.pixels);
    std::memcpy(s.palette, kDefaultPalette, sizeof s.palette);
    s.background = 0;
    s.colour = 15;
    s.cur_x = s.cur_y = 0;
    s.vp_x1 = 0;
    s.vp_y1 = 0;
    s.vp_x2 = kWidth - 1;
    s.vp_y2 = kHeight - 1;
    s.clip = true;
    s.line_style = LineStyle::solid;
    s.thickness = 1;
    touch();
}

}  // namespace

void graphics_reset() {
    reset_surface();
    // The picture went with the surface: until the next one says what it is,
    // a PNG of the surface tells nothing of the one before.
    picture_begin("");
}

void show_view(View v) {
    if (g_screen.view != v) {
        g_screen.view = v;
        touch();
    }
}
View current_view() { return g_screen.view; }

int max_x() { return kWidth - 1; }
int max_y() { return kHeight - 1; }
void set_colour(int c) { g_screen.colour = c & 15; }
int get_colour() { return g_screen.colour; }
void set_background(int c) {
    g_screen.background = c & 15;
    touch();
}
int get_background() { return g_screen.background; }

void put_pixel(int x, int y, int c) {
    // 64-bit sums: coordinates from callers may be anywhere in the int range.
    long ax = static_cast<long>(x) + g_screen.vp_x1, ay = static_cast<long>(y) + g_screen.vp_y1;
    if (ax < 0 || ax >= kWidth || ay < 0 || ay >= kHeight) return;
    plot_abs(static_cast<int>(ax), static_cast<int>(ay), c);
    touch();
}

int get_pixel(int x, int y) {
    long ax = static_cast<long>(x) + g_screen.vp_x1, ay = static_cast<long>(y) + g_screen.vp_y1;
    if (ax < 0 || ax >= kWidth || ay < 0 || ay >= kHeight) return 0;
    return g_screen.pixels[ay][ax];
}

void move_to(int x, int y) {
    g_screen.cur_x = x;
    g_screen.cur_y = y;
}
int get_x() { return g_screen.cur_x; }
int get_y() { return g_screen.cur_y; }

void line(int x1, int y1, int x2, int y2) {
    const Screen& s = g_screen;
    line_abs(static_cast<long>(x1) + s.vp_x1, static_cast<long>(y1) + s.vp_y1, static_cast<long>(x2) + s.vp_x1,
             static_cast<long>(y2) + s.vp_y1);
    touch();
}

void line_to(int x, int y) {
    line(g_screen.cur_x, g_screen.cur_y, x, y);
    move_to(x, y);
}

void line_rel(int dx, int dy) {
    long nx = static_cast<long>(g_screen.cur_x) + dx, ny = static_cast<long>(g_screen.cur_y) + dy;
    const long lim = 1L << 30;
    line_to(static_cast<int>(std::clamp(nx, -lim, lim)), static_cast<int>(std::clamp(ny, -lim, lim)));
}

void rectangle(int x1, int y1, int x2, int y2) {
    line(x1, y1, x2, y1);
    line(x2, y1, x2, y2);
    line(x2, y2, x1, y2);
    line(x1, y2, x1, y1);
}

void circle(int xc, int yc, int radius) {
    // Midpoint circle; the pixels are square, so no aspect correction.
    if (radius < 0) return;
    const Screen& s = g_screen;
    long cx = static_cast<long>(xc) + s.vp_x1, cy = static_cast<long>(yc) + s.vp_y1;
    if (cx + radius < -2 || cx - radius >= kWidth + 2 || cy + radius < -2 || cy - radius >= kHeight + 2) return;
    long x = radius, y = 0, err = 1 - radius;
    auto put8 = [&](long px, long py) {
        const long pts[8][2] = {{cx + px, cy + py}, {cx - px, cy + py}, {cx + px, cy - py}, {cx - px, cy - py},
                                {cx + py, cy + px}, {cx - py, cy + px}, {cx + py, cy - px}, {cx - py, cy - px}};
        for (auto& p : pts)
            if (p[0] >= 0 && p[0] < kWidth && p[1] >= 0 && p[1] < kHeight)
                plot_abs(static_cast<int>(p[0]), static_cast<int>(p[1]), s.colour);
    };
    while (x >= y) {
        put8(x, y);
        ++y;
        if (err < 0) {
            err += 2 * y + 1;
        } else {
            --x;
            err += 2 * (y - x) + 1;
        }
    }
    touch();
}

void set_line_style(LineStyle style, int thickness) {
    g_screen.line_style = style;
    g_screen.thickness = std::clamp(thickness, 1, 3);
}

void set_viewport(int x1, int y1, int x2, int y2, bool clip) {
    Screen& s = g_screen;
    s.vp_x1 = x1;
    s.vp_y1 = y1;
    s.vp_x2 = x2;
    s.vp_y2 = y2;
    s.clip = clip;
    s.cur_x = s.cur_y = 0;
}

void clear_viewport() {
    Screen& s = g_screen;
    fill_abs(s.vp_x1, s.vp_y1, s.vp_x2, s.vp_y2, 0);
    s.cur_x = s.cur_y = 0;
    touch();
}

void clear_device() {
    std::memset(g_screen.pixels, 0, sizeof g_screen.pixels);
    g_screen.cur_x = g_screen.cur_y = 0;
    touch();
}

void out_text_xy(int x, int y, std::string_view text) {
    const Screen& s = g_screen;
    long x0 = static_cast<long>(x) + s.vp_x1, y0 = static_cast<long>(y) + s.vp_y1;
    for (size_t i = 0; i < text.size(); ++i) {
        long cx = x0 + 8 * static_cast<long>(i);
        if (cx >= kWidth || cx + 8 <= 0 || y0 >= kHeight || y0 + 8 <= 0) continue;
        uint8_t ch = static_cast<uint8_t>(text[i]);
        for (int j = 0; j < 8; ++j) {
            uint8_t bits = kFont8x8[ch][j];
            for (int k = 0; k < 8; ++k)
                if (bits & (0x80 >> k)) plot_abs(static_cast<int>(cx + k), static_cast<int>(y0 + j), s.colour);
        }
    }
    touch();
}

int text_width(std::string_view text) { return 8 * static_cast<int>(text.size()); }
int text_height(std::string_view) { return 8; }

// --- Console ---------------------------------------------------------------

void console_clear() {
    Screen& s = g_screen;
    for (auto& row : s.cells)
        for (auto& c : row) c = {' ', s.text_attr};
    s.cursor_col = s.cursor_row = 1;
    touch();
}

void console_goto(int col, int row) {
    g_screen.cursor_col = std::clamp(col, 1, kConsoleCols);
    g_screen.cursor_row = std::clamp(row, 1, kConsoleRows);
    touch();
}

int console_col() { return std::min(g_screen.cursor_col, kConsoleCols); }
int console_row() { return g_screen.cursor_row; }

void console_write(std::string_view text) {
    for (char ch : text) console_put(static_cast<uint8_t>(ch));
}

void console_newline() {
    Screen& s = g_screen;
    s.cursor_col = 1;
    if (s.cursor_row >= kConsoleRows) {
        if (s.view == View::console) scroll_console();
        s.cursor_row = kConsoleRows;
    } else {
        ++s.cursor_row;
    }
    touch();
}

void console_writeln(std::string_view text) {
    console_write(text);
    console_newline();
}

void console_write_lines(std::initializer_list<const char*> cp437_lines) {
    for (const char* t : cp437_lines) console_writeln(t);
}

std::string console_row_text(int row) {
    std::string out;
    if (row < 1 || row > kConsoleRows) return out;
    for (const auto& c : g_screen.cells[row - 1]) out.push_back(static_cast<char>(c.ch));
    return out;
}

std::string console_as_utf8() {
    std::string out;
    for (int r = 0; r < kConsoleRows; ++r) {
        std::string line;
        for (const auto& c : g_screen.cells[r]) {
            char32_t u = kCp437ToUnicode[c.ch];
            if (u < 0x80) {
                line.push_back(static_cast<char>(u));
            } else if (u < 0x800) {
                line.push_back(static_cast<char>(0xC0 | (u >> 6)));
                line.push_back(static_cast<char>(0x80 | (u & 0x3F)));
            } else {
                line.push_back(static_cast<char>(0xE0 | (u >> 12)));
                line.push_back(static_cast<char>(0x80 | ((u >> 6) & 0x3F)));
                line.push_back(static_cast<char>(0x80 | (u & 0x3F)));
            }
        }
        while (!line.empty() && line.back() == ' ') line.pop_back();
        out += line;
        out.push_back('\n');
    }
    return out;
}

// --- Keys, clock, randomness ------------------------------------------------

namespace {

// What a key wait waits for stands in the window title while it lasts. Every
// key the program reads goes through here, so that a picture knows the keys
// that led to it.
int wait_key_for(std::string_view what) {
    title_wait(what);
    const int key = backend::wait_key();
    title_wait("");
    if (key == kKeyGesture) gesture_key_read();
    picture_key_read(key);
    return key;
}

}  // namespace

int read_key() { return wait_key_for("press any key"); }
int read_key_for(std::string_view what) { return wait_key_for(what); }
bool key_waiting() { return backend::key_waiting(); }
void discard_input() { backend::discard_keys(); }

namespace {

// A field's reply echoes within the rest of its row and scrolls there, so that
// a long one neither runs into the row below nor, from the last row, scrolls
// the page; the last column stays free for the cursor.
int field_cells() { return std::max(1, kConsoleCols - g_screen.cursor_col); }

// A line longer than its echo shows its last `cells` characters from (col,
// row), blanks filling the cells it leaves free.
void show_line_end(int col, int row, const std::string& line, size_t cells) {
    const size_t n = std::min(line.size(), cells);
    console_goto(col, row);
    console_write(std::string_view(line).substr(line.size() - n));
    for (size_t i = n; i < cells; ++i) console_put(' ');
    console_goto(col + static_cast<int>(n), row);
}

// The line editor behind every read: line is the text the reply starts with,
// echoed first at the cursor. Enter ends the line and, unless the reply stays
// in its place, moves the cursor to the next one. With may_leave, Esc on an
// empty line ends the read with nullopt; otherwise it does nothing there.
std::optional<std::string> edit_line(std::string line, int echo_cells, bool newline_at_enter, bool may_leave,
                                     size_t max_chars = kMaxLine) {
    // Never beyond the row: a reply that wrapped onto the next row would stand
    // there after a retry blanked its own row, and from the last row it would
    // scroll the page.
    const size_t cells = static_cast<size_t>(std::min(std::max(echo_cells, 1), field_cells()));
    const int col = g_screen.cursor_col, row = g_screen.cursor_row;
    if (line.size() > max_chars) line.resize(max_chars);
    if (line.size() > cells)
        show_line_end(col, row, line, cells);
    else
        console_write(line);
    for (;;) {
        int key = wait_key_for(kTypingWait);
        if (key == kKeyEnter) {
            if (newline_at_enter) console_newline();
            return line;
        }
        const bool scrolled = line.size() > cells;
        if (key == kKeyBackspace) {
            if (line.empty()) continue;
            line.pop_back();
            if (scrolled)
                show_line_end(col, row, line, cells);
            else
                erase_before_cursor();
            continue;
        }
        if (key == kKeyEsc) {
            if (line.empty() && may_leave) return std::nullopt;
            if (scrolled) {
                line.clear();
                show_line_end(col, row, line, cells);
            }
            for (; !line.empty(); line.pop_back()) erase_before_cursor();
            continue;
        }
        if (key >= 32 && key <= 255 && line.size() < max_chars) {
            line.push_back(static_cast<char>(key));
            if (line.size() > cells)
                show_line_end(col, row, line, cells);
            else
                console_put(static_cast<uint8_t>(key));
        }
    }
}

}  // namespace

std::string read_line() { return *edit_line("", kMaxLine, true, false); }
std::string read_line(int echo_cells) { return *edit_line("", echo_cells, true, false); }
std::string read_line_after(const std::string& start) { return *edit_line(start, field_cells(), false, false); }
std::optional<std::string> read_line_or_leave(int echo_cells) { return edit_line("", echo_cells, true, true); }
std::optional<std::string> read_long_line(int echo_cells, size_t max_chars, bool may_leave) {
    return edit_line("", echo_cells, true, may_leave, max_chars);
}
std::optional<std::string> read_line_after_or_leave(const std::string& start) {
    return edit_line(start, field_cells(), false, true);
}

void pause_ms(int ms) { backend::pause(ms); }
bool pause_ms_until_key(int ms) { return backend::pause_until_key(ms); }
uint64_t clock_ms() { return backend::clock_ms(); }
void compute_tick() {
    backend::tick();
    work_poll();
}

void random_seed_from_clock() { g_random_state = backend::clock_ms() * 0x9E3779B97F4A7C15ull + 1; }

uint32_t random_u32() {
    // splitmix64
    uint64_t z = (g_random_state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return static_cast<uint32_t>((z ^ (z >> 31)) >> 32);
}

}  // namespace plat
