// Shots: the time write_png takes for a full 640 x 480 picture, the file it
// writes, for pictures that compress well and badly (an escape-time colour
// chart of a boundary zoom is the worst the programs show). Run by hand on a
// Release build; writes its files in the current directory and removes them.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "dynamics/escape_time.h"
#include "platform/png.h"

namespace {

plat::ViewImage img;  // large: kept out of the stack

struct Fill {
    int row_first;
};

void colour_column(void* context, int col, const int32_t* counts, const uint8_t* escaped) {
    const Fill& f = *static_cast<const Fill*>(context);
    for (int i = 0; f.row_first + i < plat::kHeight; ++i)
        img.index[f.row_first + i][col] = static_cast<uint8_t>(escaped[i] ? counts[i] % 16 : 0);
}

void escape_picture(double x_min, double x_max, double y_min, double y_max, int numits) {
    dyn::EscapeRaster job{};
    job.map = {x_min, x_max, y_min, y_max, plat::kWidth - 1, plat::kHeight - 1};
    job.col_first = 0, job.col_last = plat::kWidth - 1;
    job.row_first = 0, job.row_last = plat::kHeight - 1;
    job.parameter_plane = true;
    job.r = 2.0;
    job.numits = numits;
    job.counting = dyn::Counting::test_before_step;
    Fill f{0};
    dyn::escape_raster(job, colour_column, &f);
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 50;
    img.width = plat::kWidth, img.height = plat::kHeight;
    for (int i = 0; i < 16; ++i) img.palette[i] = {static_cast<uint8_t>(i * 16), static_cast<uint8_t>(255 - i * 16), 0};
    struct Picture {
        const char* name;
        void (*make)();
    };
    const Picture pictures[] = {
        {"blank", [] {
             for (auto& row : img.index) std::fill(std::begin(row), std::end(row), 0);
         }},
        {"start picture in colour", [] { escape_picture(-1.5, 2.5, -1.5, 1.5, 100); }},
        {"seahorse valley in colour", [] { escape_picture(0.70, 0.80, -0.05, 0.15, 1000); }},
        {"deep seahorse zoom in colour", [] { escape_picture(0.740, 0.750, 0.1, 0.1075, 2000); }},
    };
    std::printf("%-30s %10s %10s %10s %10s\n", "picture", "best ms", "median ms", "worst ms", "bytes");
    bool ok = true;
    for (const Picture& p : pictures) {
        p.make();
        const std::string path = "bench-shot.png";
        std::vector<double> ms;
        for (int r = 0; r < runs; ++r) {
            std::string error;
            auto t0 = std::chrono::steady_clock::now();
            if (!plat::write_png(path, img, error)) {
                std::printf("%s: %s\n", p.name, error.c_str());
                ok = false;
                break;
            }
            ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
        }
        if (ms.empty()) continue;
        std::sort(ms.begin(), ms.end());
        struct stat st{};
        ::stat(path.c_str(), &st);
        std::printf("%-30s %10.3f %10.3f %10.3f %10lld\n", p.name, ms.front(), ms[ms.size() / 2], ms.back(),
                    static_cast<long long>(st.st_size));
        std::remove(path.c_str());
    }
    return ok ? 0 : 1;
}
