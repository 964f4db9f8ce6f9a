// The curve workshop: self-similar curves built level by level from polygonal
// generators, the point of a curve that belongs to a parameter value, the
// Cantor set and the Cantor staircase, and the similarity dimension.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

#include "kit/kit.h"
#include "platform/level_files.h"
#include "plinsk/style.h"

namespace plinsk {

using kit::WorldPoint;
using kit::WorldWindow;

struct CurveSegment {
    WorldPoint start, end;
};

constexpr int kStoredGenerators = 16;
constexpr int kConstructedGenerator = 18;
constexpr int kStaircaseFormat = 17;

struct CurveGenerator {
    int16_t generator_number = 1;
    WorldPoint corner_points[10];  // p0 is always (0, 0)
    int16_t point_count = 4;       // c, the index of the last used point
    bool free_end = false;
    bool alternate_flip = false;
    bool tessellation = false;
    CurveSegment segment_list[4];  // generators built from segments only
    int16_t segment_count = 0;
};

// Program-wide state; lives for the whole run.
struct State {
    kit::Kit kit{kStyle.kit};
    CurveGenerator gen;
    int16_t nc = 2;   // number of colours
    double x = 0;     // parameter of the marked point; 0: none
    double s[8] = {};  // similarity constants of the dimension dialog
    int16_t constant_count = 1;
    double tolerance = 0.001;
    char menu_choice = ' ';
    // A window typed in the screen-format dialog, waiting to be used by the
    // next picture instead of the table's.
    bool window_entered = false;
};

// --- Generators ----------------------------------------------------------------

// Loads built-in generator k (1..16) with its flags.
void load_stored_generator(CurveGenerator& g, int k);
// q: the segments one copy of the generator contributes.
int segments_per_step(const CurveGenerator& g);
bool built_from_segments(const CurveGenerator& g);  // generators 15 and 16
// The generator point g placed on the segment a -> b; flipped mirrors it.
WorldPoint place_on_segment(WorldPoint a, WorldPoint b, WorldPoint g, bool flipped);
// The curve a construction starts from, for generators built from segments.
int initial_segments(const CurveGenerator& g, CurveSegment out[3]);

void choose_stored_generator(State& s);
void construct_generator(State& s);

// --- Level construction ---------------------------------------------------------

extern const int16_t kAdvisableLevels[19];
constexpr int kCantorWarning = 0;
constexpr int kStaircaseWarning = 17;

// The colour of colour index i; indices above 8 have none (-1).
int colour_of_index(int64_t i);

void choose_colours(State& s);

// One construction of a curve, from its set-up to the last level drawn.
struct Construction {
    // 32 bits: a generator of one segment never fills the disk, and a 16-bit
    // count would wrap to a negative level after 32 767 of them.
    int32_t level = 0;
    int q = 1;
    int64_t S = 0, G = 0;  // segments of the next level, colour group size
    int warning_index = 1;  // into kAdvisableLevels
    int64_t drawn = 0;      // segments drawn at the last level
    WorldPoint start;       // first point of every level's polyline
    // The marked point of the last level.
    bool marking = false;
    std::string expansion_text;
    int16_t marked_col = 0, marked_row = 0;
};

// Takes the generator's pair of scratch files ("oldnodes"/"newnodes" or
// "oldsegs"/"newsegs") for a construction; false when another program has them.
bool take_curve_files(const State& s, plat::LevelFiles& files);
// Sets the window, enters graphics and writes level 0.
void construction_begin(State& s, Construction& c, plat::LevelFiles& files);
// Draws the next level from the scratch files, and writes it.
void construction_next_level(State& s, Construction& c, plat::LevelFiles& files);
// The status line under a finished level.
void construction_status(State& s, const Construction& c);
void construct_curve(State& s);

// --- Parameter-point marking ------------------------------------------------------

void ask_special_point(State& s);
// The first m digits of x in base n: t = the integer part of x n^m, and the
// text "0." followed by the digits.
void q_adic_expansion(double x, int n, int m, int64_t& t, std::string& text);

// --- Cantor set and staircase -----------------------------------------------------

void enter_cantor_segments(State& s);
void cantor_set(State& s);
enum class StaircaseMode : uint8_t { lifting, approximation };
StaircaseMode choose_staircase_mode();
void cantor_staircase(State& s, StaircaseMode mode);

// --- The program ------------------------------------------------------------------

// Sets the window of a screen format (1..18) and the pixels of world 0 and 1;
// a window typed with 'f' goes first, once.
void set_screen_format(State& s, int format);
void curve_main_menu(State& s);
void edit_screen_format(State& s);
void dimension_dialog(State& s);

// Start-up, banner and the main loop. Runs inside plat::run_program.
void program();
// Runs the program through plat::run_program and returns its exit status.
int run();

// Console helpers of the dialogs.
// Reads an integer field at the cursor until it lies in lo..hi.
void read_count(State& s, int16_t& n, int lo, int hi);
// A real field of width 4 with 2 decimals after prompt, on its own line.
void read_coordinate(State& s, const std::string& prompt, double& v);

}  // namespace plinsk
