#include "quorin/style.h"

namespace quorin {

const Style kStyle{
    .kit =
        {
            .graphics_colour = 1,
            .bold_cross = false,
            .labels_on_white = false,
            .bar_label_glyph = true,
            // The question ends one column further left and is erased once answered.
            .yes_no = {.end_column = 71, .colour = 7, .clears_after = true},
            // Top-left entries clear nothing and read integers where the
            // cursor stands.
            .top_entries_clear_corner = false,
            .top_int_entry_on_cursor_row = true,
            // The echo stays left of the picture's own text, which starts at cell 11
            // (the fixed-point lines): a long reply scrolls within it.
            .top_entry_echo_cells = 10,
            // c is clicked on the stored overview and orbit starts mostly on
            // escape-time pictures; their pixels are computed by this rule.
            .point_of_pixel = dyn::point_of_pixel,
        },
    .dyn =
        {
            .escape_counting = dyn::Counting::test_after_step,
            .grid_label_colour = 7,
            .julia_clears_echo_strip = true,
            .saves_without_echo_and_status = true,
        },
    .level =
        {
            // The top text line and the prompt area never feed the next level.
            .band_top_char_lines = 1,
            .band_bottom_margin = 24,  // 3 char_h: the last row scanned is 455
            .writes_blue_copy = false,
            .draws_please_wait = false,  // the caller has shown "please wait"
            // Kept as the step was designed: an image off the screen holds the
            // step until a key is pressed. Nothing on the screen says so (the
            // prompt line still reads "please wait"); for the gallery's sixteen
            // parameters and r = 2 no image of level 0 leaves the window.
            .waits_for_off_screen_image = true,
        },
};

}  // namespace quorin
