// The seventeen attractors: their menu entries and their collage mappings,
// computed afresh at every look-up from constants and the parameters t and phi.
#include <cmath>
#include <numbers>
#include <string>

#include "kit/kit.h"
#include "kit/numbers.h"
#include "platform/screen.h"
#include "tamblet/tamblet.h"

namespace tamblet {

namespace {

using ifs::CollageMapping;

// Row g - 1 describes attractor g, so the order of the rows must agree with the numbers printed in
// the menu texts and with the switch in attractor_map. The map count also guards the tables below,
// which are indexed without a check of their own: a count larger than its table would read past
// the end.
const AttractorEntry kEntries[kAttractorCount] = {
    {"Koch-curve", " Koch-curve ............................ 1;", 4, Parameter::none, true},
    {"short fractal", " short fractal ......................... 2;", 2, Parameter::none, true},
    {"Sierpinski-triangle (equilateral)", " Sierpinski-triangle (equilateral) ..... 3;", 3, Parameter::none, true},
    {"Sierpinski-triangle (rectangular)", " Sierpinski-triangle (rectangular) ..... 4;", 3, Parameter::none, true},
    {"Cantor dust", " Cantor dust ........................... 5;", 4, Parameter::none, true},
    {"Sierpinski carpet", " Sierpinski carpet ..................... 6;", 8, Parameter::none, true},
    {"cross", " cross .............. .................. 7;", 5, Parameter::none, true},
    {"decoration", " decoration ............................ 8;", 4, Parameter::none, false},
    {"antenna", " antenna ............................... 9;", 4, Parameter::none, true},
    {"flower garden", " flower garden ........................ 10;", 3, Parameter::none, false},
    {"twig", " twig ................................. 11;", 3, Parameter::none, false},
    {"tree", " tree ................................. 12;", 5, Parameter::none, false},
    {"leaf", " leaf ................................. 13;", 4, Parameter::none, false},
    {"Barnsley fern", " Barnsley fern ........................ 14;", 4, Parameter::none, false},
    {"pentagon snow flake", " pentagon snow flake .................. 15;", 5, Parameter::t, true},
    {"triplicate continent", " triplicate continent ................. 16;", 3, Parameter::t, true},
    {"moving grass", " moving grass ......................... 17;", 4, Parameter::phi, false},
};

constexpr double kThird = 1.0 / 3, kSixth = 1.0 / 6, kTwoThirds = 2.0 / 3;
constexpr double kPi = std::numbers::pi;

// The six values are the matrix row by row, then the translation: x' = s x + b1, y' = s y + b2.
CollageMapping scaled(double s, double b1, double b2) { return {s, 0, 0, s, b1, b2}; }

// Attractors whose maps are all one multiple of the identity: the translations.
struct Translation {
    double b1, b2;
};

// Four copies at one third, laid end to end. Maps 2 and 3 turn by 60 degrees one way and the
// other, as 1/6 = cos 60 / 3 and r = sin 60 / 3. The point (1, 0) goes to (1/3, 0) under map 1,
// where map 2 starts; map 2 ends at (0.5, r), map 3 at (2/3, 0), and map 4 goes on to (1, 0).
CollageMapping koch(int k) {
    const double r = std::sqrt(3.0) / 6;
    switch (k) {
        case 1: return scaled(kThird, 0, 0);
        case 2: return {kSixth, -r, r, kSixth, kThird, 0};
        case 3: return {kSixth, r, -r, kSixth, 0.5, r};
        default: return scaled(kThird, kTwoThirds, 0);
    }
}

// Maps are numbered from 1. The pointer carries no length, so k must already have been checked
// against the map count.
CollageMapping table_map(const CollageMapping* maps, int k) { return maps[k - 1]; }

const CollageMapping kShortFractal[2] = {{0.5, 0, 0, 0.5, 0, 0}, {0, -0.5, 0.5, 0, 1, 0.5}};
// On the unit square, maps 2, 1 and 3 fill the left, middle and right thirds of the bottom row.
// Map 4 stretches unequally, 1/3 across and 2/3 up, to fill the middle column above them.
const CollageMapping kDecoration[4] = {{kThird, 0, 0, kThird, kThird, 0},
                                       {0, -kThird, kThird, 0, kThird, 0},
                                       {0, kThird, -kThird, 0, kTwoThirds, kThird},
                                       {kThird, 0, 0, kTwoThirds, kThird, kThird}};
const CollageMapping kAntenna[4] = {{kThird, 0, 0, kThird, kThird, 0},
                                    {0, kThird, -kThird, 0, kThird, kThird},
                                    {0, -kThird, kThird, 0, kTwoThirds, kThird},
                                    {kThird, 0, 0, kTwoThirds, kThird, kThird}};
// Maps 2 and 3 turn the square and fill the left and right thirds at full height; map 1 fills the
// top middle cell between them.
const CollageMapping kFlowerGarden[3] = {{kThird, 0, 0, kThird, kThird, kTwoThirds},
                                         {0, -kThird, 1, 0, kThird, 0},
                                         {0, kThird, -1, 0, kTwoThirds, 1}};
const CollageMapping kTwig[3] = {{0.387, 0.43, 0.43, -0.387, 0.176, 0.522},
                                 {0.441, -0.091, -0.009, -0.322, 0.3419, 0.5059},
                                 {-0.468, 0.02, -0.113, 0.015, 0.32, 0.4}};
const CollageMapping kTree[5] = {{0.195, -0.488, 0.344, 0.443, 0.4431, 0.2452},
                                 {0.462, 0.414, -0.252, 0.361, 0.2511, 0.5692},
                                 {-0.058, -0.07, 0.453, -0.111, 0.5976, 0.0969},
                                 {-0.035, 0.07, -0.469, -0.022, 0.4884, 0.5069},
                                 {-0.637, 0, 0, 0.501, 0.8562, 0.2513}};
const CollageMapping kLeaf[4] = {{0.6, 0, 0, 0.6, 0.18, 0.36},
                                 {0.6, 0, 0, 0.6, 0.18, 0.12},
                                 {0.4, 0.3, -0.3, 0.4, 0.27, 0.36},
                                 {0.4, -0.3, 0.3, 0.4, 0.27, 0.09}};
const CollageMapping kFern[4] = {{0, 0, 0, 0.16, 0.5, 0},
                                 {0.849, 0.037, -0.037, 0.8495, 0.075, 0.183},
                                 {0.197, -0.226, 0.226, 0.197, 0.4, 0.049},
                                 {-0.15, 0.283, 0.26, 0.237, 0.575, -0.084}};

// The cells of a 3 by 3 grid without the middle one, (1/3, 1/3).
const Translation kCarpet[8] = {{0, 0},      {kThird, 0},      {kTwoThirds, 0},      {0, kThird},
                                {kTwoThirds, kThird}, {0, kTwoThirds}, {kThird, kTwoThirds}, {kTwoThirds, kTwoThirds}};
// The complement at the corners: the four corner cells of the 3 by 3 grid are left out.
const Translation kCross[5] = {{kThird, 0}, {kTwoThirds, kThird}, {kThird, kTwoThirds}, {0, kThird}, {kThird, kThird}};
// Lower left corners of cells in a 4 by 4 grid, one in each row and each column.
const Translation kCantorDust[4] = {{0.25, 0}, {0.75, 0.25}, {0, 0.5}, {0.5, 0.75}};

CollageMapping translated(double s, const Translation* b, int k) { return scaled(s, b[k - 1].b1, b[k - 1].b2); }

// Both triangles halve the plane and differ only in the third translation. The height sqrt(3)/4 is
// half that of an equilateral triangle with side 1.
CollageMapping sierpinski(int g, int k) {
    const Translation equilateral[3] = {{0, 0}, {0.5, 0}, {0.25, std::sqrt(3.0) / 4}};
    const Translation rectangular[3] = {{0, 0}, {0.5, 0}, {0, 0.5}};
    return translated(0.5, g == 3 ? equilateral : rectangular, k);
}

// Every map scales by s = 2 t sigma r and carries the centre (0.5, 0.5) to a
// corner of a regular polygon of circumradius r about it.
CollageMapping pentagon(double t, int k) {
    // At t = 1 a copy has half width sigma r, and r + sigma r = 0.5, so circles of that radius
    // about the corners just touch each other and the circle inscribed in the unit square. Here r
    // is about 0.315 and s about 0.370; a larger t makes the copies overlap.
    const double sigma = std::sin(kPi / 5), r = 1 / (2 * (1 + sigma)), s = 2 * t * sigma * r;
    const double theta[5] = {4 * kPi / 5, 6 * kPi / 5, 8 * kPi / 5, 0, 2 * kPi / 5};
    const double th = theta[k - 1];
    return scaled(s, 0.5 - r * std::sin(th) - t * sigma * r, 0.5 + r * std::cos(th) - t * sigma * r);
}

// A quarter turn clockwise scaled by s about the centre, onto a triangle's corners.
CollageMapping continent(double t, int k) {
    const double sigma = std::sin(kPi / 3), r = 1 / (2 * (1 + sigma)), s = 2 * t * sigma * r;
    const double theta[3] = {2 * kPi / 3, 4 * kPi / 3, 0};
    const double th = theta[k - 1];
    // The turn gives x' = s y + b1 and y' = -s x + b2. The last term of b2 is therefore added
    // where pentagon subtracts it: it cancels -s / 2 at the centre.
    return {0, s, -s, 0, 0.5 - r * std::sin(th) - t * sigma * r, 0.5 + r * std::cos(th) + t * sigma * r};
}

// Map 2 is (0.6 0; 0.0324 0.6984) turned by phi.
CollageMapping grass(double phi, int k) {
    // phi is in radians, and only map 2 depends on it.
    const double c = std::cos(phi), s = std::sin(phi);
    switch (k) {
        case 1: return {0, 0, 0, 0.3, 0.5, 0.11};
        case 2:
            return {0.6 * c - 0.0324 * s, -0.6984 * s,          0.0324 * c + 0.6 * s, 0.6984 * c,
                    0.5 - 0.3 * c + 0.1 * s, 0.3 - 0.04 * c - 0.24 * s};
        case 3: return {0.3216, -0.414, 0.2784, 0.414, 0.404, 0.008};
        default: return {0.246, 0.4368, -0.2232, 0.3492, 0.3116, 0.368};
    }
}

// The context is the AttractorCollage given by attractor_source. Its g and its catalogue are read
// at each call, so a changed t or phi takes effect at the next map fetched.
CollageMapping source_map(void* context, int h) {
    auto& a = *static_cast<AttractorCollage*>(context);
    CollageMapping f;
    attractor_map(*a.catalogue, a.g, h, f);
    return f;
}

}  // namespace

// No range check here or in the two functions below: g must lie in 1 to 17.
const AttractorEntry& attractor_entry(int g) { return kEntries[g - 1]; }
int map_count(int g) { return attractor_entry(g).map_count; }
bool dimension_offered(int g) { return attractor_entry(g).dimension_offered; }

void attractor_map(Catalogue& c, int g, int k, CollageMapping& f) {
    if (g < 1 || g > kAttractorCount) return;  // the menu lets no other number through
    c.count = map_count(g);
    // The count is already set at this point, even when k is refused, while f keeps what the
    // caller had in it. With g = 6 and k = 9, count becomes 8 and f is unchanged.
    if (k < 1 || k > c.count) return;
    switch (g) {
        case 1: f = koch(k); break;
        case 2: f = table_map(kShortFractal, k); break;
        case 3:
        case 4: f = sierpinski(g, k); break;
        case 5: f = translated(0.25, kCantorDust, k); break;
        case 6: f = translated(kThird, kCarpet, k); break;
        case 7: f = translated(kThird, kCross, k); break;
        case 8: f = table_map(kDecoration, k); break;
        case 9: f = table_map(kAntenna, k); break;
        case 10: f = table_map(kFlowerGarden, k); break;
        case 11: f = table_map(kTwig, k); break;
        case 12: f = table_map(kTree, k); break;
        case 13: f = table_map(kLeaf, k); break;
        case 14: f = table_map(kFern, k); break;
        case 15: f = pentagon(c.t, k); break;
        case 16: f = continent(c.t, k); break;
        default: f = grass(c.phi, k); break;
    }
}

// The source points at a, which must outlive it. The map count is taken now, so after a change of
// g a new source is needed.
ifs::MappingSource attractor_source(AttractorCollage& a) { return {source_map, &a, map_count(a.g)}; }

namespace {

void blank_cells(int col, int row, std::size_t n) {
    plat::console_goto(col, row);
    plat::console_write(std::string(n, ' '));
}

}  // namespace

// Returns without output for an attractor with no parameter; otherwise asks until the value lies
// in the interval, ends included, and leaves it in the catalogue for attractor_map.
void parameter_entry(State& s) {
    const Parameter p = attractor_entry(s.g).parameter;
    if (p == Parameter::none) return;
    if (p == Parameter::t) {
        const bool pentagon_flake = s.g == 15;
        // The limit, the interval in the prompt and the field format below belong together: 1.0319
        // needs 6 cells with 4 decimals, 1.244 needs 5 with 3.
        const double upper = pentagon_flake ? 1.0319 : 1.244;
        plat::console_write(pentagon_flake ? " Choose the parameter value t in the interval [1,1.0319]: t = "
                                           : " Choose the parameter value t in the interval [1,1.244]: t = ");
        // The field starts where the prompt ended, so its place follows the length of the text.
        const int col = plat::console_col(), row = plat::console_row();
        for (;;) {
            const int w = pentagon_flake ? 6 : 5, d = pentagon_flake ? 4 : 3;
            kit::edit_real_field(s.kit, col, row, w, d, s.catalogue.t);
            if (s.catalogue.t >= 1 && s.catalogue.t <= upper) break;
            // The refused value may be wider than the field: none of it stays
            // beside the value asked again.
            blank_cells(col, row, kit::format_real(s.catalogue.t, w, d).size());
            // 1 is valid for both attractors, so the next round starts from an acceptable value.
            s.catalogue.t = 1;
        }
        plat::console_newline();
        return;
    }
    plat::console_write(" Choose the value of the bending angle phi in the interval [0\xF8,45\xF8]: phi = ");
    const int col = plat::console_col(), row = plat::console_row();
    for (;;) {
        kit::edit_int_field(s.kit, col, row, 2, s.catalogue.phi_degrees);
        if (s.catalogue.phi_degrees >= 0 && s.catalogue.phi_degrees <= 45) break;
        blank_cells(col, row, kit::format_int(s.catalogue.phi_degrees, 2).size());
        s.catalogue.phi_degrees = 0;
    }
    // Converted only once the whole degrees are accepted, since grass works in radians: 45 gives
    // about 0.785.
    s.catalogue.phi = s.catalogue.phi_degrees * kPi / 180;
    plat::console_writeln("\xF8");
}

}  // namespace tamblet
