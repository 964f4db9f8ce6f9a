// The Mandelbrot-set explorer.
#pragma once

#include <cstdint>
#include <vector>

#include "dynamics/dynamics.h"
#include "dynamics/exact_window.h"
#include "selvar/style.h"

namespace selvar {

using kit::WorldPoint;
using kit::WorldWindow;

// The corners of a rectangle of the picture: as doubles, from which the
// pictures of windows that doubles resolve are computed as they always were,
// and as exact decimals, from which the deeper ones are.
struct ZoomCorners {
    WorldPoint upper_left, lower_right;
    dyn::ExactPoint exact_upper_left, exact_lower_right;
};

// The largest escape time bound the display and the main menu take: windows
// beside deep minibrots need millions of iterations.
constexpr int32_t kNumitsMax = 2147483647;

struct State {
    dyn::Dyn d{{kStyle.kit}, kStyle.dyn};
    double escape_radius = 2;
    int32_t numits = 100;
    // The exact window of the picture on screen, and the view window it was
    // set with: once anything sets another view window, the exact one is that
    // window's doubles (see exact_window).
    dyn::ExactWindow exact;
    WorldWindow exact_view{0, 0, 0, 0};
    bool escape_colours = false;
    WorldPoint parameter_c;
    WorldPoint zero_point;
    char menu_choice = ' ';
    char last_key = ' ';
    // The catalogue's detail corners keep their values from one use to the next.
    ZoomCorners detail_corners;
};

// The program: start-up, banner, main loop. Runs inside plat::run_program.
void program();
// Runs the program through plat::run_program and returns its exit status.
int run();

void main_menu(State& s);

// --- Windows at any depth ---------------------------------------------------
ZoomCorners corners_of(WorldPoint upper_left, WorldPoint lower_right);
// The exact window of the view on screen.
dyn::ExactWindow exact_window(const State& s);
// Sets the view's window to w and its exact form to e.
void set_window(State& s, WorldWindow w, const dyn::ExactWindow& e);
// The exact window of view window w: s.exact when w is the window it was set with.
dyn::ExactWindow exact_window_of(const State& s, WorldWindow w);
// The column and row of a point of the picture on screen, exactly where the
// window's doubles no longer tell its pixels apart.
int16_t column_on_screen(const State& s, double x, const std::string& exact_x);
int16_t row_on_screen(const State& s, double y, const std::string& exact_y);
// The window title for the picture of window e: what it shows and where.
void title_for_window(const char* what, const dyn::ExactWindow& e);

// Mandelbrot pictures.
void bounds_picture(State& s);
void mandelbrot_display(State& s, double r, int32_t numits, bool colour_mode);
// Draws one escape-time picture of the parameter plane, waits for a key and
// returns the status colour (15 for the colour chart, 7 for blue).
int escape_time_picture(State& s, WorldWindow w, double r, int32_t numits, const ZoomCorners& corners,
                        bool mirrored, bool colour_mode, bool detail_mode);
int escape_time_picture(State& s, WorldWindow w, double r, int32_t numits, WorldPoint upper_left,
                        WorldPoint lower_right, bool mirrored, bool colour_mode, bool detail_mode);
void status_line(State& s, WorldWindow w, double r, int numits, int colour);
char option_line(State& s, char display_choice, bool mirrored);
// Detail: a rectangle of the picture drawn again with a larger bound; window:
// a new window with the screen's shape.
enum class ZoomMode : uint8_t { detail, window };
void zoom_dialogue(State& s, ZoomMode mode, ZoomCorners& corners, double& r, int32_t& numits);
void feigenbaum_diagram(State& s);

// The choice of c on the grid the caller has drawn, and on the main cardioid
// of the stored overview by a rational angle (or on its grid).
void choose_c_on_grid(dyn::Dyn& d, WorldPoint& c);
void zycloid_choice(dyn::Dyn& d, WorldPoint& c);
// The display opened on the escape-time Julia picture of c.
void julia_display(dyn::Dyn& d, double r, int numits, WorldPoint c, bool colour_mode);
// The orbit's last question, which a dialogue may take in before the orbit:
// the number of steps drawn from its start.
int16_t ask_visible_steps(dyn::Dyn& d);
// The orbit of z0 over the current picture, with c shown; and main-menu option o.
void orbit_display(dyn::Dyn& d, WorldPoint c, WorldPoint z0, int16_t visible);
void orbit_of_origin(dyn::Dyn& d);

// The gallery of 16 parameters with their Julia sets (main-menu option g):
// the confirmed number of a parameter, and the whole choice.
int choose_gallery_number(dyn::Dyn& d);
void gallery_choice(State& s);

// The whole picture, kept while prompts and the echo of typed numbers draw
// over it, and put back exactly.
struct PictureCopy {
    std::vector<uint8_t> pixels;
};
PictureCopy copy_picture();
void put_back_picture(const PictureCopy& p);

// The stored-screen catalogue.
// False when nothing was stored: the user left the choice of the file number
// by Esc, or another program had the catalogue.
// The window is stored with every digit of its exact form (see exact_window_of).
bool store_screen(State& s, WorldWindow w, double r, int32_t numits, bool colour_mode);
void screen_catalogue(State& s);
void delete_screen_entry(State& s, int16_t n);

}  // namespace selvar
