// How the picture on screen was made, for the text chunks of every PNG written
// of it (F12 in a window, shots of the replay tool). A program says what it
// knows when it draws a picture (picture_begin, then the set calls); the keys
// read since the program started are recorded here by the key reads of the
// screen model, so that a run of the same keys from the same files draws the
// picture again.
#pragma once

#include <string>
#include <vector>

#include "platform/screen.h"

namespace plat {

// In the chunks: "window" is "x_min x_max y_min y_max", "c" is "re im", the
// numbers in their shortest exact form; "colour mode" is "on" or "off".
// A new picture of this kind ("Mandelbrot set", "IFS level", ...): forgets
// what was said about the one before.
void picture_begin(const char* kind);
void picture_set_window(double x_min, double x_max, double y_min, double y_max);
// A window whose corners are exact decimal texts, kept with all their digits.
void picture_set_exact_window(const std::string& x_min, const std::string& x_max, const std::string& y_min,
                              const std::string& y_max);
void picture_set_r(double r);
void picture_set_numits(long numits);
void picture_set_c(double re, double im);
void picture_set_level(long level);
// One level more than the picture had.
void picture_next_level();
void picture_set_colour_mode(bool on);
// Forgets the picture and the keys read; when a program starts.
void picture_info_reset();

// Called for every key the program reads, and for every poll of cuttable work
// with the key it brought (-1: none): a key pressed while the program works
// is recorded as {work N}KEY, N the polls since the key before.
void picture_key_read(int key);
void picture_work_poll(int key);
// The keys read so far as a key script; false when one of them has no
// spelling in a script.
bool picture_keys(std::string& script);

struct PngText {
    std::string keyword, text;
};
// The text chunks of a picture of view v: program, picture (the kind, or
// "console" for the console view), the parameters the program gave and keys.
std::vector<PngText> picture_texts(View v);

}  // namespace plat
