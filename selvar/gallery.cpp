// The gallery of 16 remarkable parameters: the user picks one by number on the
// stored overview and sees its Julia set, as often as he likes.
#include "dynamics/dynamics.h"
#include "platform/screen.h"
#include "platform/title.h"
#include "selvar/selvar.h"

namespace selvar {

int choose_gallery_number(dyn::Dyn& d) {
    kit::Kit& k = d.kit;
    dyn::show_gallery_marks(d);
    for (;;) {
        kit::clear_bottom_strip(k);
        // One line above the prompt strip: its 71 characters would reach into
        // the corner that the "ok (y/n) ?" of the blinking mark clears.
        kit::text_at_cell(k, "Choose the parameter c in order to display the corresponding Julia set", 1,
                          kit::line1_y(k) - k.m.char_h);
        kit::text_at_cell(k, "Choice of c with number:", 1, kit::line2_y(k));
        if (const int n = dyn::confirm_gallery_number(d)) return n;
    }
}

void gallery_choice(State& s) {
    dyn::Dyn& d = s.d;
    do {
        plat::title_activity("gallery of Julia sets");
        int n = 0;
        // Esc on the empty number goes back to the main menu.
        if (kit::backed_out(d.kit, [&] { n = choose_gallery_number(d); })) return;
        s.parameter_c = d.gallery_parameters[n];
        dyn::window_preset(d, dyn::Preset::julia);
        plat::clear_device();
        julia_display(d, s.escape_radius, s.numits, s.parameter_c, s.escape_colours);
        kit::clear_bottom_strip(d.kit);
    } while (dyn::gallery_new_choice(d));
}

}  // namespace selvar
