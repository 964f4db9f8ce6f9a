// Preimages of a periodic point under the two inverse branches of z^2 - c,
// level by level. The level lives in the files "oldjulia"/"newjulia" of
// 12-byte points (two 6-byte reals), streamed one record at a time, so memory
// stays flat whatever the level.
#include <cstdint>

#include "dynamics/dynamics.h"
#include "kit/real48.h"
#include "platform/record_stream.h"
#include "platform/screen.h"
#include "quorin/quorin.h"

namespace quorin {

namespace {

constexpr const char* kOldLevel = "oldjulia";
constexpr const char* kNewLevel = "newjulia";
constexpr std::size_t kPointSize = 12;

void put_point(plat::RecordWriter& out, WorldPoint p) {
    uint8_t record[kPointSize];
    kit::real48_put(record, p.x);
    kit::real48_put(record + 6, p.y);
    plat::writer_put(out, record);
}

WorldPoint get_point(const void* record) {
    const uint8_t* r = static_cast<const uint8_t*>(record);
    return {kit::real48_get(r), kit::real48_get(r + 6)};
}

// Both preimages of each point, side by side in the order of their sources.
void preimage_step(void* context, const void* record, plat::RecordWriter& out) {
    const State& s = *static_cast<const State*>(context);
    const WorldPoint p = get_point(record);
    for (const bool plus : {true, false}) {
        const WorldPoint w = preimage_branch(plus, s.parameter_c, p);
        kit::plot_point(s.d.kit, w, 1);
        put_point(out, w);
    }
}

void copy_step(void*, const void* record, plat::RecordWriter& out) { plat::writer_put(out, record); }

}  // namespace

WorldPoint preimage_branch(bool plus, WorldPoint c, WorldPoint z) {
    WorldPoint w = dyn::complex_sqrt({z.x + c.x, z.y + c.y});
    if (!plus) {
        // A part that is exactly 0 stays 0 rather than becoming -0.
        if (w.x != 0) w.x = -w.x;
        if (w.y != 0) w.y = -w.y;
    }
    return w;
}

void first_preimages(State& s, WorldPoint z) {
    plat::RecordWriter first = plat::writer_begin(kOldLevel, kPointSize);
    put_point(first, preimage_branch(true, s.parameter_c, z));
    put_point(first, preimage_branch(false, s.parameter_c, z));
    plat::writer_commit(first);
}

void next_preimage_level(State& s) {
    // The new level goes to "newjulia" and is then copied into "oldjulia", so
    // "oldjulia" always holds the last complete level. Each file is replaced
    // only once its new version is whole: a level that does not fit on the
    // disk ends the program and leaves the previous level intact.
    plat::level_step(kOldLevel, kNewLevel, kPointSize, preimage_step, &s);
    plat::level_step(kNewLevel, kOldLevel, kPointSize, copy_step, nullptr);
}

void fixed_point_label(State& s, int k) {
    kit::Kit& kk = s.d.kit;
    kit::clear_bottom_strip(kk);
    text7(kk, "fixed point z", 1, kit::line1_y(kk));
    number7(kk, k, 1, 0, 14, kit::line1_y(kk));
}

int choose_periodic_point(State& s) {
    dyn::Dyn& d = s.d;
    kit::Kit& k = d.kit;
    const int y1 = kit::line1_y(k);
    plat::clear_device();
    julia_axes(s, 7);
    fixed_point_info(s, false);

    int16_t n = 0;
    do {
        kit::clear_bottom_strip(k);
        text7(k, "fixed point nr. k =", 1, y1);
        kit::read_int_at_top(k, n, 1, 4);
        number7(k, n, 1, 0, 20, y1);
        fixed_point_label(s, n);
    } while (!dyn::blink_mark_with_ok(d, periodic_point(s, n), 15, 12));
    kit::clear_box(k, 0, 0, 10, y1);  // where the typed digits were echoed
    return n;
}

void preimage_levels(State& s, int n) {
    kit::Kit& k = s.d.kit;
    const int y2 = kit::line2_y(k);
    s.julia_level = 0;
    s.centre_number = static_cast<int16_t>(n);
    const WorldPoint z = periodic_point(s, n);

    // A run that was killed while it wrote a level left its unfinished new
    // version behind; no other program writes these files.
    plat::writer_remove_leftovers(kOldLevel);
    plat::writer_remove_leftovers(kNewLevel);

    first_preimages(s, z);  // not plotted
    please_wait(s);

    do {
        ++s.julia_level;
        please_wait(s);
        next_preimage_level(s);
        kit::clear_bottom_strip(k);
        text7(k, "level", 1, y2);
        number7(k, s.julia_level, 2, 0, 7, y2);
        text7(k, "next level (y/n) ?", 60, y2);
    } while (kit::read_y_or_n());
}

}  // namespace quorin
