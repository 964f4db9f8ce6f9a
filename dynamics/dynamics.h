// The quadratic-map dynamics shared by the Mandelbrot and the Julia explorer:
// window presets and axes, coordinate grids and point marks, the choice of c,
// fixed points, orbits, escape-time Julia pictures and pixel-dump files.
#pragma once

#include <cstdint>
#include <string>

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
    // The Julia explorer's texts and colours in the choice of c on the grid, the
    // gallery and the orbit display (these dialogues are being split into the
    // programs' own folders).
    bool julia_explorer_dialogues;
};

// The window of the picture with the pixels of its axes: column of x = 0, row
// of y = 0, column of x = 1, row of y = 1, as computed when a window preset or
// a stored screen was last applied (not after a zoom). A display that draws in
// another window saves and restores the whole view.
struct View {
    WorldWindow w;
    int16_t origin_col = 0, origin_row = 0, unit_col = 0, unit_row = 0;
};

// The program-wide state these operations read and change.
struct Dyn {
    kit::Kit kit;
    const DynStyle& style;
    int16_t origin_col = 0, origin_row = 0, unit_col = 0, unit_row = 0;  // of the current view
    WorldPoint gallery_parameters[17]{};  // 1..16
};

View current_view(const Dyn& d);
void restore_view(Dyn& d, const View& v);

// Fills the 16 gallery parameters.
void fill_gallery(Dyn& d);

// a: Mandelbrot set, b: bounds picture, j: Julia sets; any other letter keeps
// the window. Either way the four axis pixels are recomputed.
void window_preset(Dyn& d, char letter);
void recompute_axis_pixels(Dyn& d);

// The coordinate cross with unit marks and number labels; leaves the colour set.
void draw_axes(Dyn& d, int colour);

// Coordinate grids over a picture, and point marks.
void whole_picture_grid(Dyn& d);
void window_grid(Dyn& d);
bool blink_mark_with_ok(Dyn& d, WorldPoint p, int colour1, int colour2);
void blink_mark(Dyn& d, WorldPoint p, int colour1, int colour2);
void draw_point_mark(Dyn& d, WorldPoint p, int colour);

// Pixel dumps: 16-bit little-endian colour words, column by column, from (0, 0).
void save_pixel_rectangle(Dyn& d, int last_col, int last_row, const std::string& name);
void restore_pixel_rectangle(int last_col, int last_row, const std::string& name);
// Draws <stem>dat over the full screen and sets the window from <stem>par.
void load_stored_screen(Dyn& d, const std::string& stem);

// Choice of the parameter c.
WorldPoint cardioid_point(double phi);
void choose_c_on_grid(Dyn& d, WorldPoint& c);
void zycloid_choice(Dyn& d, WorldPoint& c);
// The gallery steps both programs share: shows the 16 numbered marks on the
// stored overview and returns the confirmed number (1..16); then, after the
// caller has used it, asks "new choice (y/n) ?" (true for y).
int choose_gallery_number(Dyn& d);
bool gallery_new_choice(Dyn& d);

// Fixed points and the period-2 orbit of z^2 - c.
struct FixedPointData {
    WorldPoint z1, z2, z3, z4;
};
double complex_modulus(WorldPoint z);
WorldPoint complex_sqrt(WorldPoint u);
FixedPointData fixed_points(WorldPoint c);
void fixed_point_picture(Dyn& d, WorldPoint c, const FixedPointData& data);
void fixed_point_info(Dyn& d, WorldPoint c, double r, int numits, FixedPointData& data);

// Orbits.
void choose_start_point(Dyn& d, WorldPoint& z);
void orbit_display(Dyn& d, WorldPoint c, WorldPoint z0);
void orbit_of_origin(Dyn& d);

// Escape-time Julia pictures.
void julia_picture(Dyn& d, double r, int numits, WorldPoint c, bool colour_mode);
void julia_display(Dyn& d, double r, int numits, WorldPoint c, bool colour_mode);

}  // namespace dyn
