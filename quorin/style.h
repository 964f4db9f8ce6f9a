// What the Julia-set explorer does in its own way in the shared kit and
// the dynamics core.
#pragma once

#include "dynamics/dynamics.h"

namespace quorin {

struct Style {
    kit::KitStyle kit;
    dyn::DynStyle dyn;
};

extern const Style kStyle;

}  // namespace quorin
