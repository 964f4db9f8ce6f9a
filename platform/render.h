// Turning the screen model into what a person sees: the graphics view is the
// 640 x 480 surface through the palette (value 0 shows the background colour);
// the console view is 80 x 25 cells of the 8 x 16 font, 640 x 400 pixels.
#pragma once

#include <cstdint>
#include <string>

#include "platform/screen.h"

namespace plat {

constexpr int kConsolePixelW = 640;
constexpr int kConsolePixelH = 400;

struct ViewImage {
    int width = 0, height = 0;
    uint8_t index[kHeight][kWidth];  // palette indices, row by row; width x height used
    Rgb palette[16];
};

// Fills img with view v of s.
void render_view(const Screen& s, View v, ViewImage& img);

// F12 in every backend: the view on screen, with its text chunks, as the
// first free PROGRAM-001.png .. PROGRAM-999.png of the current directory.
// False with error when no name is free or the file cannot be written.
bool save_view_picture(const std::string& program, std::string& path, std::string& error);
constexpr const char* kNoFreePictureName = "no free picture name";

}  // namespace plat
