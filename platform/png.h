// 4-bit palette PNG files of a rendered view.
#pragma once

#include <string>

#include "platform/render.h"

namespace plat {

// Writes img to path; on failure returns false and sets error to the reason.
bool write_png(const std::string& path, const ViewImage& img, std::string& error);

}  // namespace plat
