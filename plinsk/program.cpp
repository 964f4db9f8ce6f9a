// plinsk's frame: start-up, banner, the main menu and its loop, the screen
// formats with their dialog, and the similarity-dimension dialog.
#include <algorithm>
#include <iterator>
#include <optional>
#include <string>

#include "kit/axes_dimension.h"
#include "kit/numbers.h"
#include "platform/program.h"
#include "platform/screen.h"
#include "platform/title.h"
#include "plinsk/plinsk.h"

namespace plinsk {

namespace {

// The default window of each screen format 1..18: left, right, below, above.
const WorldWindow kScreenFormats[18] = {
    {-1.2, 1.2, -0.6, 1.2},  // 1 Koch curve
    {-1.2, 1.2, -0.6, 1.2},  // 2 square curve
    {-1.2, 1.2, -0.6, 1.2},  // 3 flat curve
    {-1.6, 1.6, -0.6, 1.8},  // 4 high curve
    {-1.2, 1.2, -0.9, 0.9},  // 5 square wave
    {-1.2, 1.2, -0.9, 0.9},  // 6 triangular wave
    {-1.2, 1.2, -0.9, 0.9},  // 7 stick
    {-1.2, 1.2, -0.6, 1.2},  // 8 wire
    {-1.2, 1.2, -0.6, 1.2},  // 9 flower
    {-2.4, 2.4, -0.6, 3},    // 10 diamond
    {-1.2, 1.2, -0.6, 1.2},  // 11 half square
    {-1.6, 1.6, -1.2, 1.2},  // 12 crab
    {-1.4, 1.8, -0.8, 1.6},  // 13 dragon
    {-1.6, 1.6, -1.2, 1.2},  // 14 Peano curve
    {-0.8, 1.6, -1.2, 0.6},  // 15 Koch island
    {-0.8, 1.6, -0.6, 1.2},  // 16 short fractal
    {-0.7, 1.7, -0.4, 1.4},  // 17 Cantor staircase
    {-0.7, 1.7, -0.9, 0.9},  // 18 constructed generator; start-up
};

constexpr kit::MenuEntry kMainMenu[] = {
    {'c', " Cantor set ............................. c", "Cantor set"},
    {'g', " Display a stored generator ............. g", "stored generator"},
    {'n', " Construct a new generator .............. n", "new generator"},
    {'s', " Display the Cantor Staircase ........... s", "Cantor staircase"},
    {'f', " Change the screen format ............... f", "screen format"},
    {'d', " Compute the self-similarity dimension .. d", "self-similarity dimension"},
    {'e', " Close the program ...................... e", ""},
};
static_assert(kit::menu_well_formed(kMainMenu));

void banner() {
    plat::console_write_lines({"", kit::kBannerCredit, " Program version plinsk",
                               " producing fractals appearing in chapter 1 of the book", kit::kBannerMakers,
                               " press any key"});
    plat::read_key();
}

// The screen-format dialog's edges: l, r, b, a and their prompts.
double& edge(WorldWindow& w, char key) {
    return key == 'l' ? w.x_min : key == 'r' ? w.x_max : key == 'b' ? w.y_min : w.y_max;
}

char other_edge(char key) { return key == 'l' ? 'r' : key == 'r' ? 'l' : key == 'b' ? 'a' : 'b'; }

// One edge: its prompt at the start of row, its field at column 10.
void enter_edge(State& s, char key, int row) {
    plat::console_goto(1, row);
    plat::console_write(key == 'l' ? " left = " : key == 'r' ? " right = " : key == 'b' ? " below = " : " above = ");
    kit::edit_real_field(s.kit, 10, row, 3, 1, edge(s.kit.view.w, key));
}

// Ends the line; true when the page scrolled up a row for it.
bool end_line() {
    const bool scrolls = plat::console_row() == plat::kConsoleRows;
    plat::console_newline();
    return scrolls;
}

void blank_row(int row) {
    plat::console_goto(1, row);
    plat::console_write(std::string(plat::kConsoleCols, ' '));
}

}  // namespace

void set_screen_format(State& s, int format) {
    // A window typed with 'f' is what the user wants to see next: it serves
    // the next picture in place of the table's window, and only that one, so
    // that later pictures get the window that fits their curve again.
    if (s.window_entered)
        s.window_entered = false;
    else
        s.kit.view.w = kScreenFormats[format - 1];
    kit::recompute_axis_pixels(s.kit);
}

void curve_main_menu(State& s) {
    plat::console_clear();
    plat::console_write_lines({"", " The program allows to display and construct various fractal curves", ""});
    kit::write_menu(kMainMenu);
    plat::console_writeln("");
    plat::title_activity("main menu");
    s.menu_choice = kit::read_menu_choice(kMainMenu);
    plat::title_activity(kit::menu_entry(kMainMenu, s.menu_choice)->activity);
    plat::console_clear();
    plat::console_writeln("");
    s.gen.corner_points[0] = {0, 0};
    s.gen.alternate_flip = false;
    s.gen.free_end = false;
}

void edit_screen_format(State& s) {
    WorldWindow& w = s.kit.view.w;
    plat::console_writeln("");
    plat::console_writeln(" left:      " + kit::format_real(w.x_min, 4, 1) + " ... l");
    plat::console_writeln(" right:     " + kit::format_real(w.x_max, 4, 1) + " ... r");
    plat::console_writeln(" below:     " + kit::format_real(w.y_min, 4, 1) + " ... b");
    plat::console_writeln(" above:     " + kit::format_real(w.y_max, 4, 1) + " ... a");
    plat::console_writeln("");
    for (;;) {
        plat::console_writeln(" What should be changed (l,r,b,a) or nothing (n)?");
        const char key = kit::read_choice("lrban");
        if (key == 'n') break;
        const char other = other_edge(key);
        double& first = edge(w, key);
        double& second = edge(w, other);
        const double kept_first = first, kept_second = second;
        int first_row = plat::console_row();
        enter_edge(s, key, first_row);
        // Every picture maps through this window, so an axis with no length,
        // or turned over, is never kept. An edge that turns it over may be the
        // first of two, though (a move from (-1.2, 1.2) to (2, 5)): the other
        // edge is asked for at once, and the axis is checked with both. When
        // it still fails, both edges go back to what they were and are asked
        // again in their rows.
        if (!(w.x_min < w.x_max && w.y_min < w.y_max)) {
            if (end_line()) --first_row;
            const int second_row = plat::console_row();
            for (;;) {
                enter_edge(s, other, second_row);
                if (w.x_min < w.x_max && w.y_min < w.y_max) break;
                first = kept_first;
                second = kept_second;
                blank_row(first_row);
                blank_row(second_row);
                enter_edge(s, key, first_row);
                if (w.x_min < w.x_max && w.y_min < w.y_max) break;
            }
        }
        end_line();
        // Only a window the user changed serves the next picture: Enter on a
        // shown value changes nothing.
        if (first != kept_first || second != kept_second) s.window_entered = true;
    }
    kit::recompute_axis_pixels(s.kit);
}

void dimension_dialog(State& s) {
    plat::console_write_lines({" The computation of dimension is mathematically justified only if",
                               " the fractal A is the union of finitely many copies of A under",
                               " similarity mappings with similarity constants s[i]<1, and if the",
                               " open-set condition is satisfied.", "", " Press any key"});
    plat::read_key();
    s.constant_count = 1;
    for (double& c : s.s) c = 1.0 / 3;
    do {
        plat::console_clear();
        plat::console_writeln("");
        plat::console_write(" Number of similarity mappings n = ");
        read_count(s, s.constant_count, 1, 8);
        plat::console_newline();
        plat::console_write_lines({"", "", " Input of similarity constants  s[i]:", ""});
        for (int i = 1; i <= s.constant_count; ++i) {
            plat::console_write(" s[" + std::to_string(i) + "] = ");
            const int col = plat::console_col(), row = plat::console_row();
            // The solver needs 0 < s < 1 (a logarithm of 0 or a step of 0
            // would never converge): other constants are asked for again.
            double& c = s.s[i - 1];
            do {
                kit::edit_real_field(s.kit, col, row, 4, 2, c);
            } while (!(c > 0 && c < 1));
            plat::console_newline();
        }
        plat::console_write_lines({"", " ok (y/n) ?)", ""});
    } while (!kit::read_y_or_n());
    // Constants in (0, 1) can still defeat the solver: with a tiny one its
    // first step overshoots until the powers overflow. No number is shown then.
    const std::optional<double> d = kit::similarity_dimension(s.tolerance, s.s, s.constant_count);
    plat::console_writeln("");
    plat::console_writeln(d ? " Dimension of the corresponding fractal: dim = " + kit::format_real(*d, 4, 2)
                            : std::string(" The dimension cannot be computed for these constants."));
    plat::console_write_lines({"", ""});
    plat::read_key();
}

// Runs a dialogue chosen on the main menu, which the user may leave by Esc on
// an empty reply: then what it had changed on the way (the generator, the
// colours, the marked point, the window, the constants) is put back, and the
// main menu comes again as it was.
template <typename Dialogue>
bool left_menu_dialogue(State& s, Dialogue&& dialogue) {
    const CurveGenerator gen = s.gen;
    const int16_t nc = s.nc, constant_count = s.constant_count;
    const double x = s.x;
    decltype(State::s) constants;
    std::copy(std::begin(s.s), std::end(s.s), constants);
    const WorldWindow w = s.kit.view.w;
    const bool window_entered = s.window_entered;
    if (!kit::backed_out(s.kit, dialogue)) return false;
    s.gen = gen;
    s.nc = nc;
    s.constant_count = constant_count;
    s.x = x;
    std::copy(std::begin(constants), std::end(constants), s.s);
    s.kit.view.w = w;
    s.window_entered = window_entered;
    return true;
}

void program() {
    State s;
    kit::open_graphics(s.kit);
    load_stored_generator(s.gen, 1);
    s.nc = 2;
    s.x = 0;
    set_screen_format(s, kConstructedGenerator);
    banner();
    do {
        curve_main_menu(s);
        switch (s.menu_choice) {
        case 'g':
        case 'n':
            if (left_menu_dialogue(s, [&] {
                    if (s.menu_choice == 'g')
                        choose_stored_generator(s);
                    else
                        construct_generator(s);
                    choose_colours(s);
                    ask_special_point(s);
                }))
                break;
            construct_curve(s);
            kit::leave_graphics(s.kit);
            break;
        case 'c':
            if (left_menu_dialogue(s, [&] { enter_cantor_segments(s); })) break;
            cantor_set(s);
            kit::leave_graphics(s.kit);
            break;
        case 's': {
            const StaircaseMode mode = choose_staircase_mode();
            cantor_staircase(s, mode);
            kit::leave_graphics(s.kit);
            break;
        }
        case 'f':
            left_menu_dialogue(s, [&] { edit_screen_format(s); });
            break;
        case 'd':
            left_menu_dialogue(s, [&] { dimension_dialog(s); });
            break;
        default:
            break;
        }
    } while (s.menu_choice != 'e');
}

int run() { return plat::run_program("plinsk", program); }

}  // namespace plinsk
