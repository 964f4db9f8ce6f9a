// The coordinate axes with their unit marks, drawn over the pictures of the
// unit square, and the similarity-dimension solver (the Moran equation
// s[1]^d + ... + s[n]^d = 1).
#pragma once

#include <optional>

#include "kit/kit.h"

namespace kit {

// Where the unit labels of the axes go.
enum class AxesLabels : unsigned char {
    // 0 below left of the origin, 1 below the x tick, 1 left of the y tick.
    origin_and_units,
    // no 0; 1 up and left of the y tick, 1 below and right of the x tick.
    units_offset,
};

struct AxesStyle {
    AxesLabels labels;
};

// Draws the axes through world 0 of the kit's view, with ticks and labels at
// world 1 (at the view's axis pixels), in colour; the colour stays the current
// colour. Drawing them again in colour 0 erases them.
void unit_axes(Kit& k, const AxesStyle& style, int colour);

// Newton's method on F(d) = sum s[i]^d - 1 from d = 1, stopping after the first
// correction smaller than tol in absolute value. Only 0 < s[i] < 1 and n >= 1
// guarantee a root and convergence; anything else (a constant of 0, 1 or more,
// NaN, no constants, a tolerance that is not positive) is refused with nullopt
// instead of taking the logarithm of 0 or dividing by a zero slope.
std::optional<double> similarity_dimension(double tol, const double* s, int n);

}  // namespace kit
