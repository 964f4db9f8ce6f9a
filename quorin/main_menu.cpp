// quorin's frame: start-up, banner, the console menus with their help pages,
// and the loop of one graphics visit per chosen c.
#include <initializer_list>

#include "kit/kit.h"
#include "kit/numbers.h"
#include "platform/program.h"
#include "platform/screen.h"
#include "platform/title.h"
#include "quorin/quorin.h"

namespace quorin {

namespace {

// The keys steer julia_menu: a shows the help pages and returns here, b leads on to
// kParameterMenu, and e ends the program. The last column, the activity title, stays empty because
// only kParameterMenu is passed on for a title.
constexpr kit::MenuEntry kStartMenu[] = {
    {'a', " Information on the available options ........ a", ""},
    {'b', " Generation of a Julia set ................... b", ""},
    {'e', " End of program .............................. e", ""},
};
// Checked while compiling, so a malformed table stops the build instead of reaching
// read_menu_choice.
static_assert(kit::menu_well_formed(kStartMenu));

// The primary options, also listed on the first help page.
constexpr kit::MenuEntry kParameterMenu[] = {
    {'c', " Choice of the parameter c........ c", "choice of c"},
    {'g', " Choice of a galery set........... g", "gallery of Julia sets"},
    {'e', " End of program .................. e", ""},
};
static_assert(kit::menu_well_formed(kParameterMenu));

// Blocks until a key arrives and discards it. It does not clear the console, so a caller that
// wants an empty page must do that itself.
void press_any_key() {
    plat::console_write_lines({"", " Press any key"});
    plat::read_key();
}

// Shown once per run, before the first menu. It clears the console after the key, so the menu
// starts on an empty page.
void banner() {
    plat::console_write_lines({"",
                               kit::kBannerCredit,
                               " Program version quorin",
                               " producing Julia sets appearing chapter 3 of the book",
                               kit::kBannerMakers,
                               "",
                               " press any key"});
    plat::read_key();
    plat::console_clear();
}

// Three console pages, each held until a key. The first two are cleared; the third stays, so the
// start menu that julia_menu writes next appears beneath it.
void help_pages() {
    // The citation of the collection the 16 parameters come from is our own
    // notes; it names no outside publication.
    plat::console_writeln(" Primary options are:");
    // Printed from the same table that julia_menu reads its choice from, so an option added there
    // shows up here too. The option texts on the later pages are typed by hand and must be kept in
    // step with the option lines.
    kit::write_menu(kParameterMenu);
    plat::console_write_lines({"",
                               " The galery sets are the Julia sets corresponding to 16 special choices",
                               " of c, taken from the collection of remarkable Julia sets on page 1 of",
                               " 'Notes on quadratic Julia sets', by the developers of this suite,",
                               " issued by them for their own use.",
                               "",
                               " Option 'c' will allow the graphical choice of the parameter c, while",
                               " option 'g' will display the location of the 16 pre-programmed",
                               " parameter values of c with respect to the Mandelbrot set; the choice will",
                               " be effectuated by entering a number between 1 and 16.",
                               "",
                               " In both cases, after the choice of c, numerical and graphical information",
                               " will be displayed on the fixed points and points of period 2 for the",
                               " corresponding Julia set."});
    press_any_key();
    plat::console_clear();
    plat::console_write_lines({"",
                               " For the display of an approximation to the corresponding Julia set the",
                               " following options will be offered:",
                               "",
                               " Escape time approximation ....... t",
                               " Escape time color chart ......... c",
                               " Preimages of periodic points .... p",
                               " Iteration of the inverse map..... i",
                               "",
                               " 't' ... After choice of escape radius r and escape time bound n the",
                               " set of points z will be displayed for which the orbit under the ",
                               " mapping f does not leave the disc with center 0 and radius r before",
                               " time n.",
                               "",
                               " 'c' ... After choice of escape radius r and escape time bound n the",
                               " sets of points will be displayed in different colours for which the escape",
                               " time takes different values k modulo 16.",
                               "",
                               " 'p' ... After the choice of one of the repellent periodic points, its",
                               " preimages under the successive iterates of the mapping f will be displayed."});
    press_any_key();
    plat::console_clear();
    plat::console_write_lines({"",
                               " 'i' ... After the choice of a disc A centered at the origin and",
                               " including the Julia set, and the eventual choice of a disc B centered at",
                               " an attractive periodic point and included in the Julia set, the images of",
                               " the difference set A\\B under the iterated inverse mappings g(z)=\xF1\xFB(z+c)",
                               " will be displayed.",
                               "",
                               " Further options, displayed at the bottom of the graphic screen:",
                               "",
                               " Save the screen ................ s   (numbered by 1, 2, 3, and 4)",
                               " Recall a screen ................ r   (numbered by 1, 2, 3, and 4)",
                               " Choose a new Julia set ......... n",
                               " Back to main menu .............. m"});
    press_any_key();
}

}  // namespace

// Returns c, g or e, and leaves the same key in s.menu_choice. On entry that field holds how the
// last visit ended: n skips the introduction and the start menu, and other values show both.
char julia_menu(State& s) {
    plat::title_activity("main menu");
    if (s.menu_choice != 'n')
        plat::console_write_lines({"", " The program allows to display the Julia set for the mapping f(z) = z\xFD-c",
                                   " corresponding to a chosen complex constant c"});
    char choice;
    do {
        // Preset for the n path, where no start menu is read: control then falls straight into the
        // choice between c and the gallery.
        choice = 'b';
        if (s.menu_choice != 'n') {
            plat::console_writeln("");
            kit::write_menu(kStartMenu);
            choice = kit::read_menu_choice(kStartMenu);
        }
        plat::console_clear();
        if (choice == 'a') help_pages();
        if (choice == 'b') {
            plat::console_writeln("");
            kit::write_menu(kParameterMenu);
            // Overwrites the n that may have led here. An e typed at this menu ends the program
            // just as one typed at the start menu does.
            s.menu_choice = kit::read_menu_choice(kParameterMenu);
        }
        // The start menu's e was read into the local choice only; program's loop tests the
        // returned s.menu_choice, so it is copied there.
        if (choice == 'e') s.menu_choice = 'e';
    } while (choice == 'a');
    return s.menu_choice;
}

// Clears everything from the prompt line to the bottom of the screen before writing its two lines.
// During an inverse level, wait_off_screen borrows the lower line and then writes the same stop
// note back.
void please_wait(State& s) {
    kit::Kit& k = s.d.kit;
    kit::clear_box(k, 0, kit::line2_y(k), k.m.max_x, k.m.max_y);
    text7(k, "please wait", 1, kit::line2_y(k));
    // Every caller builds a level, which Esc abandons (platform/work.h).
    text7(k, kit::kStopLevelNote, 1, kit::line3_y(k));
}

// Numbers other than 1, 2 and 3 give z4, including 0. inverse_iteration can pass 0 when no disc B
// is in use; draw_annulus then ignores the point.
WorldPoint periodic_point(const State& s, int k) {
    const dyn::FixedPointData& f = s.periodic_points;
    switch (k) {
    case 1:
        return f.z1;
    case 2:
        return f.z2;
    case 3:
        return f.z3;
    default:
        return f.z4;
    }
}

void text7(kit::Kit& k, const std::string& t, int cell, int y) { kit::text_at_cell(k, t, cell, y, 7); }

// Callers place the text that follows by counting cells: the outer radius goes to cell 18 with
// width 3, so the next text starts at 18 + 3 = 21. Changing a width means moving its neighbours.
void number7(kit::Kit& k, double x, int w, int decimals, int cell, int y) {
    kit::number_at_cell(k, x, w, decimals, cell, y, 7);
}

// One State lives for the whole run, so an accepted radius or step bound becomes the starting
// value for the next c, and the records of saved screens outlast a visit.
void program() {
    State s;
    kit::Kit& k = s.d.kit;
    kit::open_graphics(k);  // metrics filled, back on the console
    dyn::window_preset(s.d, dyn::Preset::bounds);
    s.escape_radius = 2;
    s.centre_number = 0;
    s.numits = 100;
    s.start_point = {0, 0};
    // Any value but n would do: it makes the first julia_menu show the introduction and the start
    // menu.
    s.menu_choice = 'm';
    dyn::fill_gallery(s.d);
    banner();

    while (julia_menu(s) != 'e') {
        kit::enter_graphics(k, 1);
        kit::title_menu_activity(kParameterMenu, s.menu_choice);
        // A copy, so that backing out halfway through the choice leaves the previous parameter in
        // place.
        WorldPoint c = s.parameter_c;
        // Esc on an empty reply goes back to the choice between c and the gallery.
        if (kit::backed_out(k, [&] {
                if (s.menu_choice == 'c')
                    choose_c_on_grid(s, c);
                else
                    c = gallery_choice(s);
            })) {
            kit::leave_graphics(k);
            plat::console_clear();
            // Makes julia_menu skip the start menu and ask at once for c or g.
            s.menu_choice = 'n';
            continue;
        }
        // Stored before the options run, since julia_options draws its pictures from
        // s.parameter_c.
        s.parameter_c = c;
        plat::title_activity("periodic points");
        plat::clear_device();
        dyn::window_preset(s.d, dyn::Preset::julia);
        fixed_point_info(s, false);
        // The first key is read here because julia_options expects one already chosen; with n or m
        // it returns without drawing.
        s.option_key = first_options(s);
        julia_options(s);
        // julia_options returns with n or m in option_key. n leads straight to the choice of a new
        // c, m to the start menu; neither is e, so the loop goes on.
        s.menu_choice = s.option_key;
        kit::leave_graphics(k);
        // Back in text mode the console starts empty, as after any switch of
        // the display mode; the echo of typed numbers moved its cursor.
        plat::console_clear();
    }
    plat::title_activity("end");
    press_any_key();
}

int run() { return plat::run_program("quorin", program); }

}  // namespace quorin
