// Inverse iteration of an annulus: the set A\B (the disc A of radius r about
// the origin less an open disc B about an attractive periodic point) is drawn
// and then replaced, level by level, by the images of its lit pixels under
// both inverse branches of z^2 - c, through the sparse pixel file "screen0".
#include "dynamics/dynamics.h"
#include "dynamics/escape_time.h"
#include "kit/pixel_files.h"
#include "platform/record_stream.h"
#include "platform/screen.h"
#include "quorin/quorin.h"

namespace quorin {

namespace {

bool any_attractive(const State& s) {
    return s.attractive_flags[0] || s.attractive_flags[1] || s.attractive_flags[2] || s.attractive_flags[3];
}

// The centre of the disc B: the typed k when z_k attracts. A periodic point
// that does not attract lies on the Julia set, and a disc about it would cut
// the set itself away; then the first attractive point in the order z1, z2,
// z3 is the centre, and its number is the one shown.
int disc_centre_number(const State& s, int typed_k) {
    if (typed_k >= 1 && typed_k <= 4 && s.attractive_flags[typed_k - 1]) return typed_k;
    for (int k = 1; k <= 3; ++k)
        if (s.attractive_flags[k - 1]) return k;
    return 0;
}

WorldPoint apply_branch(void* context, int h, WorldPoint p) {
    return preimage_branch(h == 0, static_cast<const State*>(context)->parameter_c, p);
}

}  // namespace

void annulus_level0(State& s, int typed_k) {
    kit::Kit& k = s.d.kit;
    s.centre_number = 0;
    s.disc_b_used = false;
    if (any_attractive(s)) {
        s.disc_b_used = true;
        s.centre_number = static_cast<int16_t>(disc_centre_number(s, typed_k));
    }
    const WorldPoint centre = s.disc_b_used ? periodic_point(s, s.centre_number) : WorldPoint{};
    const double r = s.escape_radius, r0 = s.inner_radius;
    const dyn::PixelMapping map{k.w.x_min, k.w.x_max, k.w.y_min, k.w.y_max, k.m.max_x, k.m.max_y};

    plat::RecordWriter out = plat::writer_begin(kit::kScreen0, kit::kPixelRecordSize);
    for (int i = 0; i <= k.m.max_x; ++i) {
        const double x = dyn::pixel_x(map, i);
        for (int j = 0; j <= k.m.max_y; ++j) {
            const WorldPoint p{x, dyn::pixel_y(map, j)};
            if (!(dyn::complex_modulus(p) <= r)) continue;
            if (s.disc_b_used && !(dyn::complex_modulus({p.x - centre.x, p.y - centre.y}) >= r0)) continue;
            plat::put_pixel(i, j, 1);
            kit::put_pixel_record(out, {static_cast<int16_t>(i), static_cast<int16_t>(j), 1});
        }
        plat::compute_tick();
    }
    plat::writer_commit(out);
}

void inverse_level_step(State& s) {
    static const int kColours[2] = {1, 2};  // g+ blue, g- green
    const kit::PixelMaps maps{2, kColours, apply_branch, &s};
    kit::pixel_level_step(s.d.kit, kStyle.level, maps);
}

void annulus_labels(State& s, int k, double r, double r0) {
    kit::Kit& kk = s.d.kit;
    const int y2 = kit::line2_y(kk);
    kit::clear_bottom_strip(kk);
    text7(kk, "outer radius r = ", 1, y2);
    number7(kk, r, 3, 1, 18, y2);
    if (k != 0) {
        text7(kk, ", inner radius r0 = ", 21, y2);
        number7(kk, r0, 3, 1, 41, y2);
        text7(kk, ", center z", 45, y2);
        number7(kk, k, 1, 0, 55, y2);
    }
}

void draw_annulus(State& s, WorldPoint z, double r, double r0, bool used) {
    dyn::Dyn& d = s.d;
    kit::Kit& k = d.kit;
    const int old = plat::get_colour();
    plat::set_colour(4);
    // Radii in pixels by the horizontal scale of the window.
    plat::circle(d.origin_col, d.origin_row, kit::column_of(k, k.w.x_min, k.w.x_max, k.w.x_min + r));
    if (used) {
        int16_t col, row;
        kit::pixel_of_point(k, z, col, row);
        plat::circle(col, row, kit::column_of(k, k.w.x_min, k.w.x_max, k.w.x_min + r0));
    }
    plat::set_colour(old);
}

void mark_periodic_points(State& s, WorldPoint c) {
    dyn::draw_fixed_point_marks(s.d, c, dyn::fixed_points(c));
}

bool inverse_iteration(State& s) {
    kit::Kit& k = s.d.kit;
    const int y2 = kit::line2_y(k);
    // The replies go to copies until the last one is in.
    double r = s.escape_radius, r0 = 0;
    int16_t typed_k = 0;
    const bool left = kit::backed_out(k, [&] {
        kit::clear_bottom_strip(k);
        text7(k, "outer radius r = ", 1, y2);
        kit::read_real_at_cursor(k, r);
        number7(k, r, 3, 1, 18, y2);
        if (!any_attractive(s)) return;
        bool ok = false;
        while (!ok) {
            text7(k, ", inner radius r0 = ", 21, y2);
            kit::read_real_at_cursor(k, r0);
            number7(k, r0, 3, 1, 41, y2);
            text7(k, "; center zk: k = ", 44, y2);
            kit::read_int_at_top(k, typed_k, 1, 4);
            number7(k, typed_k, 1, 0, 61, y2);
            kit::ask_yes_no(k, "ok", ok);
        }
    });
    if (left) return false;
    s.julia_level = -1;
    s.escape_radius = r;
    s.inner_radius = r0;
    s.centre_number = 0;

    plat::clear_device();
    annulus_level0(s, typed_k);
    bool next = true;
    while (next) {
        ++s.julia_level;
        kit::clear_box(k, 0, y2, k.m.max_x, k.m.max_y);
        text7(k, "level", 1, y2);
        number7(k, s.julia_level, 3, 0, 7, y2);
        kit::ask_yes_no(k, "next level", next);
        if (next) {
            please_wait(s);
            inverse_level_step(s);
        }
    }

    kit::clear_box(k, 0, y2, k.m.max_x, k.m.max_y);
    julia_axes(s, 7);
    annulus_labels(s, s.centre_number, r, r0);
    kit::clear_box(k, 63 * k.m.char_w, y2, k.m.max_x, k.m.max_y);
    text7(k, "press any key", 65, y2);
    plat::read_key();

    if (s.julia_level > 0) {
        fixed_point_info(s, false);
        const int y = k.m.char_h;
        text7(k, "r=", 32, y);
        number7(k, r, 3, 1, 34, y);
        text7(k, ";", 37, y);
        if (r0 > 0) {
            text7(k, "r0=", 39, y);
            number7(k, r0, 3, 1, 42, y);
            text7(k, ", center z", 45, y);
            number7(k, s.centre_number, 1, 0, 55, y);
            text7(k, ";", 56, y);
        }
        text7(k, "level n=", 58, y);
        number7(k, s.julia_level, 2, 0, 66, y);
        draw_annulus(s, periodic_point(s, s.centre_number), r, r0, s.disc_b_used);
    } else {
        mark_periodic_points(s, s.parameter_c);
    }
    return true;
}

}  // namespace quorin
