// What the attractor gallery does in its own way in the shared kit and the IFS core.
#pragma once

#include "ifs/ifs.h"
#include "kit/pixel_files.h"

namespace tamblet {

struct Style {
    kit::KitStyle kit;
    ifs::IfsStyle ifs;
    kit::PixelLevelStyle level;
    ifs::ChooseMappingLabels choose_mapping;
};

extern const Style kStyle;

}  // namespace tamblet
