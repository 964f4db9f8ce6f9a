// The window of the unit-square pictures, the membership of the initial sets,
// polygons, the tenths grid and the construction picture of a collage.
#include <algorithm>
#include <cmath>

#include "ifs/ifs.h"
#include "platform/screen.h"

namespace ifs {

namespace {

constexpr double kLineTolerance = 0.005;

bool near(double v, double at) { return std::fabs(v - at) < kLineTolerance; }

// The boundary of the square of half-width half about (0.5, 0.5).
bool on_square_boundary(WorldPoint p, double half) {
    const bool horizontal = std::fabs(p.x - 0.5) <= half && (near(p.y, 0.5 - half) || near(p.y, 0.5 + half));
    const bool vertical = std::fabs(p.y - 0.5) <= half && (near(p.x, 0.5 - half) || near(p.x, 0.5 + half));
    return horizontal || vertical;
}

bool in_square(WorldPoint p, double half) { return std::fabs(p.x - 0.5) <= half && std::fabs(p.y - 0.5) <= half; }

}  // namespace

void workshop_window(Ifs& s) {
    // The scale is fixed at 1: nothing zooms these pictures.
    const double z = 1.0;
    s.kit.view.w = {-0.6 / z, 1.2 / z, -0.2 / z, 1.2 / z};
    kit::recompute_axis_pixels(s.kit);
}

WorldPoint world_of_pixel(const kit::Kit& k, int col, int row) {
    const double sx = (k.view.w.x_max - k.view.w.x_min) / k.m.max_x;
    const double sy = (k.view.w.y_max - k.view.w.y_min) / k.m.max_y;
    return {(col - k.view.origin_col) * sx, (k.view.origin_row - row) * sy};
}

bool in_initial_set(InitialSet set, WorldPoint p, int density) {
    const double x = p.x, y = p.y;
    switch (set) {
        case InitialSet::none: return false;
        case InitialSet::unit_square_boundary: return on_square_boundary(p, 0.5);
        case InitialSet::unit_square: return in_square(p, 0.5);
        case InitialSet::equilateral_triangle:
            return y >= 0 && std::sqrt(3.0) * x >= y && std::sqrt(3.0) * (1 - x) >= y;
        case InitialSet::right_triangle: return x >= 0 && y >= 0 && x + y <= 1;
        case InitialSet::disc: return (x - 0.5) * (x - 0.5) + (y - 0.5) * (y - 0.5) <= 0.25;
        case InitialSet::quarter_disc: return x >= 0 && y >= 0 && x * x + y * y <= 1;
        case InitialSet::random:
            // One draw per pixel of the square; a pixel is lit when the draw
            // from 0..n-1 equals 1. From 0..0 that never comes, yet density
            // 1/1 means the whole square, so there the draw is matched with 0.
            // A draw from an empty range (density 0 or less) yields 0, so such
            // a set is empty.
            if (!in_square(p, 0.5) || density <= 0) return false;
            return plat::random_u32() % static_cast<uint32_t>(density) == (density == 1 ? 0u : 1u);
        case InitialSet::middle_square_boundary: return on_square_boundary(p, 0.25);
        case InitialSet::middle_square: return in_square(p, 0.25);
        case InitialSet::unit_interval: return std::fabs(x - 0.5) <= 0.5 && near(y, 0);
    }
    return false;
}

void draw_polygon(Ifs& s, const Polygon& p, int colour, plat::LineStyle line_style, int thickness) {
    draw_axes(s, 7);
    plat::set_colour(colour);
    plat::set_line_style(line_style, thickness);
    // A count read from a file may claim more corners than a polygon holds.
    const int m = std::clamp<int>(p.m, 0, kMaxPolygonCorners);
    for (int i = 1; i <= m; ++i) {
        int16_t c1, r1, c2, r2;
        kit::pixel_of_point(s.kit, p.corners[static_cast<std::size_t>(i)], c1, r1);
        kit::pixel_of_point(s.kit, p.corners[static_cast<std::size_t>(i == m ? 1 : i + 1)], c2, r2);
        plat::line(c1, r1, c2, r2);
    }
    plat::set_line_style(plat::LineStyle::solid, 1);
}

void draw_grid(Ifs& s, int colour) {
    kit::Kit& k = s.kit;
    plat::set_colour(colour);
    for (int i = 0; i <= 10; ++i) {
        const double t = i / 10.0;
        const int col = kit::column_of(k, k.view.w.x_min, k.view.w.x_max, t);
        const int row = kit::row_of(k, k.view.w.y_min, k.view.w.y_max, t);
        plat::line(col, k.view.origin_row, col, k.view.unit_row);
        plat::line(k.view.origin_col, row, k.view.unit_col, row);
        kit::draw_number_label(k, t, 3, 1, col, k.view.origin_row + 2 * k.m.char_h, colour);
        kit::draw_number_label(k, t, 3, 1, k.view.origin_col - 4 * k.m.char_w, row, colour);
    }
    plat::set_colour(1);
}

void show_collage_construction(Ifs& s, const Polygon& p, const MappingSource& src) {
    plat::set_background(15);
    draw_grid(s, 7);
    draw_polygon(s, p, 3, plat::LineStyle::solid, 1);
    for (int h = 1; h <= src.count; ++h) {
        const CollageMapping f = get_mapping(src, h);
        Polygon image = p;
        for (auto& corner : image.corners) corner = apply_mapping(f, corner);
        draw_polygon(s, image, 4, plat::LineStyle::solid, 1);
    }
    kit::text_at_cell(s.kit, "press any key", 1, s.kit.m.max_y - s.kit.m.char_h, 7);
    plat::read_key();
}

}  // namespace ifs
