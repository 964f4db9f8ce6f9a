// Sparse pixel files: a level of a picture carried to the next one through a
// file of lit pixels. The level step scans a band of the screen, maps every lit
// pixel by every mapping, streams one record per image into "screen0" (and a
// copy in blue into "screen1"), then shows the new level by replaying the file.
#pragma once

#include <cstdint>
#include <string>

#include "kit/kit.h"
#include "platform/level_files.h"
#include "platform/record_stream.h"

namespace kit {

// 6 bytes in files: column, row, colour, each a little-endian signed 16-bit
// integer. No header, no count; when several records name one pixel the last
// one wins on replay.
struct PixelRecord {
    int16_t col, row, colour;
};
constexpr std::size_t kPixelRecordSize = 6;

constexpr const char* kScreen0 = "screen0";
constexpr const char* kScreen1 = "screen1";

// What a program's level step does in its own way; part of its style record.
struct PixelLevelStyle {
    int band_top_char_lines;          // first scanned row = this * char_h
    int band_bottom_margin;           // last scanned row = max_y - this
    bool writes_blue_copy;            // every image also goes to "screen1" in colour 1
    bool draws_please_wait;           // "Please wait" at (char_w, max_y - char_h) in colour 7 first
    bool waits_for_off_screen_image;  // an image off the screen waits for a key, then is written
};

// The mappings of a level, in their order: mapping h (0-based) has colour
// colours[h] and maps p to apply(context, h, p). apply runs on several
// threads at once: it only computes.
struct PixelMaps {
    int count;
    const int* colours;
    WorldPoint (*apply)(void* context, int h, WorldPoint p);
    void* context;
    // The wait for an image off the screen (waits_for_off_screen_image): the
    // program says what it waits for and reads the key; without it, a key is read.
    void (*wait_off_screen)(void* context) = nullptr;
};

// Takes "screen0" and "screen1" for a run of levels (see plat::level_files_take).
// When another program has them, says so in one line (on the picture or the
// console, whichever is shown), waits for a key and returns false.
bool take_pixel_files(Kit& k, plat::LevelFiles& files);
// Says in one line that the level files are in use, as take_pixel_files does.
void level_files_refused(Kit& k);

// One level (files.level is shown in the title): scan, write, clear the
// screen, replay "screen0" (or "screen1" when replay_blue_copy). The previous
// files stay whole until the new level is complete, and both files are
// replaced together.
void pixel_level_step(Kit& k, plat::LevelFiles& files, const PixelLevelStyle& style, const PixelMaps& maps,
                      bool replay_blue_copy = false);
// Clears the screen and draws the records of the file; pixels off the screen
// are clipped away.
void replay_pixel_file(const std::string& name);
void put_pixel_record(plat::RecordWriter& out, PixelRecord r);
void encode_pixel_record(uint8_t* bytes, PixelRecord r);
// A record from its 6 bytes in a file.
PixelRecord decode_pixel_record(const uint8_t* bytes);

}  // namespace kit
