// A prompt that the mouse can answer: while a program asks for a point of the
// picture on screen, a left click in the picture types the reply for it, and
// the pointer's place is shown in the window title. The program says what a
// pixel stands for; the backends only deliver clicks and pointer moves in
// picture pixels (0..639, 0..479).
#pragma once

#include <cstdint>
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

// Gestures on the picture, where a program offers them (the option line of
// a picture that can be zoomed): a drag with the left button held from one
// pixel to another, and a turn of the wheel at the pointer.
struct Gesture {
    enum class Kind : uint8_t { drag, wheel_up, wheel_down };
    Kind kind;
    int col0, row0;  // where the drag began; where the wheel turned
    int col1, row1;  // where the drag ended
};
// The key a gesture arrives as: the program reading it takes the gesture
// with take_gesture. No key of the keyboard gives it.
constexpr int kKeyGesture = 0x1E;
void open_gesture_prompt();
void close_gesture_prompt();
bool gesture_prompt_open();
// From the backends: a gesture the user made. True when a prompt offers
// gestures and the picture is shown: the backend then types kKeyGesture.
bool gesture_made(const Gesture& g);
// The wheel turned where the pointer last stood on the picture; the same.
bool wheel_at_pointer(bool up);
// The key reads: a kKeyGesture was read, its gesture is the one to take.
void gesture_key_read();
// The gesture behind the kKeyGesture read last, once; false when there is
// none (a gesture key that a read for any other key took is passed over).
bool take_gesture(Gesture& g);
// How the key script writes the gesture of the kKeyGesture read last
// ("{drag 1 2 3 4}", "{wheel up 5 6}"); empty when there is none.
std::string read_gesture_spelling();

}  // namespace plat
