#include "drovane/style.h"

namespace drovane {

using ifs::InitialSet;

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
            .yes_no = {.end_column = 72, .colour = -1, .clears_after = false},
            .top_entries_clear_corner = true,
            .top_int_entry_on_cursor_row = false,
            // The echo stays in the corner it clears and left of the headings,
            // which start at cell 10: a long reply scrolls within it.
            .top_entry_echo_cells = 9,
            // Points and corners are clicked in the workshop window, whose
            // initial sets and levels take pixels to points from the axes.
            .point_of_pixel = ifs::world_of_pixel,
        },
    .ifs =
        {
            .axes = {.labels = kit::AxesLabels::origin_and_units},
            .page =
                {
                    .numbered_title = " Collage mapping number h = ",
                    .header = "",
                    .entry_width = 5,
                    .entry_decimals = 2,
                    .inner_blanks = "              ",
                    .b_label = " ;    b  = ",
                    .vector_blanks = "      ",
                    .det_width = 4,
                    .det_decimals = 2,
                    .fixed_point_label = " fixed point zf = ",
                    .fixed_width = 5,
                    .fixed_decimals = 3,
                    .trailer = "",
                    .triangle_letter_colour = 3,
                    .image_letter_colour = 1,
                    .a_label_right_of_image = false,
                    .key_note = "press any key",
                },
            // The initiator menu's order; 10 is a stored polygon, drawn by the program.
            .initial_sets = {InitialSet::unit_square_boundary, InitialSet::unit_square, InitialSet::quarter_disc,
                             InitialSet::disc, InitialSet::right_triangle, InitialSet::random,
                             InitialSet::middle_square_boundary, InitialSet::middle_square, InitialSet::unit_interval,
                             InitialSet::none},
            .fixed_point_marks_cleared = false,
        },
    .level =
        {
            .band_top_char_lines = 0,
            .band_bottom_margin = 10,
            .writes_blue_copy = false,
            .draws_please_wait = false,  // the level display shows "please wait" itself
            .waits_for_off_screen_image = false,
        },
    .choose_data_mapping =
        {
            .factor = " contraction factor of the collage: c \xF3 ",
            .count = " number of collage mappings h = ",
            .number = " here come the data of the collage mapping number h = ",
        },
    .choose_point_mapping =
        {
            .factor = " contraction factor of the collage: sc \xF3 ",
            .count = " number of collage mappings: n = ",
            .number = " applied will be the mapping number h = ",
        },
};

}  // namespace drovane
