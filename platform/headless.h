// Control of the headless backend: the key script, shots, the virtual clock.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace plat::headless {

// Parses a key script: every character is a key, except {enter}, {esc}, {bs},
// {{ (a literal '{'), {shot NAME}, {work N}, {click COL ROW},
// {drag C0 R0 C1 R1} and {wheel up|down COL ROW}. {work N}
// before a key makes it a key pressed while the program works: it arrives at
// the N-th poll of cuttable work (platform/work.h) counted from when the key
// before it was read, and stands as a key typed normally when the program
// reads a key first or the work ends first. {click COL ROW} is a left click at
// pixel column COL, row ROW of the 640 x 480 picture, made when the program
// next asks for a key: at a prompt for a point it types the reply. A drag (the
// left button pressed at C0 R0, moved and let go at C1 R1) and a turn of the
// wheel (up: away from the user) at COL ROW are made then too, and count where
// the program offers gestures (plat::open_gesture_prompt). Returns
// false and sets error when the script is malformed (an unknown {name}, an
// unclosed brace, {work N} not followed by a key, a click, drag or wheel off
// the picture).
bool set_script(std::string_view script, std::string& error);
// Keys only, for tests: the same syntax, failing the run on a bad script.
void set_keys(std::string_view script);
// Takes a shot when the run ends (empty: none).
void set_end_shot(const std::string& name);
// Writes NAME.png (the view as the window shows it: the picture, or the
// console while it is shown), NAME.pix (the 307 200 raw
// pixel values, one byte each, row by row) and NAME.txt (the console as UTF-8).
// Returns false and sets error when a file cannot be written.
bool take_shot(const std::string& name, std::string& error);
// Keys of the script not yet read.
std::size_t keys_left();
// Milliseconds the program has paused so far (the clock is virtual).
uint64_t virtual_ms();
// The window title as it stood when the program last waited for a key (also
// the wait that found the script at its end).
std::string title_at_last_key();

}  // namespace plat::headless
