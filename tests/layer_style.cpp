#include "tests/layer_style.h"

namespace test {

namespace {

constexpr kit::KitStyle kPlain{
    .graphics_colour = 1,
    .bold_cross = false,
    .labels_on_white = false,
    .bar_label_glyph = true,
    .yes_no_end_column = 72,
    .yes_no_colour = -1,
    .yes_no_clears_after = false,
    .top_entries_at_cursor = false,
    .top_real_entry_in_forms = false,
    .top_entry_echo_cells = 9,
};

constexpr kit::KitStyle at_cursor() {
    kit::KitStyle st = kPlain;
    st.yes_no_end_column = 71;
    st.yes_no_colour = 7;
    st.yes_no_clears_after = true;
    st.top_entries_at_cursor = true;
    st.top_entry_echo_cells = 0;
    return st;
}

}  // namespace

const kit::KitStyle kKitStyle = kPlain;
const kit::KitStyle kKitStyleAtCursor = at_cursor();

}  // namespace test
