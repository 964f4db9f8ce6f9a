// The IFS core shared by the two collage programs: affine collage mappings and
// their arithmetic, the console-and-picture page of one mapping's data, the
// initial sets, the level step over the lit pixels of the picture, polygons,
// the tenths grid, the level display and the construction picture of a collage.
//
// Where the programs differ, the difference is a field of IfsStyle, which
// each program's constant style record holds; the shared operations reach it
// through the Ifs state record.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "kit/axes_dimension.h"
#include "kit/kit.h"
#include "kit/pixel_files.h"
#include "platform/screen.h"

namespace ifs {

using kit::WorldPoint;

// A fixed array whose slots the dialogues, pages and files number with ints
// (mapping h, corner i): indexed by the number as it is counted, unchecked as
// std::array's own operator[].
template <typename T, std::size_t N>
struct NumberedSlots {
    std::array<T, N> slots{};

    constexpr T& operator[](int i) { return slots[static_cast<std::size_t>(i)]; }
    constexpr const T& operator[](int i) const { return slots[static_cast<std::size_t>(i)]; }
    constexpr T& operator[](std::size_t i) { return slots[i]; }
    constexpr const T& operator[](std::size_t i) const { return slots[i]; }
    static constexpr std::size_t size() { return N; }
    constexpr T* begin() { return slots.data(); }
    constexpr T* end() { return slots.data() + N; }
    constexpr const T* begin() const { return slots.data(); }
    constexpr const T* end() const { return slots.data() + N; }
};

// --- Data ------------------------------------------------------------------------

// f(x) = A x + b with A = [[a11, a12], [a21, a22]] and b = (b1, b2). Operations
// that concern only a matrix read a11..a22 and ignore b.
struct CollageMapping {
    double a11 = 0, a12 = 0, a21 = 0, a22 = 0, b1 = 0, b2 = 0;
};

// In files: a11, a12, a21, a22, b1, b2 as six Real48.
constexpr std::size_t kMappingFileBytes = 36;
void mapping_to_bytes(const CollageMapping& f, uint8_t* bytes);
CollageMapping mapping_from_bytes(const uint8_t* bytes);

constexpr int kMaxCollageMaps = 5;
struct Collage {
    int16_t n = 0;                                           // 1..5 once defined
    NumberedSlots<CollageMapping, kMaxCollageMaps + 1> maps{};  // slots 1..n; slot 0 unused
};

// The fern collage with its values as stored: each the nearest Real48.
const Collage& fern_collage();

constexpr int kMaxPolygonCorners = 10;
struct Polygon {
    int16_t m = 0;                                           // 0: no polygon
    NumberedSlots<WorldPoint, kMaxPolygonCorners + 1> corners{};  // 1..m; slot 0 unused
};

// In files: m as a little-endian 16-bit integer, then all ten corners as
// pairs of Real48 (x, y), whatever m is.
constexpr std::size_t kPolygonFileBytes = 122;
void polygon_to_bytes(const Polygon& p, uint8_t* bytes);
// False (and p left as it was) when the stored count is outside 0..10.
bool polygon_from_bytes(const uint8_t* bytes, Polygon& p);

// Entry h is the colour of mapping h.
constexpr int kColourTableSize = 10;
using ColourTable = std::array<int, kColourTableSize>;
ColourTable identity_colour_table();  // entry i holds colour i
constexpr ColourTable kErasingColours{};  // every entry the background

// Slot h holds the fixed point of mapping h; empty when it has no single one.
constexpr int kFixedPointSlots = 10;
using FixedPoints = NumberedSlots<std::optional<WorldPoint>, kFixedPointSlots>;

// The collage in use, whichever way a program keeps it: mapping h (1..count)
// comes from get, fetched anew at every use.
struct MappingSource {
    CollageMapping (*get)(void* context, int h);
    void* context;
    int count;
};
// A source reading the slots of a collage; it refers to c, which must outlive it.
MappingSource collage_source(const Collage& c);
CollageMapping get_mapping(const MappingSource& src, int h);

// --- Arithmetic ------------------------------------------------------------------

WorldPoint apply_mapping(const CollageMapping& f, WorldPoint x);
double determinant(const CollageMapping& a);
// M^-1 with b = 0; empty when M is singular or an entry of M^-1 is beyond
// the largest double. Decided on M scaled by a power of two, so that neither
// an overflow nor an underflow of det M decides it.
std::optional<CollageMapping> invert_matrix(const CollageMapping& m);
// Whether det M = 0, decided the same way; false for an infinite or NaN entry.
bool singular(const CollageMapping& m);
// Whether I - A is singular: A has the eigenvalue 1.
bool has_eigenvalue_one(const CollageMapping& f);
// x with A x + b = y; empty when A is singular (its images fill a line or a
// point, so y has no single preimage) or the result is not finite.
std::optional<WorldPoint> preimage_of_point(const CollageMapping& f, WorldPoint y);
// z = (I - A)^-1 b; empty when I - A is singular (A has the eigenvalue 1: a
// line of fixed points or none at all) or the result is not finite (then
// has_eigenvalue_one tells which).
std::optional<WorldPoint> fixed_point(const CollageMapping& f);
// The largest singular value of A (the spectral norm).
double contraction_factor(const CollageMapping& a);
// The largest contraction factor of mappings 1..count; 0 for no mappings.
double collage_contraction_factor(const MappingSource& src);

// --- Style and state -------------------------------------------------------------

// What the numbers of an initial-set menu draw.
constexpr int kInitialSetNumbers = 10;
enum class InitialSet : uint8_t {
    none,  // drawn by the program itself (a polygon)
    unit_square_boundary,
    unit_square,
    equilateral_triangle,
    right_triangle,
    disc,
    quarter_disc,
    random,
    middle_square_boundary,
    middle_square,
    unit_interval,
};

// The labels of the console page that asks for a mapping number.
struct ChooseMappingLabels {
    const char* factor;  // followed by the collage factor, width 4, 2 decimals
    const char* count;   // followed by the count
    const char* number;  // followed by the entry field
};

struct MappingPageStyle {
    const char* numbered_title;  // written with h, then an empty line; nullptr: none
    const char* header;          // lines, each ended by '\n', before the matrix
    int entry_width, entry_decimals;  // matrix and vector entries
    const char* inner_blanks;         // row 2 between the bars of A
    const char* b_label;              // row 2 between A and b
    const char* vector_blanks;        // row 2 between the bars of b
    int det_width, det_decimals;      // det(A) and c
    const char* fixed_point_label;    // before "[z1,z2]"
    int fixed_width, fixed_decimals;
    const char* trailer;  // lines, each ended by '\n', before the key; may be ""
    // Letters on the picture: a colour draws them as glyph labels in it; -1
    // draws them as surface text in the colour of their figure.
    int triangle_letter_colour;  // C, A, B
    int image_letter_colour;     // c, a, b
    bool a_label_right_of_image;  // "a" to the right of its point, not to the left
    const char* key_note;         // the "press any key" label
};

struct IfsStyle {
    kit::AxesStyle axes;
    MappingPageStyle page;
    // The set each menu number 1..10 draws, number n in entry n - 1.
    std::array<InitialSet, kInitialSetNumbers> initial_sets;
    // Crosses of the fixed points stand in a cleared square of +-5 pixels.
    bool fixed_point_marks_cleared;
};

// The state the shared operations work on: the program's kit (its view's axis
// pixels are kept by workshop_window or by the caller after it sets a window),
// its style, and the mapping colours.
struct Ifs {
    kit::Kit& kit;
    const IfsStyle& style;
    ColourTable colours = identity_colour_table();
};

// The axes routine with the program's style and the kit's axis pixels.
void draw_axes(Ifs& s, int colour);

// --- Pages and marks -------------------------------------------------------------

// The console page asking for a mapping number 1..n (n = src.count), with the
// collage factor c; h is the default. Returns the new h and sets f to mapping h.
int choose_mapping(Ifs& s, const ChooseMappingLabels& labels, const MappingSource& src, double c, int h,
                   CollageMapping& f);
// The data page of mapping h on the console, then its picture (the unit
// triangle, its image and the fixed point). When factor is given, the
// contraction factor is stored there. Returns the fixed point.
std::optional<WorldPoint> show_mapping_data(Ifs& s, const CollageMapping& f, int h, double* factor);
// Draws label near the pixel of f(x) and returns that pixel.
void draw_image_label(Ifs& s, const CollageMapping& f, WorldPoint x, char label, int& col, int& row);
// Crosses at fixed points 1..n, cross h in colours[h]; slots without a fixed
// point are skipped.
void mark_fixed_points(Ifs& s, const FixedPoints& z, int n, const ColourTable& colours);

// --- Level-by-level rendering ----------------------------------------------------

// x from -0.6 to 1.2, y from -0.2 to 1.2 (at the fixed scale 1), and its unit pixels.
void workshop_window(Ifs& s);
// The world point a pixel stands for in the current window, measured from
// the pixel of world 0: x = (col - px(0)) sx, y = (py(0) - row) sy, the rule of
// the initial sets and of every level step.
WorldPoint world_of_pixel(const kit::Kit& k, int col, int row);
// Whether p belongs to the set; the random set draws from plat's generator.
bool in_initial_set(InitialSet set, WorldPoint p, int density);
// Seeds the generator from the clock, draws the set the program's menu
// number stands for in colour 1 over every row above the prompt lines, and
// writes it to "screen0" in colour 4. A number that stands for no set the
// core draws writes an empty "screen0". The caller holds the pixel files
// (kit::take_pixel_files).
void draw_initial_set(Ifs& s, int number, int density);
// The level step over the mappings of the collage in use, each in its entry
// of the colour table (the sparse pixel level step with the program's level style);
// the new level is shown from "screen1" when replay_blue_copy.
void next_level(Ifs& s, plat::LevelFiles& files, const kit::PixelLevelStyle& level, const MappingSource& src,
                bool replay_blue_copy = false);
// Axes in colour 7, then the closed polygon; solid thin lines afterwards.
void draw_polygon(Ifs& s, const Polygon& p, int colour, plat::LineStyle line_style, int thickness);
// The tenths grid of the unit square with its labels; the colour is 1 afterwards.
void draw_grid(Ifs& s, int colour);
// The level display after a collage and an initial set are chosen: level 0,
// then one level per y until n. level counts the levels and keeps its value.
// When another program has the pixel files, says so and returns at once.
void run_levels(Ifs& s, const kit::PixelLevelStyle& level_style, const MappingSource& src, int initial_set,
                int density, const Polygon& polygon, const FixedPoints& fixed, int16_t& level);
// On the picture already shown: the grid, the polygon in cyan and its image
// under every mapping in red; waits for a key.
void show_collage_construction(Ifs& s, const Polygon& p, const MappingSource& src);

}  // namespace ifs
