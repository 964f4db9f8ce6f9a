#include "drovane/style.h"

namespace drovane {

const Style kStyle{
    .kit =
        {
            // Each picture routine sets its own colours.
            .graphics_colour = -1,
            .bold_cross = false,
            .labels_on_white = true,
            .bar_label_glyph = false,
            // The workshop asks no yes/no question on a picture; the common
            // placement stands should one be asked.
            .yes_no_end_column = 72,
            .yes_no_colour = -1,
            .yes_no_clears_after = false,
            .top_entries_at_cursor = false,
            // The numeric forms read their reals right behind their labels.
            .top_real_entry_in_forms = true,
        },
    .ifs = {},
};

}  // namespace drovane
