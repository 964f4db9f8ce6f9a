// What the IFS workshop does in its own way in the shared kit and the IFS core.
#pragma once

#include "ifs/ifs.h"
#include "kit/kit.h"
#include "kit/pixel_files.h"

namespace drovane {

struct Style {
    kit::KitStyle kit;
    ifs::IfsStyle ifs;
    kit::PixelLevelStyle level;
    ifs::ChooseMappingLabels choose_data_mapping;   // the data pages of the collage menu
    ifs::ChooseMappingLabels choose_point_mapping;  // the images and preimages of points
};

extern const Style kStyle;

}  // namespace drovane
