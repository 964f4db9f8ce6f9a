// The one in-memory model of the screen that every program draws on, and the
// operations over it: a 640 x 480 surface of 16 colour numbers, an 80 x 25 text
// console, keys, a clock and a random generator. Backends only show this model
// and deliver keys, so a headless run and a window run produce the same pixels.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace plat {

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr int kConsoleCols = 80;
constexpr int kConsoleRows = 25;
constexpr int kMaxLine = 126;  // longest line read_line accepts

// Keys are code page 437 character codes 32..255 and these three controls.
constexpr int kKeyBackspace = 8;
constexpr int kKeyEnter = 13;
constexpr int kKeyEsc = 27;

struct Rgb {
    uint8_t r, g, b;
};

enum class View : uint8_t { console, graphics };
enum class LineStyle : uint8_t { solid, dashed };

struct ConsoleCell {
    uint8_t ch;    // code page 437
    uint8_t attr;  // foreground colour in the low nibble, background in the high
};

struct Screen {
    // Graphics surface.
    uint8_t pixels[kHeight][kWidth];  // colour numbers 0..15
    Rgb palette[16];
    int background;  // colour whose tint pixel value 0 shows
    int colour;      // drawing colour
    int cur_x, cur_y;  // current position, relative to the viewport
    int vp_x1, vp_y1, vp_x2, vp_y2;  // viewport, absolute and inclusive
    bool clip;
    LineStyle line_style;
    int thickness;  // 1, 2 or 3

    // Text console.
    ConsoleCell cells[kConsoleRows][kConsoleCols];
    int cursor_col, cursor_row;  // from 1
    uint8_t text_attr;

    View view;
    uint64_t changes;  // bumped on every change, so a backend knows when to upload
};

// The screen of this process. There is one, as there is one display.
Screen& screen();

// The tint a pixel value shows as: value 0 shows the background colour's tint.
Rgb shown_colour(const Screen& s, int value);
extern const Rgb kDefaultPalette[16];

// --- Graphics surface -------------------------------------------------------
// Coordinates of drawing operations are relative to the viewport's top left;
// with clipping on nothing is drawn outside the viewport, and nothing is ever
// written outside the buffer whatever the coordinates.

void graphics_reset();  // forgets the picture record (picture_info.h); clear, full viewport with clipping, solid thin lines,
                        // default palette, background 0, colour 15, position (0, 0)
void show_view(View v);
View current_view();

int max_x();  // 639
int max_y();  // 479
void set_colour(int c);
int get_colour();
void set_background(int c);
int get_background();
void put_pixel(int x, int y, int c);
int get_pixel(int x, int y);  // 0 outside the screen
void move_to(int x, int y);
int get_x();
int get_y();
void line(int x1, int y1, int x2, int y2);  // in the drawing colour
void line_to(int x, int y);                 // from the current position, which moves
void line_rel(int dx, int dy);
void rectangle(int x1, int y1, int x2, int y2);
void circle(int x, int y, int radius);
void set_line_style(LineStyle style, int thickness);
void set_viewport(int x1, int y1, int x2, int y2, bool clip);  // absolute corners
void clear_viewport();  // fills it with 0; position (0, 0)
void clear_device();    // fills the whole surface with 0; position (0, 0)
void out_text_xy(int x, int y, std::string_view text);  // built-in 8 x 8 font, letter pixels only
int text_width(std::string_view text);
int text_height(std::string_view text);

// --- Text console -----------------------------------------------------------
// While the graphics view is shown, console output (the echo of typed lines)
// is painted onto the graphics surface in 8 x 16 cells at the cursor position:
// column c, row r covers x = 8(c-1)..8c-1, y = 16(r-1)..16r-1.

void console_clear();
void console_goto(int col, int row);
int console_col();
int console_row();
void console_write(std::string_view cp437_text);
void console_newline();
void console_writeln(std::string_view cp437_text);
// Each text on a line of its own, as a page is written.
void console_write_lines(std::initializer_list<const char*> cp437_lines);
std::string console_row_text(int row);  // row from 1, as stored, 80 characters

// --- Keys, clock, randomness ---------------------------------------------

int read_key();  // blocks until a key comes; no echo. The title says "press any key".
// What the title says while a reply is typed.
constexpr const char* kTypingWait = "type, then Enter";
// The same, with the title saying what the key answers ("y or n").
int read_key_for(std::string_view what);
bool key_waiting();
// Drops keys typed before the prompt now drawn was on the screen; a key typed
// after it is never dropped.
void discard_input();
// Reads a line with echo at the cursor: printable keys append (up to kMaxLine),
// Backspace removes the last character, Esc clears the line, Enter ends it and
// moves the cursor to column 1 of the next row.
std::string read_line();
// The same, with the echo kept within echo_cells cells from the cursor (at
// least 1): a longer line scrolls and shows its last echo_cells characters.
std::string read_line(int echo_cells);
// A line that starts with the text start, echoed at the cursor first; editing
// can take it back like any typed character. For a field that stays in its
// place: Enter leaves the cursor behind the reply, so a reply refused on the
// bottom row does not scroll the page away, and the echo stays within the
// rest of the row (a longer reply scrolls there, as read_line(echo_cells)).
std::string read_line_after(const std::string& start);
// The same two reads for a dialogue the user may leave: Esc on an empty line
// ends them with nullopt (Esc on a line with text still clears it).
std::optional<std::string> read_line_or_leave(int echo_cells);
std::optional<std::string> read_line_after_or_leave(const std::string& start);
// read_line(echo_cells) or read_line_or_leave for replies of up to max_chars
// characters (further printable keys are ignored, as beyond kMaxLine there).
std::optional<std::string> read_long_line(int echo_cells, std::size_t max_chars, bool may_leave);

void pause_ms(int ms);
// A pause that a key typed meanwhile ends at once (true then; the key stays
// waiting), for waits that only fill the time until the user answers. Keys of
// the headless script come only when a program asks for them, so there the
// pause always runs its full time.
bool pause_ms_until_key(int ms);
uint64_t clock_ms();
// Long computations call this every so often: the window keeps presenting and
// answering while the program is busy. Inside cuttable work it is also the
// work's poll for keys (platform/work.h): Esc there throws plat::WorkCut.
void compute_tick();

void random_seed_from_clock();
uint32_t random_u32();

// UTF-8 text of the console, one line per row, trailing blanks removed.
std::string console_as_utf8();

}  // namespace plat
