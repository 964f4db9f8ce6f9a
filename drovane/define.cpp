// The five ways of defining the mappings of a new user collage, and the two
// graphic entries they share with the polygon editor: corners typed one by
// one, and a triangle chosen by corner numbers.
#include <cmath>
#include <numbers>
#include <string>

#include "drovane/drovane.h"
#include "kit/numbers.h"
#include "platform/screen.h"

namespace drovane {

namespace {

// Code page 437 box corners and bar.
constexpr const char* kTopLeft = "\xDA";
constexpr const char* kTopRight = "\xBF";
constexpr const char* kBar = "\xB3";
constexpr const char* kBottomLeft = "\xC0";
constexpr const char* kBottomRight = "\xD9";

std::string int_text(int n) { return kit::format_int(n, 0); }
// "a" + int_text(i) would do, but g++ 12 warns (-Wrestrict) about the insert
// that a literal before a temporary string becomes.
std::string numbered(const char* name, int n) {
    std::string text = name;
    text += int_text(n);
    return text;
}

// The three strings must be equally wide, or the right-hand corners and bar fall out of line: nine
// characters for the cartesian form, 25 for the polar one.
void matrix_template(const char* top, const char* middle, const char* bottom) {
    plat::console_writeln(std::string("     ") + kTopLeft + top + kTopRight + "           " + kTopLeft + "b1" + kTopRight);
    plat::console_writeln(std::string(" A = ") + kBar + middle + kBar + " ;    b  = " + kBar + "  " + kBar);
    plat::console_writeln(std::string("     ") + kBottomLeft + bottom + kBottomRight + "           " + kBottomLeft + "b2" +
                          kBottomRight);
}

// The rows of the entries lie under the page's last line of text: written
// one row higher they would overwrite the line that asks for them.
constexpr int kFirstEntryRow = 10;

// The reply is read where the label ends, so labels of equal length keep the replies of a column
// aligned.
double entry(State& s, int col, int row, const std::string& label) {
    plat::console_goto(col, row);
    plat::console_write(label);
    double x = 0;
    kit::read_real_at_cursor(s.kit, x);
    return x;
}

// " The affine collage mapping" (or "mappings" in the complex form), f and
// h, then how the form writes the mapping.
void header(const char* mapping, int h, const char* form) {
    plat::console_writeln("");
    plat::console_writeln(std::string(" The affine collage ") + mapping + " f" + int_text(h) + " is given by " + form);
    plat::console_writeln("");
    plat::console_writeln("");
}

CollageMapping cartesian_page(State& s, int h) {
    header("mapping", h, "f(x)=Ax+b, where");
    matrix_template("a11   a12", "         ", "a21   a22");
    plat::console_writeln("");
    plat::console_writeln(" Enter the coefficients aij and bi:");
    // Sized 3 so that the indices 1 and 2 match the printed names; row and column 0 are unused.
    double a[3][3] = {};
    // Asks column by column: a11, a21, a12, a22. With j = 1 the labels start at screen column 2,
    // with j = 2 at 18, which leaves 34 for b1 and b2.
    for (int j = 1; j <= 2; ++j)
        for (int i = 1; i <= 2; ++i)
            a[i][j] = entry(s, 16 * (j - 1) + 2, kFirstEntryRow + i - 1,
                            numbered("a", i) + "," + int_text(j) + " = ");
    CollageMapping f{};
    f.a11 = a[1][1], f.a12 = a[1][2], f.a21 = a[2][1], f.a22 = a[2][2];
    f.b1 = entry(s, 34, kFirstEntryRow, "b1 = ");
    f.b2 = entry(s, 34, kFirstEntryRow + 1, "b2 = ");
    return f;
}

CollageMapping polar_page(State& s, int h) {
    header("mapping", h, "f(x)=Ax+b, where");
    matrix_template("r1.cos phi1   r2.cos phi2", std::string(25, ' ').c_str(), "r1.sin phi1   r2.sin phi2");
    plat::console_writeln("");
    plat::console_writeln(" Enter the coefficients ri, phii (degrees) and bi:");
    double r[3] = {}, phi[3] = {};
    for (int j = 1; j <= 2; ++j) {
        const int col = 16 * (j - 1) + 2;
        // The padding makes this label as long as "phi1 = ", so both replies start in the same
        // column.
        r[j] = entry(s, col, kFirstEntryRow, numbered("r", j) + "   = ");
        phi[j] = entry(s, col, kFirstEntryRow + 1, numbered("phi", j) + " = ") * std::numbers::pi / 180;
    }
    CollageMapping f{};
    // Each column of A is given by its length and angle: column j is where f, before the shift b,
    // takes the j-th unit vector. With r1 = 2 and phi1 = 90 degrees, a11 is 0 up to rounding and
    // a21 is 2, so (1,0) goes to (0,2).
    f.a11 = r[1] * std::cos(phi[1]), f.a12 = r[2] * std::cos(phi[2]);
    f.a21 = r[1] * std::sin(phi[1]), f.a22 = r[2] * std::sin(phi[2]);
    f.b1 = entry(s, 34, kFirstEntryRow, "b1 = ");
    f.b2 = entry(s, 34, kFirstEntryRow + 1, "b2 = ");
    return f;
}

CollageMapping complex_page(State& s, int h) {
    header("mappings", h, "f(z)=c.z+b, where");
    plat::console_writeln(" z = x+i.y, c = c1+i.c2, b = b1+i.b2");
    plat::console_writeln(" If the open set condition is satisfied, then the dimension of the fractal");
    plat::console_writeln(" may be computed.");
    plat::console_writeln("");
    plat::console_writeln(" Enter the coefficients ci and bi:");
    plat::console_writeln("");
    double c[3] = {}, b[3] = {};
    for (int i = 1; i <= 2; ++i) c[i] = entry(s, 2, kFirstEntryRow + i - 1, numbered(" c", i) + " = ");
    for (int i = 1; i <= 2; ++i) b[i] = entry(s, 15, kFirstEntryRow + i - 1, numbered(" b", i) + " = ");
    // Multiplication by the complex number c1 + i c2.
    CollageMapping f{};
    // The product (c1 + i c2)(x + i y) has real part c1 x - c2 y and imaginary part c2 x + c1 y,
    // which gives the rows of A. For c1 = 0, c2 = 1 the point (1,0) goes to (0,1), a quarter turn.
    f.a11 = c[1], f.a12 = -c[2], f.a21 = c[2], f.a22 = c[1];
    f.b1 = b[1], f.b2 = b[2];
    return f;
}

void label(State& s, const std::string& text, int cell, int y, int colour) {
    kit::text_at_cell(s.kit, text, cell, y, colour);
}

void number(State& s, double x, int w, int d, int cell, int y, int colour) {
    kit::number_at_cell(s.kit, x, w, d, cell, y, colour);
}

int column_of_point(const State& s, WorldPoint p) { return kit::column_in_window(s.kit, p.x); }
int row_of_point(const State& s, WorldPoint p) { return kit::row_in_window(s.kit, p.y); }

// Graphics without a background chosen: pixel value 0 shows the surface's
// default until a label sets the background to white.
void graphics_as_it_comes() {
    plat::graphics_reset();
    plat::show_view(plat::View::graphics);
}

Polygon image_of(const CollageMapping& f, const Polygon& p) {
    Polygon q = p;
    // An affine map takes straight edges to straight edges, so mapping the corners is enough to
    // draw the image. The count m comes over with the copy.
    for (int k = 1; k <= p.m; ++k) q.corners[k] = ifs::apply_mapping(f, p.corners[k]);
    return q;
}

// Headings on the top text row start right of the cells that the echo of a
// typed reply clears.
constexpr int kThreePointHeadingCell = 10;
// The corner entries clear the top left up to cell 30 after every corner, so
// their headings stand right of it.
constexpr int kCornerHeadingCell = 32;

// One phase of the graphical definition: three points typed and accepted.
void three_points(State& s, WorldPoint pts[3], const char* heading, int colour) {
    const kit::Kit& k = s.kit;
    const int cw = k.m.char_w, ch = k.m.char_h;
    for (;;) {
        label(s, heading, kThreePointHeadingCell, ch, 1);
        // Point r has its x on text row 4r+1 and its y on row 4r+3: rows 5 and 7 for the first
        // point, 13 and 15 for the third. The question below on row 17 therefore stays clear of
        // them.
        for (int r = 1; r <= 3; ++r) {
            WorldPoint& p = pts[r - 1];
            label(s, "x[", 5, (4 * r + 1) * ch, 1);
            number(s, r, 1, 0, 7, (4 * r + 1) * ch, 1);
            label(s, "] =", 8, (4 * r + 1) * ch, 1);
            kit::read_coordinate_at_top(s.kit, p.x, kit::ClickAnswers::x_then_y, 2);
            number(s, p.x, 4, 2, 12, (4 * r + 1) * ch, 1);
            label(s, "y[", 5, (4 * r + 3) * ch, 1);
            number(s, r, 1, 0, 7, (4 * r + 3) * ch, 1);
            label(s, "] =", 8, (4 * r + 3) * ch, 1);
            kit::read_coordinate_at_top(s.kit, p.y, kit::ClickAnswers::y, 2);
            number(s, p.y, 4, 2, 12, (4 * r + 3) * ch, 1);
            kit::draw_cross(k, column_of_point(s, p), row_of_point(s, p), colour);
        }
        Polygon triangle{};
        triangle.m = 3;
        // pts counts from 0 while polygon corners count from 1.
        for (int r = 1; r <= 3; ++r) triangle.corners[r] = pts[r - 1];
        ifs::draw_polygon(s.ifs, triangle, colour, plat::LineStyle::solid, 1);
        label(s, "acceptable (y/n)?", 3, 17 * ch, 1);
        const bool yes = kit::read_y_or_n();
        kit::clear_box(k, 0, 0, k.m.max_x, 3 * ch);  // the heading too, wherever it ends
        kit::clear_box(k, 0, 0, 21 * cw, 24 * ch);
        if (yes) return;
        // On a refusal the outline is drawn over in colour 15, and the grid is drawn again because
        // the overdrawing and the cleared boxes may have covered parts of it. The three points are
        // then asked for anew.
        ifs::draw_polygon(s.ifs, triangle, 15, plat::LineStyle::solid, 1);
        ifs::draw_grid(s.ifs, 7);
    }
}

}  // namespace

// Finds the affine f with f(p[i]) = q[i] by Cramer's rule on the differences from the first point.
// For p = (0,0), (1,0), (0,1) and q = (1,1), (3,1), (1,4), d is 1, a11 = 2, a12 = 0, a21 = 0, a22
// = 3 and b = (1,1); f(1,0) is then (3,1), as asked. The order of the points matters, since they
// are paired by index.
CollageMapping mapping_from_three_points(const WorldPoint p[3], const WorldPoint q[3]) {
    const double x1 = p[0].x, y1 = p[0].y, x2 = p[1].x, y2 = p[1].y, x3 = p[2].x, y3 = p[2].y;
    // Twice the signed area of the triangle p; it is negative when the points run clockwise (y
    // upwards), which the divisions below handle equally well.
    const double d = (x2 - x1) * (y3 - y1) - (x3 - x1) * (y2 - y1);
    CollageMapping f{};
    if (d == 0) {
        // Three points on one line fix no affine map of the plane. The mapping
        // becomes the constant map onto the first image point: its data page
        // shows det(A) = 0, and nothing downstream divides by zero.
        f.b1 = q[0].x;
        f.b2 = q[0].y;
        return f;
    }
    const double u1 = q[0].x, u2 = q[1].x, u3 = q[2].x;
    f.a11 = ((u2 - u1) * (y3 - y1) - (u3 - u1) * (y2 - y1)) / d;
    f.a12 = ((u3 - u1) * (x2 - x1) - (u2 - u1) * (x3 - x1)) / d;
    // The shift follows from the first pair: whatever A does to p[0], b1 and b2 make up the
    // difference to q[0].
    f.b1 = u1 - f.a11 * x1 - f.a12 * y1;
    const double v1 = q[0].y, v2 = q[1].y, v3 = q[2].y;
    f.a21 = ((v2 - v1) * (y3 - y1) - (v3 - v1) * (y2 - y1)) / d;
    f.a22 = ((v3 - v1) * (x2 - x1) - (v2 - v1) * (x3 - x1)) / d;
    f.b2 = v1 - f.a21 * x1 - f.a22 * y1;
    return f;
}

// Expects s.n to be set, and fills slots 1 to s.n one page at a time. A method other than 'c' or
// 'p' gets the complex page.
void define_numerically(State& s, char method) {
    for (int h = 1; h <= s.n; ++h) {
        for (;;) {
            plat::console_clear();
            // A reference into the user collage, so an entry replaces the slot before it is
            // accepted; answering n asks for the same mapping again.
            CollageMapping& f = s.user.maps[h];
            f = method == 'c' ? cartesian_page(s, h) : method == 'p' ? polar_page(s, h) : complex_page(s, h);
            // Only the complex form passes a slot of s.factors: multiplying by c scales all
            // lengths by the same |c|, whereas a general matrix has no single factor.
            ifs::show_mapping_data(s.ifs, f, h, method == 'z' ? &s.factors[h] : nullptr);
            plat::console_writeln("");
            plat::console_writeln(" acceptable (y/n)?");
            plat::console_writeln("");
            if (kit::read_y_or_n()) break;
        }
    }
}

// The graphics page must already be up, since nothing here opens it although leave_graphics closes
// it at the end. Only slot h is written; s.n is left as it was.
void define_graphically(State& s, int h) {
    WorldPoint p[3], q[3];
    three_points(s, p, "Enter three points to be mapped:", 1);
    three_points(s, q, "Enter three corresponding image points:", 4);
    kit::leave_graphics(s.kit);
    s.user.maps[h] = mapping_from_three_points(p, q);
}

// Reads corners into figure, from corner 1 upwards, until the whole outline is accepted. In
// polygon mode the user decides after each corner whether to go on, up to largest; in triangle
// mode exactly three are read and largest is not consulted. A refused outline starts again from
// corner 1.
void enter_corners(State& s, Polygon& figure, int largest, CornerMode mode, const std::string& heading,
                   const std::string& subheading) {
    kit::Kit& k = s.kit;
    const int cw = k.m.char_w, ch = k.m.char_h;
    for (;;) {
        if (mode == CornerMode::polygon) {
            // Triangle mode must not clear the page: the polygon and the images already drawn are
            // what the user places the new triangle against.
            plat::clear_device();
            ifs::draw_grid(s.ifs, 7);
        }
        label(s, heading, kCornerHeadingCell, ch, 3);
        if (!subheading.empty()) label(s, subheading, kCornerHeadingCell, 2 * ch, 3);
        int i = 0;
        for (;;) {
            ++i;
            // Refers straight into figure, so a refused point is simply overwritten by the next
            // try.
            WorldPoint& p = figure.corners[i];
            plat::set_colour(3);
            for (;;) {
                label(s, " p[", 3, 5 * ch, 3);
                number(s, i, 1, 0, 6, 5 * ch, 3);
                label(s, "]: x = ", 7, 5 * ch, 3);
                kit::read_coordinate_at_top(k, p.x, kit::ClickAnswers::x_then_y, 3);
                number(s, p.x, 5, 3, 14, 5 * ch, 3);
                label(s, " p[", 3, 6 * ch, 3);
                number(s, i, 1, 0, 6, 6 * ch, 3);
                label(s, "]: y = ", 7, 6 * ch, 3);
                kit::read_coordinate_at_top(k, p.y, kit::ClickAnswers::y, 3);
                number(s, p.y, 5, 3, 14, 6 * ch, 3);
                const int col = column_of_point(s, p), row = row_of_point(s, p);
                kit::draw_cross(k, col, row, 4);
                kit::draw_number_label(k, i, 1, 0, col, row + ch, 3);
                label(s, "acceptable (y/n)?", 3, 8 * ch, 3);
                const bool yes = kit::read_y_or_n();
                kit::clear_box(k, 0, 0, 30 * cw, 8 * ch);
                // Reaches two rows further down than the first box, to take the question on row 8.
                // That starts at cell 3 and has 17 characters, so 20 cells cover it.
                kit::clear_box(k, 0, 0, 20 * cw, 10 * ch);
                if (!yes) {
                    // Erases by drawing the same cross and number again in colour 0; col and row
                    // still hold the refused position.
                    kit::draw_cross(k, col, row, 0);
                    kit::draw_number_label(k, i, 1, 0, col, row + ch, 0);
                }
                // Drops keys pressed ahead, so that they cannot answer the next prompt by
                // accident.
                plat::discard_input();
                if (yes) break;
            }
            if (mode == CornerMode::triangle) {
                if (i == 3) break;
                continue;
            }
            // At the limit the entry ends without a question, which keeps i within the corners the
            // caller allows.
            if (i >= largest) break;
            label(s, "one more corner point (y/n) ?", 1, ch, 3);
            const bool more = kit::read_y_or_n();
            kit::clear_box(k, 0, 0, 30 * cw, 2 * ch);
            if (!more) break;
        }
        // i is the index of the last accepted corner and so the count; answering n after the first
        // corner gives m = 1.
        figure.m = static_cast<int16_t>(i);
        ifs::draw_polygon(s.ifs, figure, 3, plat::LineStyle::solid, 1);
        label(s, "acceptable (y/n)?", 1, ch, 3);
        const bool yes = kit::read_y_or_n();
        if (yes) break;
        // In triangle mode nothing clears the page on the next round, so the refused outline has
        // to be drawn out here.
        ifs::draw_polygon(s.ifs, figure, 0, plat::LineStyle::solid, 1);
        plat::set_colour(3);
    }
    kit::clear_box(k, 0, 0, 30 * cw, 2 * ch);
}

// The order of choice is kept: the i-th corner chosen here is later paired with the i-th corner of
// an image triangle. A corner may be chosen twice; the triangle then has no area, and
// mapping_from_three_points returns its constant map.
Polygon choose_triangle_by_corners(State& s, const Polygon& polygon) {
    kit::Kit& k = s.kit;
    const int ch = k.m.char_h;
    Polygon t{};
    t.m = 3;
    for (int i = 1; i <= 3; ++i) {
        label(s, "Polygonpunkt Nr.", 1, (i + 2) * ch, 1);
        // Only corners of the polygon can be chosen: any other number is read
        // again, so nothing is taken from beyond its corners.
        int16_t c = 0;
        plat::console_goto(1, 1);
        kit::read_int_at_cursor(k, c, 1, polygon.m);
        number(s, c, 1, 0, 19, (i + 2) * ch, 1);
        t.corners[i] = polygon.corners[c];
    }
    ifs::draw_polygon(s.ifs, t, 3, plat::LineStyle::dashed, 3);
    kit::clear_box(k, 0, 0, k.m.max_x, 2 * ch);
    label(s, "press any key", 1, kit::line3_y(k), 7);
    plat::read_key();
    return t;
}

// Defines a whole collage from one polygon: the user draws it, picks three of its corners, and for
// each mapping draws where those three should go. The mapping found is shown by its image of the
// entire polygon. s.polygon and the slots of s.user are overwritten along the way, s.n only at the
// end.
void define_by_polygon_images(State& s) {
    kit::Kit& k = s.kit;
    const int ch = k.m.char_h, max_x = k.m.max_x;
    graphics_as_it_comes();
    plat::set_colour(3);
    // 10 is the number of corners a Polygon can hold.
    enter_corners(s, s.polygon, 10, CornerMode::polygon, "Choose a polygon to be mapped");
    kit::clear_box(k, 0, 0, max_x, 3 * ch);
    label(s, "Choose a triangle to be mapped:", 4, ch, 3);
    const Polygon chosen = choose_triangle_by_corners(s, s.polygon);
    int i = 0;
    for (;;) {
        ++i;
        Polygon triangle{};
        for (;;) {
            kit::clear_box(k, 0, 0, max_x, 7 * ch);
            enter_corners(s, triangle, 3, CornerMode::triangle, "collage mapping number " + int_text(i),
                          "Choose the image triangle");
            ifs::draw_polygon(s.ifs, triangle, 5, plat::LineStyle::solid, 1);
            // The chosen triangle stays the same for all mappings; only the image triangle changes
            // from one to the next.
            const WorldPoint from[3] = {chosen.corners[1], chosen.corners[2], chosen.corners[3]};
            const WorldPoint to[3] = {triangle.corners[1], triangle.corners[2], triangle.corners[3]};
            s.user.maps[i] = mapping_from_three_points(from, to);
            const Polygon image = image_of(s.user.maps[i], s.polygon);
            ifs::draw_polygon(s.ifs, image, 4, plat::LineStyle::solid, 1);
            kit::clear_box(k, 0, 0, max_x, 3 * ch);
            label(s, "acceptable (y/n) ?", 1, ch, 3);
            if (kit::read_y_or_n()) break;
            // Removes the refused image before the triangle is asked for again; i is unchanged, so
            // the same slot is filled.
            ifs::draw_polygon(s.ifs, image, 0, plat::LineStyle::solid, 1);
        }
        kit::clear_box(k, 0, 0, max_x, 2 * ch);
        plat::set_colour(3);
        // After the fifth mapping the key is still read, with no question.
        if (i < 5) label(s, "more collage mappings (y/n) ?", 1, ch, 3);
        const bool more = kit::read_y_or_n();
        kit::clear_box(k, 0, 0, max_x, 2 * ch);
        // Leaves after the fifth mapping whatever key was pressed, because the collage has slots 1
        // to 5 only.
        if (!more || i == 5) break;
    }
    kit::leave_graphics(k);
    s.n = static_cast<int16_t>(i);
}

}  // namespace drovane
