// selvar's frame: start-up, banner, the main menu with its help pages, and the
// loop that switches between the console and one picture per choice.
#include <cstring>
#include <initializer_list>

#include "kit/kit.h"
#include "platform/program.h"
#include "platform/screen.h"
#include "platform/title.h"
#include "selvar/selvar.h"

namespace selvar {

namespace {

// Alternates between a text menu on the console and one picture on the graphics screen until e is
// chosen. program() sets the defaults once, shows the banner and then loops: main_menu() leaves
// its answer in State::menu_choice, and the switch runs the matching picture before the console
// comes back. The State lives for the whole run, so the escape radius, the time bound and the
// parameter c carry over from one choice to the next. The help functions just print; main_menu()
// does the waiting for a key after them.
void banner() {
    plat::console_write_lines({"",
                               kit::kBannerCredit,
                               " Program version selvar",
                               " producing fractals appearing chapter 3 of the book",
                               kit::kBannerMakers,
                               "",
                               " press any key"});
    plat::read_key();
}

// The title names a choice when its picture starts, after its help page; the
// Mandelbrot picture names itself.
constexpr kit::MenuEntry kMainMenu[] = {
    {'b', " Bounds for the Mandelbrot set ..... b", "bounds for the Mandelbrot set"},
    {'m', " Mandelbrot set .................... m", ""},
    {'o', " Orbit of the origin ............... o", "orbit of the origin"},
    {'j', " Julia set ......................... j", "choice of c for a Julia set"},
    {'g', " Galery of Julia sets .............. g", "gallery of Julia sets"},
    {'r', " Recall a stored screen ............ r", "stored screens"},
    {'e', " End of program .................... e", "end"},
};
// Checked by the compiler, so a table that breaks the rules of menu_well_formed stops the build
// instead of failing at the menu.
static_assert(kit::menu_well_formed(kMainMenu));

// The options are written from kMainMenu, the table main_menu() also reads the key against, so the
// page and the accepted letters stay in step. In the formula the escape \xFD ends at the minus
// sign; a hex digit straight after it, such as the c, would be taken into the escape.
void menu_page() {
    plat::console_write_lines({"",
                               " The program allows to display the Mandelbrot set and Julia sets for the",
                               " mappings f(z) = z\xFD-c corresponding to chosen complex constants c",
                               "",
                               " Options:"});
    kit::write_menu(kMainMenu);
    plat::console_writeln("");
}

// Writes straight into State, field by field, so after Esc in the second field r may already be
// changed; main_menu() keeps the old pair for that case.
void edit_escape_values(State& s) {
    plat::console_write(" escape radius: r = ");
    // The field opens at the cursor, where the prompt has just ended, so the prompt can change its
    // length without a column to adjust.
    kit::edit_real_field(s.d.kit, plat::console_col(), plat::console_row(), 3, 1, s.escape_radius);
    plat::console_newline();
    plat::console_write(" escape time bound: numits = ");
    kit::edit_int_field(s.d.kit, plat::console_col(), plat::console_row(), 2, s.numits, 0, kNumitsMax);
    plat::console_newline();
}

// Relies on main_menu() having cleared the console, as help_julia() does; the other three help
// pages clear it themselves. The letters are fixed text and have to follow the switch in
// mandelbrot_display() by hand.
void help_mandelbrot() {
    plat::console_write_lines({" In the last line of the grafic screen the following information",
                               " will first be displayed:",
                               " horizontal extension of the screen, e.g. 'x:[-1.3,2.7]'",
                               " vertical extension of the screen, e.g. 'y:[-1.5,1.5]'",
                               " escape radius (r)",
                               " escape time bound (numits)",
                               "",
                               " Pressing a key will produce the display of the following options:",
                               "",
                               " Enhance the details of a screen window",
                               "   by enlarging the escape time for this window ................... d",
                               " Enhance the display of a screen window",
                               "   by enlarging it to the full screen ............................. w",
                               " Toggle between display in blue and in escape time colour chart ... t",
                               " Display the Feigenbaum diagram (alternatively) ................... f",
                               " Back to the Mandelbrot set (alternatively) ....................... m",
                               " Choose the complex parameter c determining the Julia set ......... c",
                               // e goes back to the main menu (the option line's "menu e");
                               // m above starts the Mandelbrot picture anew.
                               " Back to the main menu ............................................ e"});
}

void help_julia() {
    plat::console_write_lines({" The following options may first be chosen:",
                               " Choose c on the zycloid ........................... 'z'",
                               " Continue .......................................... 'c'",
                               "",
                               " In case 'z' the choice of the irreducible fraction l/k produces",
                               " a parameter c where a bud corresponding to period k touches the zycloid.",
                               " As a consequence a fixed point should be neutral, but this may be not",
                               " the case in the displayed Julia set due to small numerical errors.",
                               "",
                               " In case 'c' you are invited to choose, with the help of a grid,",
                               " the complex parameter c determining the Julia set."});
}

void help_gallery() {
    plat::console_clear();
    // The citation of the collection the 16 parameters come from is our own
    // notes; it names no outside publication. The notes are not shipped, so the
    // text must not send the user looking for them beside the programs.
    plat::console_write_lines({"",
                               " The screen with the Mandelbrot set displays the parameter values c, which",
                               " are taken from the collection of remarkable Julia sets on page 1 of",
                               " 'Notes on quadratic Julia sets', by the developers of this suite,",
                               " issued by them for their own use.",
                               "",
                               " Entering a number between 1 and 16 will cause the display of the",
                               " Julia set."});
}

// The counts 1000 and 12000 are plain text, not taken from the code that runs the orbit, so a
// change there has to be repeated here.
void help_orbit() {
    plat::console_clear();
    plat::console_write_lines({" After choice of the parameter c the last 1000 points of in total 12000",
                               " points of the orbit of the origin will be displayed, together",
                               " with an initial number of n points, where n may be chosen.",
                               "",
                               " Optionally the zero-orbit may be displayed step by step or as a whole.",
                               "",
                               " In case of an attractive periodic orbit the last displayed",
                               " points of the zero-orbit might be sufficiently close to the",
                               " periodic points to identify these."});
}

void help_recall() {
    plat::console_clear();
    plat::console_write_lines({"",
                               " Several screens displaying details of the Mandelbrot set are stored",
                               " together with information on the corresponding parameters. The set of",
                               " screen pictures is supplemented by the screens stored by the user of",
                               " this program.",
                               "",
                               " The indicated screen measurements refer to the screen boundary, while",
                               " the displayed picture is somewhat smaller due to a white margin."});
}

}  // namespace

// Returns once a choice stands and its help page has been acknowledged with a key. It works on the
// console throughout; program() switches to graphics afterwards.
void main_menu(State& s) {
    char c;
    for (;;) {
        plat::title_activity("main menu");
        plat::console_clear();
        menu_page();
        s.menu_choice = kit::read_menu_choice(kMainMenu);
        // The pictures start with the colour chart off. The t key inside a display flips that
        // display's own copy, since the flag is passed by value.
        s.escape_colours = false;
        c = s.menu_choice;
        // The other choices skip the two fields. The gallery still draws with r and numits, and
        // takes whatever State holds at that moment.
        if (c != 'm' && c != 'j') break;
        // Esc on an empty field goes back to the menu, r and numits as they were.
        const double r = s.escape_radius;
        const int32_t numits = s.numits;
        if (!kit::backed_out(s.d.kit, [&] { edit_escape_values(s); })) break;
        // Both are put back because r is edited first: with r changed from 2 to 3 and Esc pressed
        // at numits, the next visit must offer 2 again.
        s.escape_radius = r;
        s.numits = numits;
    }
    if (c == 'm' || c == 'j') {
        s.escape_colours = false;
        plat::console_clear();
        plat::console_writeln("");
        if (c == 'm')
            help_mandelbrot();
        else
            help_julia();
    }
    if (c == 'g') help_gallery();
    if (c == 'o') help_orbit();
    if (c == 'r') help_recall();
    // strchr would also match a zero byte, at the end of the list, so this test relies on c being
    // one of the menu's letters.
    if (std::strchr("gjmo", c)) {
        plat::console_writeln("");
        plat::console_writeln(" Numerical input will first appear at the upper left corner of the screen.");
    }
    plat::console_writeln("");
    plat::console_writeln(" Press any key");
    plat::read_key();
}

void program() {
    State s;
    kit::open_graphics(s.d.kit);  // metrics filled, back on the console
    dyn::window_preset(s.d, dyn::Preset::bounds);
    s.escape_radius = 2;
    s.numits = 100;
    s.zero_point = {0, 0};
    // Done once before the loop, because gallery_choice() reads gallery_parameters by number
    // without filling it.
    dyn::fill_gallery(s.d);
    banner();

    do {
        main_menu(s);
        char c = s.menu_choice;
        // The end needs no picture, and r enters screen_catalogue() still on the console.
        // leave_graphics() below runs for these two as well, so it is also reached without the
        // switch made here.
        if (c != 'e' && c != 'r') kit::enter_graphics(s.d.kit, 1);
        kit::title_menu_activity(kMainMenu, c);
        switch (c) {
        case 'j':
            s.escape_colours = false;
            {
                // Left by Esc on an empty reply: back to the main menu, c as it was.
                WorldPoint chosen = s.parameter_c;
                // This break leaves the switch, not the loop: the Julia display is skipped, the
                // console comes back and the menu is shown again. zycloid_choice() works on the
                // copy, so an abandoned choice never reaches State.
                if (kit::backed_out(s.d.kit, [&] { zycloid_choice(s.d, chosen); })) break;
                s.parameter_c = chosen;
            }
            julia_display(s.d, s.escape_radius, s.numits, s.parameter_c, s.escape_colours);
            break;
        case 'm':
            dyn::window_preset(s.d, dyn::Preset::mandelbrot);
            mandelbrot_display(s, s.escape_radius, s.numits, s.escape_colours);
            break;
        case 'g':
            gallery_choice(s);
            break;
        case 'r':
            screen_catalogue(s);
            break;
        case 'o':
            orbit_of_origin(s.d);
            break;
        case 'b':
            bounds_picture(s);
            // bounds_picture() returns as soon as it has drawn, so the wait is here; without it
            // the console would replace the picture at once.
            s.last_key = static_cast<char>(plat::read_key());
            break;
        default:
            break;
        }
        // main_menu() writes to the console, so the switch back has to come before the next pass.
        kit::leave_graphics(s.d.kit);
    } while (s.menu_choice != 'e');

    plat::read_key();  // one more key, with no prompt
}

// The result of run_program() becomes the exit code of the process, as main() returns it
// unchanged.
int run() { return plat::run_program("selvar", program); }

}  // namespace selvar
