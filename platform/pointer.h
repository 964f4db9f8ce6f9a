// A prompt that the mouse can answer: while a program asks for a point of the
// picture on screen, a left click in the picture types the reply for it, and
// the pointer's place is shown in the window title. The program says what a
// pixel stands for; the backends only deliver clicks and pointer moves in
// picture pixels (0..639, 0..479).
#pragma once

#include <string>

namespace plat {

struct PointPrompt {
    // The keys a click at picture pixel (col, row) types, Enter included.
    std::string (*click_keys)(const void* context, int col, int row);
    // What the title shows for the pointer at (col, row).
    std::string (*pointer_text)(const void* context, int col, int row);
    const void* context;
};

// One prompt is open at a time; opening another replaces it. The prompt refers
// to its context, which must outlive it.
void open_point_prompt(const PointPrompt& p);
void close_point_prompt();
bool point_prompt_open();

// From the backends. A left click at (col, row): the keys it types; nothing
// when no prompt is open, the picture is not shown or the pixel lies outside it.
std::string click_keys(int col, int row);
// The pointer moved to (col, row), or left the picture (col < 0): the title
// shows the prompt's text for it while a prompt is open.
void pointer_at(int col, int row);

}  // namespace plat
