// The gallery of 16 remarkable parameters: the user picks one by number on the
// stored overview and sees its Julia set, as often as he likes.
#include "dynamics/dynamics.h"
#include "platform/screen.h"
#include "selvar/selvar.h"

namespace selvar {

void gallery_choice(State& s) {
    dyn::Dyn& d = s.d;
    do {
        const int n = dyn::choose_gallery_number(d);
        s.parameter_c = d.gallery_parameters[n];
        dyn::window_preset(d, 'j');
        plat::clear_device();
        dyn::julia_display(d, s.escape_radius, s.numits, s.parameter_c, s.escape_colours);
        kit::clear_bottom_strip(d.kit);
    } while (dyn::gallery_new_choice(d));
}

}  // namespace selvar
