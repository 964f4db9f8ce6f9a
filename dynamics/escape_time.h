// The escape-time iteration of f(z) = z^2 - c, the hot path of the suite.
// The plain per-pixel functions are the reference; escape_raster computes the
// same counts, bit for bit, vectorised across pixels and spread over all cores.
#pragma once

#include <cstdint>

namespace dyn {

// The two ways of counting. test_before_step: the count starts at -1 and the
// modulus is tested with > before each step (a start outside the disc counts 0,
// non-escape ends at numits + 1). test_after_step: the count starts at 0, the
// modulus is tested with >= after each step, at most numits steps, and escape at
// step numits is no escape.
enum class Counting : uint8_t { test_before_step, test_after_step };

struct EscapeResult {
    int32_t count;  // 32 bits: numits + 1 must fit for numits = 32767
    bool escaped;
};

// z <- z^2 - c, both parts from the old z.
inline void quadratic_step(double& x, double& y, double cx, double cy) {
    double x2 = x * x;
    double y2 = y * y;
    double nx = (x2 - y2) - cx;
    y = ((2.0 * x) * y) - cy;
    x = nx;
}

EscapeResult escape_time_of_parameter(double r, int numits, double cx, double cy);
EscapeResult escape_time_of_point(double r, int numits, double zx, double zy, double cx, double cy,
                                  Counting counting);

// The world point of a pixel: x = col*(x_max-x_min)/max_x + x_min,
// y = (max_y-row)*(y_max-y_min)/max_y + y_min, evaluated in this order.
struct PixelMapping {
    double x_min, x_max, y_min, y_max;
    int max_x, max_y;
};
double pixel_x(const PixelMapping& m, int col);
double pixel_y(const PixelMapping& m, int row);

struct EscapeRaster {
    PixelMapping map;
    int col_first, col_last, row_first, row_last;  // inclusive; empty when first > last
    bool parameter_plane;  // true: z0 = 0 and c = the pixel's point (Mandelbrot);
                           // false: z0 = the pixel's point and c = (cx, cy) (Julia)
    double cx, cy;
    double r;
    int numits;
    Counting counting;
};

// Receives the columns in increasing order, on the calling thread:
// counts[i] and escaped[i] belong to row row_first + i.
using ColumnSink = void (*)(void* context, int col, const int32_t* counts, const uint8_t* escaped);

// threads = 0 uses every core. If the sink throws, the workers are stopped
// and joined before the exception leaves.
void escape_raster(const EscapeRaster& job, ColumnSink sink, void* context, int threads = 0);

// escape_raster, keeping the counts of the raster it last computed (one, of at
// most a 640 x 480 frame). A raster's counts follow from the raster alone, so
// when the same raster is asked for again the sink gets the kept counts,
// column by column in the same order: exactly what computing it again gives.
// A picture's colour toggle recolours this way without recomputing.
void escape_raster_kept(const EscapeRaster& job, ColumnSink sink, void* context);

// The plain loop over the same raster, for tests and the benchmark.
void escape_raster_reference(const EscapeRaster& job, ColumnSink sink, void* context);

}  // namespace dyn
