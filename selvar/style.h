// What the Mandelbrot-set explorer does in its own way in the shared kit and
// the dynamics core.
#pragma once

#include "dynamics/dynamics.h"

namespace selvar {

struct Style {
    kit::KitStyle kit;
    dyn::DynStyle dyn;
};

extern const Style kStyle;

}  // namespace selvar
