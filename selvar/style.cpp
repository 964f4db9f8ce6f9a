#include "selvar/style.h"

namespace selvar {

const Style kStyle{
    .kit =
        {
            .graphics_colour = 1,
            .bold_cross = false,
            .labels_on_white = false,
            .bar_label_glyph = true,
            .yes_no = {.end_column = 72, .colour = -1, .clears_after = false},
            .top_entries_clear_corner = true,
            .top_int_entry_on_cursor_row = false,
            // The narrowest strip kept under the echo is the 9 cells that the
            // parameter and orbit prompts clear; the zoom dialogue keeps 10.
            .top_entry_echo_cells = 9,
            // Zoom corners and c are clicked on escape-time pictures.
            .point_of_pixel = dyn::point_of_pixel,
        },
    .dyn =
        {
            .escape_counting = dyn::Counting::test_before_step,
            .grid_label_colour = 3,
            .julia_clears_echo_strip = false,
            .saves_without_echo_and_status = false,
        },
};

}  // namespace selvar
