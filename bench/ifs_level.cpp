// One level step of the Sierpinski carpet (8 maps) from the complete unit
// square, as the gallery computes it: the scan of the 640 x 470 band, one
// record per lit pixel and map into "screen0" and its blue copy "screen1",
// the commit of both and the replay. Prints records per second, milliseconds
// per step and the peak resident memory after one step and after several
// further levels (which must not grow with the level). Run by hand on a
// Release build, in a scratch directory of its own.
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/measure.h"
#include "ifs/ifs.h"
#include "kit/pixel_files.h"
#include "platform/headless.h"
#include "platform/screen.h"
#include "tamblet/tamblet.h"

namespace {

uint64_t records_in(const char* name) { return std::filesystem::file_size(name) / kit::kPixelRecordSize; }

// The same step in memory: the scan, the mapping of every lit pixel by every
// map, both records kept in vectors instead of files, and the replay.
double step_in_memory(tamblet::State& s, const ifs::MappingSource& src) {
    kit::Kit& k = s.kit;
    const kit::PixelLevelStyle& style = tamblet::kStyle.level;
    const auto t0 = std::chrono::steady_clock::now();
    const kit::WorldWindow w = k.view.w;
    const double sx = (w.x_max - w.x_min) / k.m.max_x, sy = (w.y_max - w.y_min) / k.m.max_y;
    const kit::View axes = kit::view_of(k, w);
    const int col0 = axes.origin_col, row0 = axes.origin_row;
    std::vector<ifs::CollageMapping> maps;
    for (int h = 1; h <= src.count; ++h) maps.push_back(ifs::get_mapping(src, h));
    std::vector<kit::PixelRecord> colour, blue;
    for (int i = 0; i <= k.m.max_x; ++i)
        for (int j = style.band_top_char_lines * k.m.char_h; j <= k.m.max_y - style.band_bottom_margin; ++j) {
            if (plat::get_pixel(i, j) == 0) continue;
            const kit::WorldPoint p{(i - col0) * sx, (row0 - j) * sy};
            for (std::size_t h = 0; h < maps.size(); ++h) {
                const kit::WorldPoint q = ifs::apply_mapping(maps[h], p);
                const int16_t col = kit::column_of(k, w.x_min, w.x_max, q.x), row = kit::row_of(k, w.y_min, w.y_max, q.y);
                colour.push_back({col, row, static_cast<int16_t>(s.ifs.colours[h + 1])});
                blue.push_back({col, row, 1});
            }
        }
    plat::clear_device();
    for (const kit::PixelRecord& r : colour) plat::put_pixel(r.col, r.row, r.colour);
    return measure::seconds_since(t0) + 0 * static_cast<double>(blue.size());
}

}  // namespace

int main() {
    std::string dir = (std::filesystem::temp_directory_path() / "ifs-level-XXXXXX").string();
    if (!mkdtemp(dir.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    std::filesystem::current_path(dir);
    plat::headless::set_keys("");

    tamblet::State s;
    kit::open_graphics(s.kit);
    tamblet::gallery_window(s);
    tamblet::AttractorCollage carpet{&s.catalogue, 6};
    const ifs::MappingSource src = tamblet::attractor_source(carpet);

    plat::LevelFiles files;
    if (!kit::take_pixel_files(s.kit, files)) return 1;
    constexpr int kRepeats = 10;
    double best = 1e30, total = 0;
    uint64_t records = 0;
    for (int r = 0; r < kRepeats; ++r) {
        kit::enter_graphics(s.kit);
        ifs::draw_initial_set(s.ifs, 2, 2);  // the complete unit square
        const auto t0 = std::chrono::steady_clock::now();
        ifs::next_level(s.ifs, files, tamblet::kStyle.level, src, false);
        const double sec = measure::seconds_since(t0);
        best = std::min(best, sec);
        total += sec;
        records = records_in(kit::kScreen0);
    }
    const long peak_after_one = measure::peak_rss_kib();
    std::printf("carpet, one level from the complete unit square: %llu records per file (%llu bytes each), "
                "two files\n",
                static_cast<unsigned long long>(records),
                static_cast<unsigned long long>(records * kit::kPixelRecordSize));
    std::printf("best of %d: %.1f ms per step, %.2f M records/s (both files: %.2f M records/s); mean %.1f ms\n",
                kRepeats, best * 1e3, static_cast<double>(records) / best / 1e6, 2 * static_cast<double>(records) / best / 1e6, total / kRepeats * 1e3);

    // Further levels from the last picture: files stay about the same size
    // for the carpet, memory must stay where it was.
    for (int level = 2; level <= 6; ++level) {
        const auto t0 = std::chrono::steady_clock::now();
        ifs::next_level(s.ifs, files, tamblet::kStyle.level, src, false);
        const double sec = measure::seconds_since(t0);
        std::printf("level %d: %llu records, %.1f ms\n", level,
                    static_cast<unsigned long long>(records_in(kit::kScreen0)), sec * 1e3);
    }
    std::printf("peak resident memory: %ld KiB after the first steps, %ld KiB after level 6\n", peak_after_one,
                measure::peak_rss_kib());
    const double floor = measure::disk_floor(records * kit::kPixelRecordSize, 2);
    double memory = 1e30;
    for (int r = 0; r < kRepeats; ++r) {
        kit::enter_graphics(s.kit);
        ifs::draw_initial_set(s.ifs, 2, 2);
        memory = std::min(memory, step_in_memory(s, src));
    }
    std::printf("disk floor (both files) %.1f ms: x %.2f; in memory (best) %.1f ms: x %.2f\n", floor * 1e3,
                best / floor, memory * 1e3, best / memory);

    std::filesystem::current_path("/");
    std::filesystem::remove_all(dir);
    return 0;
}
