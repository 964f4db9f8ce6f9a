// How the picture on screen was made, for the text chunks of every PNG written
// of it (F12 in a window, shots of the replay tool). A program says what it
// knows when it draws a picture (picture_begin, then the set calls); the keys
// read since the program started are recorded here by the key reads of the
// screen model, so that a run of the same keys from the same files draws the
// picture again.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "platform/screen.h"

namespace plat {

// What a program said about the picture on screen.
struct PictureInfo {
    std::string kind;
    std::optional<std::array<std::string, 4>> window;  // exact decimal texts
    std::optional<std::array<double, 2>> c;
    std::optional<double> r;
    std::optional<long> numits, level;
    std::optional<bool> colour_mode;
};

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
// What was said about the picture now shown, and the same said again, for a
// picture shown again as it was (a saved screen recalled).
PictureInfo picture_info();
void picture_set_info(const PictureInfo& info);
// Forgets the picture and the keys read; when a program starts.
void picture_info_reset();

// The longest keys text a picture records. A session that read more keys
// writes pictures without them (they cannot be redrawn), so that a reader of
// pictures may refuse any longer text chunk: a crafted one would otherwise cost
// tens of bytes of memory for each of its bytes as a key script.
constexpr std::size_t kPictureKeysMax = std::size_t{1} << 20;
// The largest text chunk a picture holds: the keys, their keyword and its NUL.
constexpr std::size_t kPictureTextChunkMax = kPictureKeysMax + 80;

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
