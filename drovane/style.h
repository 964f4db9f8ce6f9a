// What the IFS workshop does in its own way in the shared kit and the IFS core.
#pragma once

#include "ifs/ifs.h"
#include "kit/kit.h"

namespace drovane {

struct Style {
    kit::KitStyle kit;
    ifs::IfsStyle ifs;
};

extern const Style kStyle;

}  // namespace drovane
