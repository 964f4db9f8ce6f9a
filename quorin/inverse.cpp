// Inverse iteration of an annulus: the set A\B (the disc A of radius r about
// the origin less an open disc B about an attractive periodic point) is drawn
// and then replaced, level by level, by the images of its lit pixels under
// both inverse branches of z^2 - c, through the sparse pixel file "screen0".
#include "dynamics/dynamics.h"
#include "dynamics/escape_time.h"
#include "kit/pixel_files.h"
#include <string>

#include "platform/files.h"
#include "platform/picture_info.h"
#include "platform/record_stream.h"
#include "platform/screen.h"
#include "platform/work.h"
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

// One level step: its images that left the screen so far, and whether the
// user let it go on past the remaining waits.
struct InverseStep {
    State* s;
    uint64_t off_screen = 0;
    bool no_more_waits = false;
};

WorldPoint apply_branch(void* context, int h, WorldPoint p) {
    return preimage_branch(h == 0, static_cast<const InverseStep*>(context)->s->parameter_c, p);
}

// The step holds for a key at each image off the screen. The wait says so on
// the note line (the prompt line keeps "please wait"), with the count so far;
// Esc there lets the rest of the level run without waits.
void wait_off_screen(void* context) {
    InverseStep& st = *static_cast<InverseStep*>(context);
    ++st.off_screen;
    if (st.no_more_waits) return;
    kit::Kit& k = st.s->d.kit;
    const int y3 = kit::line3_y(k);
    kit::clear_box(k, 0, y3, k.m.max_x, k.m.max_y);
    text7(k, "images off the screen: " + std::to_string(st.off_screen) + "; press any key (Esc: no more waits)", 1,
          y3);
    st.no_more_waits = plat::read_key() == plat::kKeyEsc;
    kit::clear_box(k, 0, y3, k.m.max_x, k.m.max_y);
    text7(k, kit::kStopLevelNote, 1, y3);
}

// Whether the next level fits the free space of the disk: it writes two
// records of 6 bytes per lit pixel of the band into a new "screen0" beside
// the old one.
bool inverse_level_fits(const State& s) {
    const kit::Kit& k = s.d.kit;
    const int first_row = kStyle.level.band_top_char_lines * k.m.char_h;
    const int last_row = k.m.max_y - kStyle.level.band_bottom_margin;
    uint64_t lit = 0;
    for (int i = 0; i <= k.m.max_x; ++i)
        for (int j = first_row; j <= last_row; ++j) lit += plat::get_pixel(i, j) != 0;
    uint64_t free = 0;
    return !plat::free_disk_space(free) || free >= 2 * kit::kPixelRecordSize * lit;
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
    const dyn::PixelMapping map{k.view.w.x_min, k.view.w.x_max, k.view.w.y_min, k.view.w.y_max, k.m.max_x, k.m.max_y};
    plat::picture_begin("Julia set, inverse iteration");
    plat::picture_set_window(k.view.w.x_min, k.view.w.x_max, k.view.w.y_min, k.view.w.y_max);
    plat::picture_set_c(s.parameter_c.x, s.parameter_c.y);
    plat::picture_set_r(r);
    plat::picture_set_level(0);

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

void inverse_level_step(State& s, plat::LevelFiles& files) {
    static const int kColours[2] = {1, 2};  // g+ blue, g- green
    InverseStep step{&s};
    const kit::PixelMaps maps{2, kColours, apply_branch, &step, wait_off_screen};
    kit::pixel_level_step(s.d.kit, files, kStyle.level, maps);
    plat::picture_next_level();  // a level cut short is not counted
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
        // At fixed cells, as on the top line: a wide r0 runs under them.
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
    plat::circle(k.view.origin_col, k.view.origin_row, kit::column_in_window(k, k.view.w.x_min + r));
    if (used) {
        int16_t col, row;
        kit::pixel_of_point(k, z, col, row);
        plat::circle(col, row, kit::column_of(k, k.view.w.x_min, k.view.w.x_max, k.view.w.x_min + r0));
    }
    plat::set_colour(old);
}

void mark_periodic_points(State& s, WorldPoint c) {
    dyn::draw_fixed_point_marks(s.d, c, dyn::fixed_points(c));
}

bool inverse_iteration(State& s) {
    kit::Kit& k = s.d.kit;
    const int y2 = kit::line2_y(k);
    plat::LevelFiles files;
    if (!kit::take_pixel_files(k, files)) {
        // Said so on the prompt line; the option goes on as after its levels.
        s.julia_level = -1;
        s.inner_radius = 0;
        s.centre_number = 0;
        return true;
    }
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
    ++s.julia_level;
    const auto shown = [&] {
        kit::clear_box(k, 0, y2, k.m.max_x, k.m.max_y);
        text7(k, "level", 1, y2);
        number7(k, s.julia_level, 3, 0, 7, y2);
        if (!inverse_level_fits(s)) text7(k, "(not advisable)", 40, kit::line3_y(k));
        bool next = true;
        kit::ask_yes_no(k, "next level", next);
        return next;
    };
    // Cut with Esc before the new level stood: the screen and "screen0"
    // still hold the level shown, and the option goes on as after the answer n.
    if (shown())
        plat::level_run(
            files, s.julia_level,
            [&] {
                please_wait(s);
                inverse_level_step(s, files);
            },
            shown);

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
