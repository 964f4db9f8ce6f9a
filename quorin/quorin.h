// The Julia-set explorer: for a chosen c, the Julia set of z^2 - c by escape
// time, as an escape-time colour chart, as the preimages of a periodic point,
// and by inverse iteration of an annulus; orbits, and four saved screens.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "dynamics/dynamics.h"
#include "platform/level_files.h"
#include "platform/picture_info.h"
#include "quorin/style.h"

namespace quorin {

using kit::WorldPoint;

// The program-wide state; all of it lives for the whole run.
struct State {
    dyn::Dyn d{{kStyle.kit}, kStyle.dyn};
    WorldPoint parameter_c;
    double escape_radius = 2;  // also the outer radius of the inverse iteration
    int16_t numits = 100;
    WorldPoint start_point;
    char menu_choice = 'm';  // m or n after a graphics visit; c, g or e after the menu
    char option_key = ' ';   // t, c, p, i, n or m
    int16_t julia_level = 0;
    double inner_radius = 0;
    int16_t centre_number = 0;  // k of the periodic point z_k in use (0: none)
    bool disc_b_used = false;
    dyn::FixedPointData periodic_points;
    bool attractive_flags[4] = {};  // z1, z2, and the period-2 orbit (both 3 and 4)
    // What was said about each screen this run saved, with a digest of its
    // pixels: a recalled screen with the same pixels is that picture again.
    struct SavedPicture {
        plat::PictureInfo info;
        std::size_t pixels_digest = 0;
        bool known = false;
    };
    std::array<SavedPicture, 4> saved_pictures;
};

// The program: start-up, banner, main loop. Runs inside plat::run_program.
void program();
// Runs the program through plat::run_program and returns its exit status.
int run();

// Menus in the text console; the result is c, g or e.
char julia_menu(State& s);
// Clears the prompt line and shows "please wait".
void please_wait(State& s);

// The point z_k (k = 1..4) of the periodic points.
WorldPoint periodic_point(const State& s, int k);

// The choice of c on the stored overview's grid, or from the gallery.
void choose_c_on_grid(State& s, WorldPoint& c);
WorldPoint gallery_choice(State& s);
// Computes the periodic points of parameter_c and which attract, marks them
// over the picture with the Julia axes, writes the information lines at the
// top (r and numits only when show_r_and_n) and clears the bottom strip.
void fixed_point_info(State& s, bool show_r_and_n);
// The orbit's last question, which a dialogue may take in before the orbit:
// the number of steps drawn from its start.
int16_t ask_visible_steps(State& s);
// The orbit of z0 over the current picture, visible steps drawn at first.
void orbit_display(State& s, WorldPoint c, WorldPoint z0, int16_t visible);

// The option loop of a graphics visit, until option_key is m or n.
void julia_options(State& s);
void escape_parameters(State& s, double& r, int16_t& n);
// A choice of the picture's option line: an option's key (t, c, p, i, n or m),
// or s or r with the saved screen to save or recall.
struct ScreenChoice {
    char key;
    int screen = 0;  // 1..4 with s and r
};
ScreenChoice screen_options(State& s);
// The option line of a newly chosen c, before any picture of it is drawn.
char first_options(State& s);
void julia_axes(State& s, int colour);

// Preimages of a periodic point, level by level.
WorldPoint preimage_branch(bool plus, WorldPoint c, WorldPoint z);
// The minus branch from the plus one.
WorldPoint negated_branch(WorldPoint w);
// False when the choice of the periodic point was left by Esc, or the level
// files were in use (said on one line): then nothing was drawn.
bool preimage_levels(State& s);
// Takes "oldjulia"/"newjulia" for a run of levels; false (nothing removed)
// when another program has them.
bool take_preimage_files(plat::LevelFiles& files);
// "oldjulia" := the two preimages of z (level 0, not plotted); then each call
// makes the next level from it, plotting every point.
void first_preimages(State& s, plat::LevelFiles& files, WorldPoint z);
void next_preimage_level(State& s, plat::LevelFiles& files);
// Whether the level after `level` fits the free space of the disk (true when
// that cannot be told).
bool preimage_level_fits(int level);
void fixed_point_label(State& s, int k);

// Inverse iteration of an annulus; false when its radii were left by Esc.
bool inverse_iteration(State& s);
void annulus_level0(State& s, int typed_k);
void inverse_level_step(State& s, plat::LevelFiles& files);
void annulus_labels(State& s, int k, double r, double r0);
void draw_annulus(State& s, WorldPoint z, double r, double r0, bool used);
void mark_periodic_points(State& s, WorldPoint c);

// Texts and numbers of the prompt lines and the top line: light grey, at text
// column `cell` and pixel row y.
void text7(kit::Kit& k, const std::string& t, int cell, int y);
void number7(kit::Kit& k, double x, int w, int decimals, int cell, int y);

// A real typed at the console cursor, asked again until it parses.

}  // namespace quorin
