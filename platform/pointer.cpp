/*
 * Holds the open prompt and the pointer's last place, and works out the title text again when
 * either is set, so a prompt opened under a resting pointer shows its text at once.
 */
#include "platform/pointer.h"

#include "platform/screen.h"
#include "platform/title.h"

namespace plat {

namespace {
PointPrompt g_prompt{};
bool g_open = false;
int g_col = -1, g_row = -1;  // the pointer's last place on the picture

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

void close_point_prompt() {
    // g_prompt keeps its old context pointer, so g_open must be false before show_pointer runs.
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

}  // namespace plat
