// What the window title tells the user: which program runs, what it shows or
// asks (the picture or dialogue), the long work under way and a short note
// (for example the name of a PNG just written). The headless backend keeps it
// too, so tests can read what a window would show.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace plat {

// The picture or dialogue on screen ("main menu", "Mandelbrot picture"...).
void title_activity(std::string_view what);
const std::string& title_activity();
// Long work under way ("level 5, files 2 x 12.0 MB"); empty when it is done.
void title_work(std::string_view what);
// What the program waits for ("press any key"); empty when it waits for nothing
// in particular.
void title_wait(std::string_view what);
// The world point under the mouse pointer while a prompt for a point is open;
// empty otherwise.
void title_pointer(std::string_view what);
// A note shown for a few seconds of the clock (the PNG written by F12).
void title_note(std::string_view what, uint64_t now_ms, int seconds);
// The whole title as it should stand at clock time now_ms.
std::string title_text(uint64_t now_ms);
// Cleared when a program starts.
void title_reset();

}  // namespace plat
