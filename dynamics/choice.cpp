// The steps of the choice of the parameter c of z^2 - c that both programs
// share: the main cardioid by angle, and the gallery's marks and number.
//
// Labels whose colour the dialogue does not fix are drawn in the current
// drawing colour, so a text follows whatever colour the last step left set.
#include <cmath>
#include <string>

#include "dynamics/dynamics.h"
#include "platform/screen.h"

namespace dyn {

WorldPoint cardioid_point(double phi) {
    return {(std::cos(2 * phi) - 2 * std::cos(phi)) / 4, (std::sin(2 * phi) - 2 * std::sin(phi)) / 4};
}

void show_gallery_marks(Dyn& d) {
    kit::Kit& k = d.kit;
    plat::clear_device();
    load_stored_screen(d, "apfel");
    for (int n = 1; n <= 16; ++n) {
        int16_t col, row;
        kit::pixel_of_point(k, d.gallery_parameters[n], col, row);
        kit::draw_cross(k, col, row, 3);
        // The number stands above its cross in the upper half and below it in
        // the lower half, away from the real axis where the marks crowd.
        const int label_row = row < k.view.origin_row ? row - k.m.char_h - 4 : row + k.m.char_h + 4;
        kit::draw_number_label(k, n, 2, 0, col - k.m.char_w, label_row, 3);
        plat::set_colour(1);
    }
}

int confirm_gallery_number(Dyn& d) {
    kit::Kit& k = d.kit;
    int16_t n = 0;
    kit::read_int_at_top(k, n, 1, 16);
    kit::draw_number_label(k, n, 2, 0, kit::cell_x(k, 28), kit::line2_y(k), plat::get_colour());
    return blink_mark_with_ok(d, d.gallery_parameters[n], 12, 15) ? n : 0;
}

bool gallery_new_choice(Dyn& d) {
    kit::text_at_cell(d.kit, "new choice (y/n) ?", 60, kit::line2_y(d.kit));
    return kit::read_y_or_n();
}

}  // namespace dyn
