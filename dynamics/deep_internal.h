// Switches of the deep-zoom engine for the tests and the benchmark, and the
// pieces of it they measure.
#pragma once

#include <cstdint>
#include <string>

#include "dynamics/deep_zoom.h"

namespace dyn::detail {

struct DeepChoices {
    // Rebasing a pixel to the start of the reference where its orbit comes
    // closer to 0 than the reference's (off: only where the reference ends).
    bool rebase = true;
    // Computing again in double-double the pixels whose counts double
    // deltas may get wrong.
    bool recheck = true;
    // Skipping the iterations a pixel shares with the reference by the
    // bilinear approximation table.
    bool skip = true;
    // The AVX-512 kernel for double deltas where the processor has it (off:
    // the portable one).
    bool vector = true;
    // Deltas in double where their exponents allow (off: always the
    // extended-exponent type).
    bool double_deltas = true;
    // Ending the pixels whose orbits are proven caught by an attracting cycle.
    bool interior = true;
};
void choose_deep(const DeepChoices& c);
DeepChoices deep_choices();

// What the last deep raster did, for the tests and the benchmark.
struct DeepStats {
    int64_t precision_bits = 0;    // of the reference orbit
    int64_t reference_length = 0;  // orbit points kept
    bool extended = false;         // deltas in the extended-exponent type
    int64_t iterations = 0;        // perturbation steps computed
    int64_t skipped = 0;           // steps skipped by the approximation
    int64_t rebases = 0;
    int64_t redone = 0;  // pixels computed again in double-double
    int64_t interior = 0;  // pixels the interior check ended
};
DeepStats last_deep_stats();

// log2 of the largest |corner| (at least 1) over the smaller nonzero pixel
// spacing, rounded up: what needs_deep tests. 0 when both spacings are 0.
int64_t deep_switch_bits(const ExactWindow& w, int max_x, int max_y);

// The bits of precision a window's points and orbits are computed with.
int64_t deep_precision(const ExactWindow& w, int max_x, int max_y);

// The window of the given width (decimal text) around a centre, 4 : 3, its
// corners written with enough digits for the width and 25 more: the fixtures
// of the tests and the benchmark.
ExactWindow window_around(const char* cx, const char* cy, const char* width);

}  // namespace dyn::detail
