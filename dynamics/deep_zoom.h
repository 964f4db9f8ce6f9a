// Escape-time pictures of the parameter plane at any depth: one reference
// orbit in arbitrary precision, each pixel's difference from it in hardware
// floats. The counts are those of the plain loop (count from -1, test |z|^2 > r^2
// before each step) evaluated at each pixel's exact point.
#pragma once

#include <cstdint>
#include <string>

#include "dynamics/escape_time.h"

namespace dyn {

// A window whose corners are kept as the decimal text they were typed or
// computed as, with every digit: a double holds at most 17 of them.
struct ExactWindow {
    std::string x_min, x_max, y_min, y_max;
};

// The largest escape time bound a deep picture takes.
constexpr int64_t kDeepNumitsMax = 2147483647;

struct DeepRaster {
    ExactWindow window;
    int max_x, max_y;                              // the whole screen's window, as pixel_to_point uses it
    int col_first, col_last, row_first, row_last;  // inclusive; empty when first > last
    double r;
    int64_t numits;  // 0 .. kDeepNumitsMax
};

// True where the double engine's counts may differ from those at the pixels'
// exact points, so that the picture must be computed deep.
bool needs_deep(const ExactWindow& w, int max_x, int max_y);

// The perturbation engine: same column order and sink protocol as
// escape_raster (columns in increasing order on the calling thread). A pixel
// that does not escape reports the count numits + 1 saturated to INT32_MAX:
// its colour never depends on it.
void deep_escape_raster(const DeepRaster& job, ColumnSink sink, void* context, int threads = 0);

// deep_escape_raster, keeping the counts of the raster it last computed, as
// escape_raster_kept does for the double engine: a deep picture's colour
// toggle recolours it without computing it again.
void deep_escape_raster_kept(const DeepRaster& job, ColumnSink sink, void* context);

// Every pixel iterated in arbitrary precision: slow, for tests and the benchmark.
void deep_escape_raster_reference(const DeepRaster& job, ColumnSink sink, void* context);

}  // namespace dyn
