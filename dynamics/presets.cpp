#include "dynamics/dynamics.h"

namespace dyn {

namespace {

// By Preset. All three have the 4 : 3 shape of the screen, so a unit is as
// long across as down.
constexpr WorldWindow kPresets[] = {
    {-1.5, 2.5, -1.5, 1.5},  // the Mandelbrot set
    {-2.4, 4.8, -2.7, 2.7},  // the bounds picture
    {-2.4, 2.4, -1.8, 1.8},  // Julia sets
};

// Remarkable parameters c of z^2 - c whose Julia sets the gallery offers.
constexpr WorldPoint kGallery[16] = {
    {-0.31, 0.04},        {0.11, 0.6557},       {0.12, 0.74},       {-0.3, 0.55},
    {0.194, 0.6557},      {0.74543, 0.11301},   {1.25, 0},          {0.481762, -0.531657},
    {0.39054, -0.58679},  {0.15652, -1.03225},  {-0.11031, -0.67037}, {-0.27334, 0.00742},
    {0, 0.5},             {1, 0.1},             {1.15, 0.25},       {1.3, 0.05},
};

}  // namespace

void fill_gallery(Dyn& d) {
    d.gallery_parameters[0] = {};
    for (int n = 1; n <= 16; ++n) d.gallery_parameters[n] = kGallery[n - 1];
}

void window_preset(Dyn& d, Preset preset) {
    d.kit.view.w = kPresets[static_cast<int>(preset)];
    kit::recompute_axis_pixels(d.kit);
}

}  // namespace dyn
