#include "plinsk/style.h"

namespace plinsk {

const Style kStyle{
    .kit =
        {
            .graphics_colour = 1,
            .bold_cross = true,
            .labels_on_white = true,
            .bar_label_glyph = false,
            // No question of the workshop is asked on a picture; the common
            // form is there should one be.
            .yes_no = {.end_column = 72, .colour = -1, .clears_after = false},
            .top_entries_clear_corner = true,
            .top_int_entry_on_cursor_row = false,
            .top_entry_echo_cells = 0,
            .point_of_pixel = nullptr,  // no prompt asks for a point of a picture
        },
    .axes =
        {
            .labels = kit::AxesLabels::origin_and_units,
        },
};

}  // namespace plinsk
