// Preimages of a periodic point under the two inverse branches of z^2 - c,
// level by level. The level lives in the files "oldjulia"/"newjulia" of
// 12-byte points (two 6-byte reals), streamed one record at a time, so memory
// stays flat whatever the level.
#include <cstdint>

#include "dynamics/dynamics.h"
#include "kit/pixel_files.h"
#include "kit/point_record.h"
#include "platform/files.h"
#include "platform/record_stream.h"
#include "platform/screen.h"
#include "platform/work.h"
#include "quorin/quorin.h"

namespace quorin {

namespace {

constexpr const char* kOldLevel = "oldjulia";
constexpr const char* kNewLevel = "newjulia";

// Both preimages of each point, side by side in the order of their sources.
void preimage_step(void* context, const void* record, plat::RecordWriter& out) {
    const State& s = *static_cast<const State*>(context);
    const WorldPoint p = kit::get_point_record(static_cast<const uint8_t*>(record));
    for (const bool plus : {true, false}) {
        const WorldPoint w = preimage_branch(plus, s.parameter_c, p);
        kit::plot_point(s.d.kit, w, 1);
        kit::put_point_record(plat::writer_slot(out), w);
    }
}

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

bool take_preimage_files(plat::LevelFiles& files) {
    return plat::level_files_take(files, kOldLevel, kNewLevel, kit::kPointRecordSize);
}

void first_preimages(State& s, plat::LevelFiles& files, WorldPoint z) {
    plat::RecordWriter first = plat::writer_begin(files.first, kit::kPointRecordSize);
    kit::put_point_record(plat::writer_slot(first), preimage_branch(true, s.parameter_c, z));
    kit::put_point_record(plat::writer_slot(first), preimage_branch(false, s.parameter_c, z));
    plat::writer_commit(first);
}

void next_preimage_level(State& s, plat::LevelFiles& files) {
    // "oldjulia" always holds the last complete level: a level that does not
    // fit on the disk ends the program and leaves the previous one intact.
    files.level = s.julia_level;
    plat::level_files_step(files, preimage_step, &s);
}

bool preimage_level_fits(int level) {
    // Level L holds 2^(L+1) points (S bytes), one file under both names of
    // the pair. The next level writes 2S into a new file beside it, and both
    // names then take the new one. (Without hard links the pair copies and
    // needs 2S more: the mark only advises.) Past 2^62 bytes nothing fits.
    if (level >= 58) return false;
    const uint64_t size = static_cast<uint64_t>(kit::kPointRecordSize) << (level + 1);
    uint64_t free = 0;
    return !plat::free_disk_space(free) || free >= 2 * size;
}

void fixed_point_label(State& s, int k) {
    kit::Kit& kk = s.d.kit;
    kit::clear_bottom_strip(kk);
    text7(kk, "fixed point z", 1, kit::line1_y(kk));
    number7(kk, k, 1, 0, 14, kit::line1_y(kk));
}

namespace {

// The number of the periodic point the preimages start from, chosen on a
// cleared picture of the axes.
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

}  // namespace

bool preimage_levels(State& s) {
    kit::Kit& k = s.d.kit;
    const int y1 = kit::line1_y(k), y2 = kit::line2_y(k);
    plat::LevelFiles files;
    if (!take_preimage_files(files)) {
        s.julia_level = 0;
        kit::level_files_refused(k);
        return true;
    }
    int n = 0;
    if (kit::backed_out(k, [&] { n = choose_periodic_point(s); })) return false;
    s.julia_level = 0;
    s.centre_number = static_cast<int16_t>(n);
    const WorldPoint z = periodic_point(s, n);

    first_preimages(s, files, z);  // not plotted
    please_wait(s);

    do {
        ++s.julia_level;
        please_wait(s);
        if (!plat::run_cuttable([&] { next_preimage_level(s, files); })) {
            // Cut with Esc: "oldjulia" still holds the level before, and the
            // option goes on as after the answer n.
            --s.julia_level;
            break;
        }
        kit::clear_bottom_strip(k);
        text7(k, "level", 1, y2);
        number7(k, s.julia_level, 2, 0, 7, y2);
        if (!preimage_level_fits(s.julia_level)) text7(k, "(not advisable)", 60, y1);
        text7(k, "next level (y/n) ?", 60, y2);
    } while (kit::read_y_or_n());
    return true;
}

}  // namespace quorin
