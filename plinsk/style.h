// What the curve workshop does in its own way in the shared kit.
#pragma once

#include "kit/axes_dimension.h"
#include "kit/kit.h"

namespace plinsk {

struct Style {
    kit::KitStyle kit;
    kit::AxesStyle axes;
};

extern const Style kStyle;

}  // namespace plinsk
