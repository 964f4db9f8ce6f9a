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
            .yes_no_end_column = 72,
            .yes_no_colour = -1,
            .yes_no_clears_after = false,
            .top_entries_at_cursor = false,
            .top_real_entry_in_forms = false,
            .top_entry_echo_cells = 0,
        },
    .axes =
        {
            .labels = kit::AxesLabels::origin_and_units,
            .vertical_tick_first = false,
        },
};

}  // namespace plinsk
