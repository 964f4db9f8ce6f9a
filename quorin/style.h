// What the Julia-set explorer does in its own way in the shared kit and
// the dynamics core.
#pragma once

#include "dynamics/dynamics.h"
#include "kit/pixel_files.h"

namespace quorin {

struct Style {
    kit::KitStyle kit;
    dyn::DynStyle dyn;
    kit::PixelLevelStyle level;  // the inverse-iteration step
};

extern const Style kStyle;

}  // namespace quorin
