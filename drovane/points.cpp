// What one collage mapping does to given points: the corners of a polygon
// mapped forward (images) or backward (preimages), listed in a table and drawn,
// the given polygon in blue and the computed one in red.
#include <cmath>
#include <string>

#include "drovane/drovane.h"
#include "kit/numbers.h"
#include "platform/screen.h"

namespace drovane {

namespace {

// Preimages are asked for only of mappings with det A != 0; one that still
// has none (a determinant so small that the division overflows) is listed as
// "nan", marked off the screen and drawn nowhere.
WorldPoint computed_point(const CollageMapping& f, WorldPoint p, char key) {
    // Only 'i' selects the forward direction; any other key takes the inverse branch, here and in
    // every other test of key in the table and the dialogue.
    if (key == 'i') return ifs::apply_mapping(f, p);
    return ifs::preimage_of_point(f, p).value_or(WorldPoint{std::nan(""), std::nan("")});
}

// The mapping comes back through f, while the returned number is kept in s.h and handed in again
// at the next choice.
CollageMapping chosen_mapping(State& s) {
    CollageMapping f;
    s.h = static_cast<int16_t>(
        ifs::choose_mapping(s.ifs, kStyle.choose_point_mapping, collage_in_use(s), s.collage_factor, s.h, f));
    return f;
}

// The copy carries the corner count over, so only the corners need replacing. They are numbered
// from 1: with m = 3, corners[1] to corners[3] are computed and corners[0] stays as it was.
Polygon computed_polygon(const CollageMapping& f, const Polygon& p, char key) {
    Polygon q = p;
    for (int k = 1; k <= p.m; ++k) q.corners[k] = computed_point(f, p.corners[k], key);
    return q;
}

std::string pair_text(WorldPoint p) { return kit::format_real(p.x, 4, 2) + "," + kit::format_real(p.y, 4, 2); }

void press_any_key_on_picture(State& s) {
    kit::Kit& k = s.kit;
    kit::text_at_cell(k, "press any key", 1, kit::line3_y(k), 7);
    plat::read_key();
}

// Enters graphics but does not leave it itself: draw_polygon_image adds the second polygon to the
// same picture, waits for a key and then leaves graphics.
void draw_given_and_computed(State& s, const CollageMapping& f, char key) {
    kit::enter_graphics(s.kit, -1);
    ifs::draw_polygon(s.ifs, s.polygon, 1, plat::LineStyle::solid, 1);
    draw_polygon_image(s, f, s.polygon, key);
}

bool ask(const char* question) {
    plat::console_writeln(question);
    return kit::read_y_or_n();
}

}  // namespace

void points_table(State& s, const CollageMapping& f, const Polygon& p, char key) {
    // Set before anything is listed, because points_dialogue reads it after the call to decide
    // whether to draw. The comparison is exact: 1, 2, 2, 4 gives 1*4 - 2*2 = 0 and is singular,
    // while a tiny nonzero determinant goes on to the table.
    s.singular = f.a11 * f.a22 - f.a12 * f.a21 == 0;
    plat::console_writeln("");
    if (key == 'i' || !s.singular) {
        plat::console_writeln(" preimages       images    ");
        for (int k = 1; k <= p.m; ++k) {
            const WorldPoint q = computed_point(f, p.corners[k], key);
            // The computed point changes sides with the direction, so the arrow always runs from
            // preimage to image. If f doubles both coordinates, the corner (1,2) is listed as
            // (1,2) --> (2,4) for 'i', and as (0.5,1) --> (1,2) otherwise.
            const WorldPoint from = key == 'i' ? p.corners[k] : q, to = key == 'i' ? q : p.corners[k];
            std::string line = " (" + pair_text(from) + ") --> (" + pair_text(to) + ")";
            if (kit::point_off_screen(s.kit, q)) line += "     (outside of the screen)";
            plat::console_writeln(line);
        }
        plat::console_writeln("");
        plat::console_writeln(" press any key");
    } else {
        plat::console_writeln(" The mapping is singular; press any key");
    }
    plat::read_key();
}

// Graphics must already be on when this is called, and it is off again on return.
void draw_polygon_image(State& s, const CollageMapping& f, const Polygon& p, char key) {
    ifs::draw_polygon(s.ifs, computed_polygon(f, p, key), 4, plat::LineStyle::solid, 1);
    press_any_key_on_picture(s);
    kit::leave_graphics(s.kit);
}

// Leaves the finished polygon on the screen with graphics still on; the caller has to leave
// graphics afterwards.
void enter_polygon_numerically(State& s, Polygon& p) {
    kit::Kit& k = s.kit;
    const int cw = k.m.char_w, ch = k.m.char_h;
    int16_t m = 1;
    plat::console_clear();
    plat::console_writeln("");
    plat::console_write(" Enter the number of polygon corners: m = ");
    const int col = plat::console_col(), row = plat::console_row();
    // The position was noted beforehand so that a refused number is edited again in the same
    // place. Only values above 10 are refused: 12 is asked for again, while -3 passes and becomes
    // 0 below, which gives a polygon without corners.
    do kit::edit_int_field(k, col, row, 2, m);
    while (m > 10);
    plat::console_newline();  // the first corner's echo then lies in the cleared corner
    p.m = m < 0 ? 0 : m;
    kit::enter_graphics(k, -1);
    ifs::workshop_window(s.ifs);
    ifs::draw_axes(s.ifs, 7);
    ifs::draw_grid(s.ifs, 7);
    plat::set_colour(1);
    for (int i = 1; i <= p.m; ++i) {
        // A reference into the polygon, so each entry goes straight into it and a refused corner
        // is overwritten by the next attempt.
        WorldPoint& c = p.corners[i];
        for (;;) {
            kit::text_at_cell(k, " p[", 3, 5 * ch, 1);
            kit::number_at_cell(k, i, 1, 0, 6, 5 * ch, 7);
            kit::text_at_cell(k, "]: x = ", 7, 5 * ch, 1);
            kit::read_coordinate_at_top(k, c.x, kit::ClickAnswers::x_then_y, 3);
            kit::number_at_cell(k, c.x, 5, 3, 14, 5 * ch, 1);
            kit::text_at_cell(k, " p[", 3, 6 * ch, 1);
            kit::number_at_cell(k, i, 1, 0, 6, 6 * ch, 1);
            kit::text_at_cell(k, "]: y = ", 7, 6 * ch, 1);
            kit::read_coordinate_at_top(k, c.y, kit::ClickAnswers::y, 3);
            kit::number_at_cell(k, c.y, 5, 3, 14, 6 * ch, 1);
            // Kept until the answer is known, since a refused cross is drawn over in colour 15 at
            // the very same place; an accepted one stays.
            const int x = kit::column_in_window(k, c.x), y = kit::row_in_window(k, c.y);
            kit::draw_cross(k, x, y, 4);
            kit::text_at_cell(k, "acceptable (y/n)?", 3, 8 * ch, 1);
            const bool yes = kit::read_y_or_n();
            // Both boxes are cleared before the answer is acted on, so the next corner and a
            // repeated one alike start without old text. Together they cover 24 columns in the
            // upper 6 rows and 20 columns down to row 9.
            kit::clear_box(k, 0, 0, 20 * cw, 9 * ch);
            kit::clear_box(k, 0, 0, 24 * cw, 6 * ch);
            if (yes) break;
            kit::draw_cross(k, x, y, 15);
        }
    }
    ifs::draw_polygon(s.ifs, p, 3, plat::LineStyle::solid, 1);
    press_any_key_on_picture(s);
}

void points_dialogue(State& s, char key) {
    bool again = false;
    do {
        if (!s.fern_in_use) {
            plat::console_writeln("");
            if (ask(" Should the construction of the collage be displayed (y/n)?")) {
                kit::enter_graphics(s.kit, -1);
                ifs::show_collage_construction(s.ifs, s.polygon, ifs::collage_source(s.user));
                plat::read_key();
                kit::leave_graphics(s.kit);
            }
        }
        plat::console_writeln("");
        // Images of the polygon already held are offered first, before a new one overwrites it;
        // without corners there is nothing to map.
        if (key == 'i' && s.polygon.m >= 1) {
            for (;;) {
                plat::console_writeln("");
                plat::console_writeln(" Should the image of the polygon under a collage mapping be displayed");
                if (!ask(" (y/n)?")) break;
                const CollageMapping f = chosen_mapping(s);
                plat::console_writeln("");
                points_table(s, f, s.polygon, 'i');
                if (!s.singular) {
                    plat::console_writeln(" The preimage is displayed in blue, then image in red");
                    plat::read_key();
                    draw_given_and_computed(s, f, 'i');
                }
            }
            again = ask(" Should the mapping of another polygon be displayed (y/n)?");
        } else {
            again = ask(" Should the mapping of some polygon be displayed (y/n)?");
        }
        if (!again) break;
        enter_polygon_numerically(s, s.polygon);
        kit::leave_graphics(s.kit);
        do {
            const CollageMapping f = chosen_mapping(s);
            plat::console_writeln("");
            points_table(s, f, s.polygon, key);
            // The same condition under which points_table lists points: a singular mapping still
            // has images, squeezed onto a line or a point, but no inverse to compute preimages
            // with.
            if (key == 'i' || !s.singular) draw_given_and_computed(s, f, key);
            plat::console_writeln("");
        } while (ask(" same polygon, another mapping (y/n) ?"));
        // The typed polygon is dropped here, so the next round finds no corners and goes directly
        // to the question about some polygon.
        s.polygon.m = 0;
    } while (again);
}

}  // namespace drovane
