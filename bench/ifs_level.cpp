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

#include "bench/measure.h"
#include "ifs/ifs.h"
#include "kit/pixel_files.h"
#include "platform/headless.h"
#include "platform/screen.h"
#include "tamblet/tamblet.h"

namespace {

uint64_t records_in(const char* name) { return std::filesystem::file_size(name) / kit::kPixelRecordSize; }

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
                kRepeats, best * 1e3, records / best / 1e6, 2 * records / best / 1e6, total / kRepeats * 1e3);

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
    std::filesystem::current_path("/");
    std::filesystem::remove_all(dir);
    return 0;
}
