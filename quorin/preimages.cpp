// Preimages of a periodic point under the two inverse branches of z^2 - c,
// level by level. The level lives in the files "oldjulia"/"newjulia" of
// 12-byte points (two 6-byte reals), streamed one record at a time, so memory
// stays flat whatever the level.
#include <atomic>
#include <cstdint>
#include <vector>

#include "dynamics/dynamics.h"
#include "kit/pixel_files.h"
#include "kit/point_record.h"
#include "platform/files.h"
#include "platform/picture_info.h"
#include "platform/record_stream.h"
#include "platform/screen.h"
#include "platform/work.h"
#include "quorin/quorin.h"

namespace quorin {

namespace {

constexpr const char* kOldLevel = "oldjulia";
constexpr const char* kNewLevel = "newjulia";

// Points of the old level handed over at once: the batch is spread over the
// processor's cores, its files and pixels stay a few megabytes.
constexpr std::size_t kBatch = 1u << 16;

struct PreimageBatch {
    const State* s;
    const uint8_t* in;
    uint8_t* out;                 // two records per point of in
    std::vector<int16_t> pixels;  // column and row of each new point; kPlotted: nothing to plot
    // Pixels of the window this level has plotted already, claimed by the
    // pieces as they go: every point is plotted in colour 1 and nothing else
    // draws while the level is built, so plotting one again would change
    // nothing.
    std::vector<uint8_t> plotted;
    int width = 0, height = 0;
};

// A column no point has: the pixel is plotted already (or lies off the
// screen, where plotting it draws nothing either).
constexpr int16_t kPlotted = INT16_MIN;

// Both preimages of each point, side by side in the order of their sources;
// pure computation, so that the pieces of a batch run side by side.
void preimage_part(void* context, std::size_t begin, std::size_t end) {
    PreimageBatch& b = *static_cast<PreimageBatch*>(context);
    const kit::Kit& k = b.s->d.kit;
    for (std::size_t i = begin; i < end; ++i) {
        const WorldPoint p = kit::get_point_record(b.in + i * kit::kPointRecordSize);
        // One square root serves both branches: the minus one is its negative.
        const WorldPoint plus = preimage_branch(true, b.s->parameter_c, p);
        for (std::size_t h = 0; h < 2; ++h) {
            const WorldPoint w = h == 0 ? plus : negated_branch(plus);
            int16_t& col = b.pixels[4 * i + 2 * h];
            int16_t& row = b.pixels[4 * i + 2 * h + 1];
            kit::pixel_of_point(k, w, col, row);
            if (col >= 0 && col < b.width && row >= 0 && row < b.height) {
                std::atomic_ref<uint8_t> done(
                    b.plotted[static_cast<std::size_t>(row) * static_cast<std::size_t>(b.width) +
                              static_cast<std::size_t>(col)]);
                if (done.load(std::memory_order_relaxed) != 0 || done.exchange(1, std::memory_order_relaxed) != 0)
                    col = kPlotted;
            }
            kit::put_point_record(b.out + (2 * i + h) * kit::kPointRecordSize, w);
        }
    }
}

// Every new point is plotted, in the order of the file.
void preimage_batch(void* context, const uint8_t* records, std::size_t count, plat::RecordWriter& out) {
    PreimageBatch& b = *static_cast<PreimageBatch*>(context);
    const kit::Kit& k = b.s->d.kit;
    b.in = records;
    b.out = plat::writer_slots(out, 2 * count);
    b.pixels.resize(4 * count);
    b.width = k.m.max_x + 1;
    b.height = k.m.max_y + 1;
    b.plotted.resize(static_cast<std::size_t>(b.width) * static_cast<std::size_t>(b.height));
    // Below a few thousand points a thread costs more than it saves.
    plat::parallel_parts(count, 4096, preimage_part, &b);
    for (std::size_t i = 0; i < 2 * count; ++i) {
        // The window stays live, and the work answers its keys, as often as
        // where the points are written one at a time.
        if (i > 0 && i % plat::kRecordTickEvery == 0) plat::compute_tick();
        if (b.pixels[2 * i] != kPlotted) plat::put_pixel(b.pixels[2 * i], b.pixels[2 * i + 1], 1);
    }
}

}  // namespace

WorldPoint negated_branch(WorldPoint w) {
    // A part that is exactly 0 stays 0 rather than becoming -0.
    if (w.x != 0) w.x = -w.x;
    if (w.y != 0) w.y = -w.y;
    return w;
}

WorldPoint preimage_branch(bool plus, WorldPoint c, WorldPoint z) {
    const WorldPoint w = dyn::complex_sqrt({z.x + c.x, z.y + c.y});
    return plus ? w : negated_branch(w);
}

bool take_preimage_files(plat::LevelFiles& files) {
    return plat::level_files_take(files, kOldLevel, kNewLevel, kit::kPointRecordSize);
}

void first_preimages(State& s, plat::LevelFiles& files, WorldPoint z) {
    plat::RecordWriter first = plat::level_files_begin(files);
    kit::put_point_record(plat::writer_slot(first), preimage_branch(true, s.parameter_c, z));
    kit::put_point_record(plat::writer_slot(first), preimage_branch(false, s.parameter_c, z));
    plat::level_files_commit(files, first);
}

void next_preimage_level(State& s, plat::LevelFiles& files) {
    // "oldjulia" always holds the last complete level: a level that does not
    // fit on the disk ends the program and leaves the previous one intact.
    files.level = s.julia_level;
    PreimageBatch b{&s, nullptr, nullptr, {}, {}, 0, 0};
    plat::level_files_step_batches(files, kBatch, preimage_batch, &b);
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
        // Nothing was drawn: the option line comes back over the same picture.
        kit::level_files_refused(k);
        return false;
    }
    int n = 0;
    if (kit::backed_out(k, [&] { n = choose_periodic_point(s); })) return false;
    s.julia_level = 0;
    // Said once the point is chosen: a dialogue left by Esc drew no picture.
    plat::picture_begin("Julia set, preimages");
    plat::picture_set_window(k.view.w.x_min, k.view.w.x_max, k.view.w.y_min, k.view.w.y_max);
    plat::picture_set_c(s.parameter_c.x, s.parameter_c.y);
    s.centre_number = static_cast<int16_t>(n);
    const WorldPoint z = periodic_point(s, n);

    first_preimages(s, files, z);  // not plotted
    please_wait(s);

    // Cut with Esc: "oldjulia" still holds the level before, and the option
    // goes on as after the answer n.
    plat::level_run(
        files, s.julia_level,
        [&] {
            please_wait(s);
            next_preimage_level(s, files);
        },
        [&] {
            plat::picture_set_level(s.julia_level);
            kit::clear_bottom_strip(k);
            text7(k, "level", 1, y2);
            number7(k, s.julia_level, 2, 0, 7, y2);
            if (!preimage_level_fits(s.julia_level)) text7(k, "(not advisable)", 60, y1);
            text7(k, "next level (y/n) ?", 60, y2);
            return kit::read_y_or_n();
        });
    return true;
}

}  // namespace quorin
