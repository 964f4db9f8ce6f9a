// 4-bit palette PNG files of a rendered view.
#pragma once

#include <string>
#include <vector>

#include "platform/picture_info.h"
#include "platform/render.h"

namespace plat {

// Writes img to path with the text chunks texts (keywords of 1 to 79 Latin-1
// characters); on failure returns false and sets error to the reason.
bool write_png(const std::string& path, const ViewImage& img, std::string& error,
               const std::vector<PngText>& texts = {});
// Reads the text chunks of the PNG file path.
bool read_png_texts(const std::string& path, std::vector<PngText>& texts, std::string& error);

}  // namespace plat
