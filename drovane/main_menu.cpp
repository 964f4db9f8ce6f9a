// The workshop's frame: start-up, banner, the main menu with its help text and
// sub-menus, the collage menu, and the dispatch to the stores, the definitions
// and the pictures.
#include <initializer_list>

#include "drovane/drovane.h"
#include "kit/axes_dimension.h"
#include "kit/numbers.h"
#include "platform/program.h"
#include "platform/screen.h"
#include "platform/title.h"

namespace drovane {

namespace {

// The random initiator lights one pixel of the unit square in this many: dense
// enough to show the square's shape, sparse enough to look scattered. The
// workshop asks for no density.
constexpr int kRandomSetDensity = 5;

void banner() {
    plat::console_write_lines({"",
                               kit::kBannerCredit,
                               " Program version drovane",
                               " producing fractals appearing in chapter 2 of the book",
                               kit::kBannerMakers,
                               " press any key"});
    plat::read_key();
}

// The title names a choice of the main menu where its dialogue starts; the
// others go on to the collage menu, or end.
constexpr kit::MenuEntry kMainMenu[] = {
    {'n', "    define an new IFS ....................................... n", "definition of a collage"},
    {'s', "    enter a saved IFS ....................................... s", ""},
    {'d', "    delete a saved IFS ...................................... d", ""},
    {'f', "    enter the IFS producing the Barnsley fern ............... f", ""},
    {'p', "    construct, store, read or delete a polygon .............. p", "polygons"},
    {'e', "    end the program ......................................... e", ""},
};
static_assert(kit::menu_well_formed(kMainMenu));

constexpr kit::MenuEntry kInputMethods[] = {
    {'c', "    cartesian coordinates ............ c", ""},
    {'p', "    polar coordinates ................ p", ""},
    {'z', "    complex coordinates .............. z", ""},
    {'g', "    graphical input .................. g", ""},
    {'i', "    images of a polygon .............. i", ""},
};
static_assert(kit::menu_well_formed(kInputMethods));

constexpr kit::MenuEntry kPolygonMenu[] = {
    {'c', " construct and store a polygon ....... c", ""},
    {'s', " save a polygon ...................... s", ""},
    {'r', " read a stored polygon ............... r", ""},
    {'l', " delete a stored polygon ............. l", ""},
};
static_assert(kit::menu_well_formed(kPolygonMenu));

constexpr kit::MenuEntry kCollageMenu[] = {
    {'d', "    display the data of the mappings ........ d", "data of the mappings"},
    {'i', "    display images of points  ............... i", "images of points"},
    {'p', "    display preimages of points   ........... p", "preimages of points"},
    {'a', "    apply the IFS to the initiator  ........  a", "levels of the collage"},
    {'m', "    back to main menu ......................  m", ""},
};
static_assert(kit::menu_well_formed(kCollageMenu));

void main_page() {
    plat::console_clear();
    plat::console_write_lines({"",
                               " This program serves to define, display, and analyse iterative function",
                               " systems, in particular with the help of initial sets which are polygons",
                               " adapted to the desired attractor.",
                               "",
                               " The initial options include:",
                               " 'n': define a new IFS either numerically or graphically and store it,",
                               "        if desired, together with a polygon used as an initial set",
                               " 's': enter an already stored IFS; already stored from the beginning",
                               "        is an IFS producing a blossom",
                               " 'd': delete an already stored IFS",
                               " 'f': enter the IFS producing the Barnsley fern",
                               " 'p': construct and store a polygon to be used as an initial set;",
                               "        the stored polygons may be read or deleted",
                               "",
                               " Choose an option:"});
    kit::write_menu(kMainMenu);
}

void input_method_page(State& s) {
    plat::console_clear();
    plat::console_write_lines({"",
                               " Choose an input method for the affine mappings of the IFS:"});
    kit::write_menu(kInputMethods);
    s.input_method = kit::read_menu_choice(kInputMethods);
    if (s.input_method == 'i') return;
    plat::console_writeln("");
    plat::console_write(" Enter the number n of collage mappings f to be defined: n = ");
    const int col = plat::console_col(), row = plat::console_row();
    do kit::edit_int_field(s.kit, col, row, 1, s.n);
    while (s.n < 2 || s.n > 5);
    // The first reply typed on a picture echoes in the cursor's column of the
    // top row: from column 1 it lies in the corner the entry clears.
    plat::console_newline();
}

void polygon_page(State& s) {
    plat::console_clear();
    plat::console_writeln("");
    kit::write_menu(kPolygonMenu);
    s.polygon_key = kit::read_menu_choice(kPolygonMenu);
}

void show_polygon(State& s) {
    kit::Kit& k = s.kit;
    kit::enter_graphics(k, -1);
    ifs::draw_polygon(s.ifs, s.polygon, 4, plat::LineStyle::solid, 1);
    kit::text_at_cell(k, "press any key", 1, kit::line3_y(k), 7);
    plat::read_key();
    kit::leave_graphics(k);
}

// The polygon choices; a constructed or read polygon is shown.
void polygon_choice(State& s) {
    switch (s.polygon_key) {
    case 'c':
        if (construct_polygon(s)) show_polygon(s);
        break;
    case 'r':
        if (read_polygon(s)) show_polygon(s);
        break;
    case 's':
        register_polygon_name(s);
        break;
    case 'l':
        delete_polygon(s);
        break;
    }
}

// What a new definition changes, from the count in the main menu to its last
// reply: put back when the user leaves it by Esc on an empty reply.
struct Definition {
    Collage user;
    int16_t n, factor_count;
    double factors[6];
    bool fern_in_use, user_complex;
    char input_method;
    Polygon polygon;
};

Definition definition_of(const State& s) {
    Definition d{s.user, s.n, s.factor_count, {}, s.fern_in_use, s.user_complex, s.input_method, s.polygon};
    std::copy(std::begin(s.factors), std::end(s.factors), std::begin(d.factors));
    return d;
}

void put_back(State& s, const Definition& d) {
    s.user = d.user;
    s.n = d.n;
    s.factor_count = d.factor_count;
    std::copy(std::begin(d.factors), std::end(d.factors), std::begin(s.factors));
    s.fern_in_use = d.fern_in_use;
    s.user_complex = d.user_complex;
    s.input_method = d.input_method;
    s.polygon = d.polygon;
}

void define_mappings(State& s) {
    s.fern_in_use = false;
    s.user_complex = s.input_method == 'z';
    if (s.user_complex) s.factor_count = s.n;
    switch (s.input_method) {
    case 'c':
    case 'p':
    case 'z':
        define_numerically(s, s.input_method);
        break;
    case 'g':
        for (int h = 1; h <= s.n; ++h) {
            kit::enter_graphics(s.kit, -1);
            ifs::draw_grid(s.ifs, 7);
            define_graphically(s, h);
            ifs::show_mapping_data(s.ifs, s.user.maps[h], h, nullptr);
        }
        break;
    case 'i':
        define_by_polygon_images(s);
        s.user.n = s.n;
        for (int h = 1; h <= s.n; ++h) ifs::show_mapping_data(s.ifs, s.user.maps[h], h, nullptr);
        plat::console_clear();
        plat::console_writeln("");
        break;
    }
}

// False when the user left the definition by Esc: nothing changed since before.
bool define_new_collage(State& s, const Definition& before) {
    if (kit::backed_out(s.kit, [&] { define_mappings(s); })) {
        put_back(s, before);
        return false;
    }
    plat::console_writeln(" Should the new collage be saved (y/n)?");
    if (kit::read_y_or_n()) save_collage(s);
    return true;
}

void initiator_page(State& s) {
    plat::console_write_lines({"",
                               " Choose the initator:",
                               "    boundary of the unit square ... 1",
                               "    complete unit square .......... 2",
                               "    quarter disk .................. 3",
                               "    complete disk ................. 4",
                               "    triangle ... .................. 5",
                               "    random set .................... 6",
                               "    boundary of middle square ..... 7",
                               "    complete middle square ........ 8",
                               "    unit interval ................. 9",
                               "    polygon      ................. 10",
                               ""});
    plat::console_write(" chosen is initiator number: ");
    const int col = plat::console_col(), row = plat::console_row();
    do kit::edit_int_field(s.kit, col, row, 1, s.initiator);
    while (s.initiator < 1 || s.initiator > 10);
}

void apply_to_initiator(State& s) {
    const ifs::MappingSource src = collage_in_use(s);
    for (int h = 1; h <= src.count; ++h) s.fixed[h] = ifs::fixed_point(ifs::get_mapping(src, h));
    if (s.initiator == 10 && !read_polygon(s)) return;
    ifs::run_levels(s.ifs, kStyle.level, src, s.initiator, kRandomSetDensity, s.polygon, s.fixed, s.level);
}

void dimension_page(State& s) {
    const std::optional<double> d = kit::similarity_dimension(0.001, &s.factors[1], s.factor_count);
    plat::console_writeln("");
    plat::console_writeln(" if the open set condition is satisfied, then");
    if (d) {
        s.dimension = *d;
        plat::console_write(" the dimension of the fractal A is dim(A) = " + kit::format_real(*d, 4, 2));
    } else {
        // A factor of 0 or of 1 and more has no dimension to solve for.
        plat::console_write(" the dimension cannot be computed: a factor is not between 0 and 1");
    }
    plat::read_key();
}

void mapping_data(State& s) {
    const ifs::MappingSource src = collage_in_use(s);
    s.collage_factor = ifs::collage_contraction_factor(src);
    do {
        CollageMapping f;
        s.h = static_cast<int16_t>(ifs::choose_mapping(s.ifs, kStyle.choose_data_mapping, src, s.collage_factor, s.h, f));
        ifs::show_mapping_data(s.ifs, f, s.h, records_factors(s) ? &s.factors[s.h] : nullptr);
        plat::console_writeln("");
        plat::console_writeln(" data of another collage mapping (y/n) ?");
    } while (kit::read_y_or_n());
    // Only the collage defined in complex form has its factors recorded: the
    // dimension of any other collage in use (the fern, one read since) would
    // be that collage's, not its own.
    if (records_factors(s)) dimension_page(s);
}

}  // namespace

ifs::MappingSource collage_in_use(const State& s) {
    return ifs::collage_source(s.fern_in_use ? ifs::fern_collage() : s.user);
}

// Factors belong to the last collage defined with complex coordinates: the
// pages of another collage in use, the fern's or one read since, leave them
// alone.
bool records_factors(const State& s) {
    return s.user_complex && !s.fern_in_use;
}

void main_menu(State& s) {
    for (;;) {
        plat::title_activity("main menu");
        main_page();
        s.main_key = kit::read_menu_choice(kMainMenu);
        if (s.main_key == 'p') polygon_page(s);
        if (s.main_key != 'n') return;
        // Esc on the empty count goes back to this menu, method and count as they were.
        const Definition before = definition_of(s);
        if (!kit::backed_out(s.kit, [&] { input_method_page(s); })) return;
        put_back(s, before);
    }
}

void collage_menu(State& s) {
    for (;;) {
        plat::title_activity("collage menu");
        plat::console_clear();
        plat::console_write_lines({"", " What should be done with the collage ?"});
        kit::write_menu(kCollageMenu);
        s.collage_key = kit::read_menu_choice(kCollageMenu);
        plat::title_activity(kit::menu_entry(kCollageMenu, s.collage_key)->activity);
        if (s.collage_key == 'm') return;
        // Esc on an empty reply of the initiator number, a mapping number or
        // a point goes back to this menu with the choices as they were; the
        // pages and tables shown on the way change nothing.
        const int16_t initiator = s.initiator, h = s.h;
        const Polygon polygon = s.polygon;
        const bool singular = s.singular;
        const bool left = kit::backed_out(s.kit, [&] {
            switch (s.collage_key) {
            case 'a':
                initiator_page(s);
                break;
            case 'i':
            case 'p':
                points_dialogue(s, s.collage_key);
                break;
            case 'd':
                mapping_data(s);
                break;
            }
        });
        if (left) {
            s.initiator = initiator;
            s.h = h;
            s.polygon = polygon;
            s.singular = singular;
            continue;
        }
        if (s.collage_key == 'a') apply_to_initiator(s);
    }
}

void program() {
    State s;
    kit::open_graphics(s.kit);  // metrics filled, back on the console
    // The user collage, the polygon, the current mapping and the factors start
    // at zero in their records; the rest of the start values:
    s.n = 5;
    s.fern_in_use = true;
    s.initiator = 1;
    s.h = 1;
    ifs::workshop_window(s.ifs);
    s.ifs.colours = ifs::identity_colour_table();
    banner();

    for (;;) {
        s.polygon.m = 0;
        const Definition before = definition_of(s);
        main_menu(s);
        s.user.n = s.n;
        s.h = 1;
        ifs::workshop_window(s.ifs);
        bool collage_page = true;
        kit::title_menu_activity(kMainMenu, s.main_key);
        switch (s.main_key) {
        case 'e':
            plat::end_program(0);
        case 'f':
            s.fern_in_use = true;
            break;
        case 'd':
            // An empty inventory: back to the main menu, as after reading.
            collage_page = delete_collage(s);
            break;
        case 'n':
            // Left by Esc: back to the main menu, the collage in use as it was.
            collage_page = define_new_collage(s, before);
            break;
        case 's':
            // Nothing to read (an empty inventory): back to the main menu with
            // the collage in use as it was.
            collage_page = read_collage(s);
            if (collage_page) s.fern_in_use = s.user_complex = false;
            s.user.n = s.n;
            break;
        case 'p':
            polygon_choice(s);
            collage_page = false;
            break;
        }
        // Also after d: the collage in use stays, but at the start of the run
        // its factor has not been computed yet.
        if (collage_page) s.collage_factor = ifs::collage_contraction_factor(collage_in_use(s));
        if (collage_page) collage_menu(s);
    }
}

int run() { return plat::run_program("drovane", program); }

}  // namespace drovane
