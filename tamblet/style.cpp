/*
 * Gathers in one constant record the choices by which the attractor gallery departs from the
 * shared layers: how prompts look, what the mapping page says, where axis labels go and how levels
 * are drawn. State starts its Kit from the kit part, then builds its Ifs from that Kit and the ifs
 * part. Nothing here runs on its own; the shared code reads these values.
 */
#include "tamblet/style.h"

namespace tamblet {

using ifs::InitialSet;

// The extern declaration in style.h gives this const object external linkage; without that include
// it would be private to this file. Designated initializers must follow the order in which the
// fields are declared. Adjacent string literals join into one text, so blanks and \n inside them
// are the page's layout. A width of 6 with 3 decimals just holds a value such as -0.333. The blank
// after \xF3 also ends the escape: a hex digit there would be read as part of it.
const Style kStyle{
    .kit =
        {
            .graphics_colour = 7,
            .bold_cross = false,
            .labels_on_white = true,
            .bar_label_glyph = false,
            .yes_no = {.end_column = 72, .colour = -1, .clears_after = false},
            .top_entries_clear_corner = true,
            .top_int_entry_on_cursor_row = false,
            .top_entry_echo_cells = 0,
            .point_of_pixel = nullptr,  // no prompt asks for a point of a picture
        },
    .ifs =
        {
            .axes = {.labels = kit::AxesLabels::units_offset},
            .page =
                {
                    .numbered_title = nullptr,
                    .header = " The affine mapping L is given by\n"
                              "         L(z) = A.z+b\n"
                              " where z and b are vectors, while A is a 2x2 matrix:\n"
                              "\n",
                    .entry_width = 6,
                    .entry_decimals = 3,
                    .inner_blanks = "                ",
                    .b_label = ";     b  = ",
                    .vector_blanks = "       ",
                    .det_width = 6,
                    .det_decimals = 3,
                    .fixed_point_label = " fixed point z0 = ",
                    .fixed_width = 6,
                    .fixed_decimals = 3,
                    .trailer = "\n"
                               " Press any key\n"
                               " The display will show the triangle ABC (half the unit interval)\n"
                               " in cyan, its image abc under the present mapping L in red, and\n"
                               " the fixed point as a green cross\n",
                    .triangle_letter_colour = -1,
                    .image_letter_colour = -1,
                    .a_label_right_of_image = true,
                    .key_note = "Press any key",
                },
            .initial_sets = {InitialSet::unit_square_boundary, InitialSet::unit_square,
                             InitialSet::equilateral_triangle, InitialSet::right_triangle, InitialSet::disc,
                             InitialSet::quarter_disc, InitialSet::random, InitialSet::middle_square_boundary,
                             InitialSet::middle_square, InitialSet::unit_interval},
            .fixed_point_marks_cleared = true,
        },
    .level =
        {
            .band_top_char_lines = 0,
            .band_bottom_margin = 10,
            .writes_blue_copy = true,
            .draws_please_wait = true,
            .waits_for_off_screen_image = false,
        },
    .choose_mapping =
        {
            .factor = " contraction constant of the collage: c \xF3 ",
            .count = " number of collage-mappings nc = ",
            .number = " display the mapping with number nr = ",
        },
};

}  // namespace tamblet
