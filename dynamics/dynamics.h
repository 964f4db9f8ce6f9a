// The quadratic-map dynamics shared by the Mandelbrot and the Julia explorer:
// window presets and axes, coordinate grids and point marks, the choice of c,
// fixed points, orbits, escape-time Julia pictures and pixel-dump files.
#pragma once

#include <cstdint>
#include <string>

#include "dynamics/deep_zoom.h"
#include "dynamics/escape_time.h"
#include "kit/kit.h"

namespace dyn {

using kit::WorldPoint;
using kit::WorldWindow;

// What a program's dynamics do in their own way; one constant record per program.
struct DynStyle {
    Counting escape_counting;        // of Julia pictures and single points
    int grid_label_colour;           // numbers of the whole-picture grid; its lines stay cyan
    bool julia_clears_echo_strip;    // typed numbers echo down the left edge: cleared before a Julia picture
    bool saves_without_echo_and_status;  // saved screens hold neither that strip nor the status lines
};

// The program-wide state these operations read and change. The kit's view
// holds the window and its axis pixels, recomputed when a window preset or a
// stored screen is applied (not after a zoom).
struct Dyn {
    kit::Kit kit;
    const DynStyle& style;
    WorldPoint gallery_parameters[17]{};  // 1..16
};

// Fills the 16 gallery parameters.
void fill_gallery(Dyn& d);

// The windows of the pictures; the axis pixels are recomputed with the window.
enum class Preset : uint8_t { mandelbrot, bounds, julia };
void window_preset(Dyn& d, Preset preset);

// The coordinate cross with unit marks and number labels; leaves the colour set.
void draw_axes(Dyn& d, int colour);

// Coordinate grids over a picture, and point marks.
void whole_picture_grid(Dyn& d);
void window_grid(Dyn& d);
// The grid of window_grid for the exact window w of the view, its lines
// placed exactly where w's doubles no longer tell the pixels apart.
void window_grid(Dyn& d, const ExactWindow& w);
bool blink_mark_with_ok(Dyn& d, WorldPoint p, int colour1, int colour2);
// The same at a pixel, for points whose pixel the caller maps itself.
bool blink_pixel_with_ok(Dyn& d, int col, int row, int colour1, int colour2);
void blink_mark(Dyn& d, WorldPoint p, int colour1, int colour2);
void draw_point_mark(Dyn& d, WorldPoint p, int colour);
// The red ticks at the top and right edges that show a typed coordinate; they
// leave the colour at red and return the column or row.
int16_t mark_typed_x(Dyn& d, double x);
int16_t mark_typed_y(Dyn& d, double y);
// The point of pixel (col, row) in the kit's window by the escape-time
// pictures' own rule (pixel_x, pixel_y): the point a click there types, so
// that a clicked c or start point is the one its pixel was computed for.
WorldPoint point_of_pixel(const kit::Kit& k, int col, int row);
// Reads one coordinate of c at the top left, shows it by its red edge tick
// (x: a column tick, else a row tick) and draws it (width 8, 6 decimals) at
// label_cell on the prompt line in colour 7; the colour stays red. Returns the
// tick's column or row.
int16_t read_c_coordinate(Dyn& d, double& v, bool is_x, int label_cell);
// A refused point: its ticks drawn again in white, then the colour 7.
void erase_typed_ticks(Dyn& d, int col, int row);

// Pixel dumps: 16-bit little-endian colour words, column by column, from (0, 0).
void save_pixel_rectangle(Dyn& d, int last_col, int last_row, const std::string& name);
void restore_pixel_rectangle(int last_col, int last_row, const std::string& name);
// Draws <stem>dat over the full screen and sets the window from <stem>par.
void load_stored_screen(Dyn& d, const std::string& stem);

// Choice of the parameter c. The dialogues around these steps are each
// program's own.
WorldPoint cardioid_point(double phi);
// The gallery: the 16 numbered marks on the stored overview (screen cleared,
// overview loaded); the number typed on the prompt line (1..16, drawn at cell
// 28) with its blinking mark: the number when confirmed, else 0; and, after the
// caller has used it, "new choice (y/n) ?" (true for y).
void show_gallery_marks(Dyn& d);
int confirm_gallery_number(Dyn& d);
bool gallery_new_choice(Dyn& d);

// Fixed points and the period-2 orbit of z^2 - c.
struct FixedPointData {
    WorldPoint z1, z2, z3, z4;
};
// Which of them attract (multiplier below 1; the period-2 orbit as a whole).
struct Attractivity {
    bool z1 = false, z2 = false, cycle = false;
};
double complex_modulus(WorldPoint z);
WorldPoint complex_sqrt(WorldPoint u);
FixedPointData fixed_points(WorldPoint c);
void fixed_point_picture(Dyn& d, WorldPoint c, const FixedPointData& data);
// Computes the data again, draws the marks and the axes of draw_axes, and
// lists everything at the top with r and numits.
void fixed_point_info(Dyn& d, WorldPoint c, double r, int numits, FixedPointData& data);
// The steps of the information display: the crosses at c (7), z1 and z2 (4),
// z3 and z4 (2); and the top eight text lines cleared and written with c and
// the four points with their multipliers (r and numits are the caller's).
void draw_fixed_point_marks(Dyn& d, WorldPoint c, const FixedPointData& data);
Attractivity fixed_point_lines(Dyn& d, WorldPoint c, const FixedPointData& data);

// Orbits. The steps of the orbit display; the dialogue around them is each
// program's own.
void choose_start_point(Dyn& d, WorldPoint& z);
// Asks for the number of visible initial steps on the prompt line, then clears
// the echo rectangle (0, 0) .. (5 char_w, echo_bottom).
int16_t read_visible_steps(Dyn& d, int echo_bottom);
struct OrbitRun {
    WorldPoint z;  // the last point computed
    int32_t n;     // its step
    bool out;      // it lies off the screen
};
// Asks single steps or orbit, then runs the 12 000 steps (or until a point
// leaves the screen), drawing the marks.
OrbitRun run_orbit(Dyn& d, WorldPoint c, WorldPoint z0, int16_t visible);
// The first return of the orbit of w to within 1e-5 of w, at most 1000 steps:
// with slow convergence a multiple of the period.
int return_period(WorldPoint c, WorldPoint w);
constexpr int kLongestShownPeriod = 98;
// The period line, then the p points of the cycle from w one by one, each
// blinking until a key; repeated while the user asks for it. side_text, when
// not empty, stands at cell 50 beside the question.
void show_cycle(Dyn& d, WorldPoint c, WorldPoint w, int p, const std::string& side_text);

// Escape-time Julia pictures.
void julia_picture(Dyn& d, double r, int numits, WorldPoint c, bool colour_mode);

}  // namespace dyn
