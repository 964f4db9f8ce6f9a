/*
 * Builds two kit styles, the second as a copy of the first with four fields replaced, so a change
 * to any other plain field reaches both.
 */
#include "tests/layer_style.h"

namespace test {

namespace {

constexpr kit::KitStyle kPlain{
    .graphics_colour = 1,
    .bold_cross = false,
    .labels_on_white = false,
    .bar_label_glyph = true,
    .yes_no = {.end_column = 72, .colour = -1, .clears_after = false},
    .top_entries_clear_corner = true,
    .top_int_entry_on_cursor_row = false,
    .top_entry_echo_cells = 9,
    .point_of_pixel = nullptr,
};

constexpr kit::KitStyle at_cursor() {
    kit::KitStyle st = kPlain;
    // This replaces the whole group: a field left out here would take its default, not kPlain's
    // value.
    st.yes_no = {.end_column = 71, .colour = 7, .clears_after = true};
    st.top_entries_clear_corner = false;
    st.top_int_entry_on_cursor_row = true;
    st.top_entry_echo_cells = 0;
    return st;
}

}  // namespace

const kit::KitStyle kKitStyle = kPlain;
const kit::KitStyle kKitStyleAtCursor = at_cursor();

}  // namespace test
