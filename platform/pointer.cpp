/*
 * Holds the shared state through which mouse events from the backends reach a program's prompt:
 * the open point prompt, the pointer's last place and the waiting gestures. A gesture passes
 * through three steps: gesture_made queues it and returns true so that the backend types a key,
 * gesture_key_read moves the oldest one into a single slot, and take_gesture hands it over once.
 * Keys and queue stay matched only if each gesture key read is followed by one gesture_key_read.
 */
#include "platform/pointer.h"

#include <deque>

#include "platform/screen.h"
#include "platform/title.h"

namespace plat {

namespace {
PointPrompt g_prompt{};
bool g_open = false;
int g_col = -1, g_row = -1;  // the pointer's last place on the picture
bool g_gestures = false;
// Made but not yet read: each has its key in the backend's queue.
std::deque<Gesture> g_gesture_queue;
// The gesture of the kKeyGesture read last, until the program takes it.
bool g_have_read = false;
Gesture g_read{};

bool on_picture(int col, int row) {
    return current_view() == View::graphics && col >= 0 && col < kWidth && row >= 0 && row < kHeight;
}

void show_pointer() {
    title_pointer(g_open && on_picture(g_col, g_row) ? g_prompt.pointer_text(g_prompt.context, g_col, g_row) : "");
}
}  // namespace

void open_point_prompt(const PointPrompt& p) {
    g_prompt = p;
    g_open = true;
    show_pointer();
}

// The flag falls first, so show_pointer clears the title without calling the prompt's callback,
// whose context may end now.
void close_point_prompt() {
    g_open = false;
    show_pointer();
}

bool point_prompt_open() { return g_open; }

std::string click_keys(int col, int row) {
    if (!g_open || !on_picture(col, row)) return "";
    return g_prompt.click_keys(g_prompt.context, col, row);
}

void pointer_at(int col, int row) {
    g_col = col;
    g_row = row;
    show_pointer();
}

void open_gesture_prompt() { g_gestures = true; }
void close_gesture_prompt() { g_gestures = false; }
bool gesture_prompt_open() { return g_gestures && current_view() == View::graphics; }

bool gesture_made(const Gesture& g) {
    const bool drag_ok = g.kind != Gesture::Kind::drag || on_picture(g.col1, g.row1);
    if (!g_gestures || !on_picture(g.col0, g.row0) || !drag_ok) return false;
    // Bounded like the keys the backends keep: a gesture is one key there.
    if (g_gesture_queue.size() >= 64) return false;
    g_gesture_queue.push_back(g);
    return true;
}

// Until the pointer has been reported its place is (-1, -1), which gesture_made refuses.
bool wheel_at_pointer(bool up) {
    return gesture_made({up ? Gesture::Kind::wheel_up : Gesture::Kind::wheel_down, g_col, g_row, g_col, g_row});
}

// A gesture not taken yet is overwritten, or dropped when the queue is empty.
void gesture_key_read() {
    g_have_read = !g_gesture_queue.empty();
    if (!g_have_read) return;
    g_read = g_gesture_queue.front();
    g_gesture_queue.pop_front();
}

bool take_gesture(Gesture& g) {
    if (!g_have_read) return false;
    g = g_read;
    g_have_read = false;
    return true;
}

// Leaves the gesture in its slot, so it has to be called before take_gesture empties it.
std::string read_gesture_spelling() {
    if (!g_have_read) return "";
    const Gesture& g = g_read;
    if (g.kind == Gesture::Kind::drag)
        return "{drag " + std::to_string(g.col0) + " " + std::to_string(g.row0) + " " + std::to_string(g.col1) + " " +
               std::to_string(g.row1) + "}";
    return std::string("{wheel ") + (g.kind == Gesture::Kind::wheel_up ? "up " : "down ") + std::to_string(g.col0) +
           " " + std::to_string(g.row0) + "}";
}

}  // namespace plat
