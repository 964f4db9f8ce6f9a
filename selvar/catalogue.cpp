// The stored-screen catalogue's dialogue: the console pages, the pictures
// shown with the red rectangle of the next entry, storing and deleting. The
// files and their changes are selvar/catalogue_store.*.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "dynamics/deep_zoom.h"
#include "dynamics/dynamics.h"
#include "dynamics/exact_window.h"
#include "kit/numbers.h"
#include "kit/store_lock.h"
#include "platform/file_names.h"
#include "platform/picture_info.h"
#include "platform/program.h"
#include "platform/screen.h"
#include "selvar/catalogue_store.h"
#include "selvar/selvar.h"

namespace selvar {

namespace {

using Entry = CatalogueEntry;

// An entry's window and bound with every digit: its sidecar's, or else its
// record's own values.
ExactView exact_view_of(const Entry& e) {
    ExactView v;
    if (read_sidecar(e, v)) return v;
    return {dyn::exact_window_of(e.w.x_min, e.w.x_max, e.w.y_min, e.w.y_max), e.numits};
}

void writeln(const std::string& s) { plat::console_writeln(s); }

// The prompts on a shown screen stand on white (monochrome) or black (colour
// chart): brown reads on both, where the drawing colour blue vanishes on black.
constexpr int kPromptColour = 6;

void prompt(kit::Kit& k, const std::string& s, int n, int y) {
    kit::draw_text_label(k, s, kit::cell_x(k, n), y, kPromptColour);
}

void clear_prompt_lines(const kit::Kit& k) { kit::clear_box(k, 0, kit::line2_y(k), k.m.max_x, k.m.max_y); }

// What the catalogue is called when another program has it: the file on the
// console pages, the catalogue on a picture.
const plat::StoreSubject kConsoleSubject{"The file 'apar'"};
const plat::StoreSubject kPictureSubject{"the catalogue"};

void console_busy() {
    plat::console_clear();
    writeln("");
    kit::say_busy_on_console(kConsoleSubject);
}

void console_page(const Entry& e, int16_t number) {
    writeln(" Screen nr. " + std::to_string(number) + ":");
    writeln("");
    writeln(" file " + plat::printable_name(e.screen_name) + "dat");
    writeln(e.colour_type == 'e' ? " colour type = monochrome" : " colour type = escape colour chart");
    writeln(" left  = " + kit::format_real(e.w.x_min, 10, 7));
    writeln(" right = " + kit::format_real(e.w.x_max, 10, 7));
    writeln(" below = " + kit::format_real(e.w.y_min, 10, 7));
    writeln(" above = " + kit::format_real(e.w.y_max, 10, 7));
    writeln(" escape radius = " + kit::format_real(e.r, 4, 2));
    writeln(" escape time bound = " + std::to_string(e.numits));
    writeln("");
    writeln(" options:");
    writeln(" following screen .......... f");
    writeln(" previous screen ........... p");
    writeln(" screen number n ........... n");
    writeln(" show screen ............... s");
    writeln(" delete screen ............. d");
    writeln(" end ....................... e");
}

// f, p or n on a shown picture: moves to the chosen entry and marks its window
// as a red rectangle, on this picture when it lies inside, else on the overview.
// False when the user left the typed number by Esc: nothing changed.
bool choose_next(State& s, const std::vector<Entry>& entries, char key, int16_t& entry) {
    kit::Kit& k = s.d.kit;
    const int y2 = kit::line2_y(k);
    const int count = static_cast<int>(entries.size());
    auto no_such = [&](int number) {
        clear_prompt_lines(k);
        prompt(k, " there is no screen with number " + std::to_string(number) + "; press any key", 20, y2);
        plat::read_key();
    };
    if (key == 'f') {
        if (entry + 1 < count)
            ++entry;
        else
            no_such(entry + 1);
    } else if (key == 'p') {
        if (entry > 0)
            --entry;
        else
            no_such(-1);
    } else {
        int16_t n = 0;
        if (kit::backed_out(k, [&] {
                clear_prompt_lines(k);
                prompt(k, "screen number n = ", 3, y2);
                kit::read_int_at_top(k, n, 0, count - 1);
            }))
            return false;
        kit::draw_number_label(k, n, 2, 0, kit::cell_x(k, 20), y2, kPromptColour);
        prompt(k, "press any key", 65, y2);
        plat::read_key();
        entry = n;
    }

    // Where either picture is deep the windows are compared and marked with
    // every digit: a deep entry lies inside the picture it was zoomed from,
    // however close its edges are. Two pictures drawn from their doubles are
    // compared in those, as ever: digits below the doubles' reach would mark
    // a rectangle that cannot be told from the picture's edges.
    const Entry& chosen = entries[static_cast<std::size_t>(entry)];
    const WorldWindow next = chosen.w;
    const dyn::ExactWindow exact_next = exact_view_of(chosen).w;
    const dyn::ExactWindow exact_now = exact_window(s);
    const bool in_doubles = dyn::doubles_map_pixels(exact_next, k.m.max_x, k.m.max_y) &&
                            dyn::doubles_map_pixels(exact_now, k.m.max_x, k.m.max_y);
    const dyn::ExactWindow a =
        in_doubles ? dyn::exact_window_of(next.x_min, next.x_max, next.y_min, next.y_max) : exact_next;
    const WorldWindow& v = k.view.w;
    const dyn::ExactWindow b = in_doubles ? dyn::exact_window_of(v.x_min, v.x_max, v.y_min, v.y_max) : exact_now;
    const bool inside = !dyn::exact_less(a.x_min, b.x_min) && !dyn::exact_less(b.x_max, a.x_max) &&
                        !dyn::exact_less(a.y_min, b.y_min) && !dyn::exact_less(b.y_max, a.y_max);
    const bool equal = dyn::exact_equal(a.x_min, b.x_min) && dyn::exact_equal(a.x_max, b.x_max) &&
                       dyn::exact_equal(a.y_min, b.y_min) && dyn::exact_equal(a.y_max, b.y_max);
    if (!inside) {
        plat::set_background(15);
        dyn::load_stored_screen(s.d, "apfel");
    }
    if (equal) return true;
    plat::set_colour(4);
    plat::rectangle(column_on_screen(s, next.x_min, exact_next.x_min), row_on_screen(s, next.y_max, exact_next.y_max),
                    column_on_screen(s, next.x_max, exact_next.x_max), row_on_screen(s, next.y_min, exact_next.y_min));
    clear_prompt_lines(k);
    kit::text_at_cell(k, "red rectangle indicates screen nr. " + std::to_string(entry), 1, y2);
    plat::set_colour(1);
    plat::read_key();
    return true;
}

// The record of a stored screen's picture, for the chunks of its PNGs: what
// its entry says.
void say_stored_picture(const Entry& e, const ExactView& exact) {
    plat::picture_begin("Mandelbrot set, stored screen");
    plat::picture_set_exact_window(exact.w.x_min, exact.w.x_max, exact.w.y_min, exact.w.y_max);
    plat::picture_set_r(e.r);
    plat::picture_set_numits(static_cast<long>(exact.numits));
    plat::picture_set_colour_mode(e.colour_type == 'f');
}

// Shows the current entry's picture and acts on the keys typed on it, until
// the user goes back (m) or answers a deletion question (y or n, n counting
// as m). Returns the last key.
char show_entries(State& s, const std::vector<Entry>& entries, char console_key, int16_t& entry) {
    dyn::Dyn& d = s.d;
    kit::Kit& k = d.kit;
    char key = 'm';
    bool backed_out = false;  // a dialogue left by Esc goes straight back to the option line
    for (;;) {
        if (!backed_out) {
            const Entry& e = entries[static_cast<std::size_t>(entry)];
            s.escape_colours = e.colour_type == 'f';
            plat::set_background(s.escape_colours ? 0 : 15);
            plat::set_colour(1);
            plat::require_file_name(e.screen_name, 3);
            dyn::restore_pixel_rectangle(k.m.max_x, k.m.max_y, e.screen_name + "dat");
            // A deep entry's window and bound come whole from its sidecar;
            // the view's doubles stay the record's, as for every entry.
            const ExactView exact = exact_view_of(e);
            say_stored_picture(e, exact);
            set_window(s, e.w, exact.w);
            s.escape_radius = e.r;
            s.numits = static_cast<int32_t>(exact.numits);
            plat::read_key();
        }
        backed_out = false;

        kit::clear_bottom_strip(k);
        prompt(k, "screen number " + std::to_string(entry), 1, kit::line1_y(k));
        if (console_key == 'd') {
            prompt(k, "delete (y/n) ?", 60, kit::line2_y(k));
            key = kit::read_y_or_n() ? 'y' : 'm';
        } else {
            prompt(k, "following:f, previous:p, new screen:n, detail:d, Julia set:j, menu:m", 4, kit::line2_y(k));
            key = kit::read_choice("dfjmnp");
        }

        switch (key) {
        case 'f':
        case 'p':
        case 'n':
            backed_out = !choose_next(s, entries, key, entry);
            break;
        case 'd':
            // Left by Esc, the zoom and the choice of c change nothing.
            backed_out = kit::backed_out(k, [&] {
                dyn::window_grid(d, exact_window(s));
                zoom_dialogue(s, ZoomMode::detail, s.detail_corners, s.escape_radius, s.numits);
            });
            if (backed_out) break;
            escape_time_picture(s, k.view.w, s.escape_radius, s.numits, s.detail_corners, false, s.escape_colours,
                                true);
            break;
        case 'j':
            backed_out = kit::backed_out(k, [&] {
                dyn::window_grid(d, exact_window(s));
                choose_c_on_grid(d, s.parameter_c);
            });
            if (backed_out) break;
            julia_display(d, s.escape_radius, s.numits, s.parameter_c, s.escape_colours);
            break;
        default:
            break;
        }
        if (key == 'm' || key == 'y') return key;
    }
}

}  // namespace

bool store_screen(State& s, WorldWindow w, double r, int32_t numits, bool colour_mode) {
    kit::Kit& k = s.d.kit;
    // What is stored is the picture the user chose to store, not the prompts
    // and the echo of a typed entry number drawn over it since.
    const PictureCopy picture = copy_picture();
    const int y2 = kit::line2_y(k);
    kit::clear_bottom_strip(k);
    const CatalogueLock lock = lock_catalogue();
    if (lock.busy()) {
        kit::say_busy(k, kPictureSubject);
        return false;
    }
    // A catalogue that does not exist yet starts empty with this store.
    std::vector<Entry> entries;
    if (catalogue_exists()) entries = repair_catalogue();
    const int count = static_cast<int>(entries.size());

    // A full catalogue cannot take one more entry: only a number it has.
    const bool full = count >= kMaxCatalogueEntries;
    const int last = full ? count - 1 : count;
    int16_t n = static_cast<int16_t>(last);
    if (!full) kit::text_at_cell(k, "store in file " + std::to_string(count) + " (y/n)?", 1, y2);
    if (full || !kit::read_y_or_n()) {
        // Esc on the empty number leaves the store: nothing is written.
        const bool left = kit::backed_out(k, [&] {
            for (;;) {
                kit::clear_bottom_strip(k);
                kit::text_at_cell(k, "enter file number:", 1, y2);
                kit::read_int_at_top(k, n, 0, last);
                kit::text_at_cell(k, std::to_string(n) + "   ok (y/n)?", 19, y2);
                if (kit::read_y_or_n()) break;
            }
        });
        put_back_picture(picture);
        if (left) return false;
    }

    // The overwritten entry's picture will be erased: its name is checked
    // before anything is written.
    if (n < count) plat::require_file_name(entries[static_cast<std::size_t>(n)].screen_name, 3);
    status_line(s, w, r, numits, 7);
    Entry e;
    e.colour_type = colour_mode ? 'f' : 'e';
    e.w = w;
    e.r = r;
    e.numits = static_cast<int16_t>(std::min<int32_t>(numits, 32767));
    // A picture drawn from its doubles with a bound the record holds is
    // stored as it always was; any other with its exact window and bound in
    // the entry's sidecar, the record keeping their nearest values.
    const ExactView exact{exact_window_of(s, w), numits};
    const bool plain = numits <= 32767 && !dyn::needs_deep(exact.w, k.m.max_x, k.m.max_y);
    replace_entry(entries, n, e, s.d, plain ? nullptr : &exact);
    return true;
}

void screen_catalogue(State& s) {
    kit::Kit& k = s.d.kit;
    int16_t entry = 0;
    char console_key = 'w';
    for (;;) {
        std::vector<Entry> entries;
        {
            const CatalogueLock lock = lock_catalogue();
            if (lock.busy()) return console_busy();
            entries = repair_catalogue();
        }
        const int count = static_cast<int>(entries.size());
        if (count == 0) {
            // Nothing to show: say so and go back to the menu.
            plat::console_clear();
            writeln("");
            writeln(" The file 'apar' (data of stored screens) contains 0 entries:");
            writeln(" there is no stored screen to show.");
            writeln("");
            writeln(" Press any key");
            plat::read_key();
            return;
        }
        for (;;) {
            plat::console_clear();
            writeln("");
            writeln(" The file 'apar' (data of stored screens) contains " + std::to_string(count) + " entries");
            writeln(" numbered from 0 to " + std::to_string(count - 1) + ").");
            writeln("");
            if (console_key == 'n') {
                plat::console_write(" Enter entry number: n = ");
                const int col = plat::console_col(), row = plat::console_row();
                // A negative number names no record either: asked again too.
                // Esc on the empty field leaves the page as it was before n.
                int16_t typed = entry;
                if (kit::backed_out(k, [&] {
                        do {
                            kit::edit_int_field(k, col, row, 2, typed);
                        } while (typed < 0 || typed >= count);
                    })) {
                    console_key = 'w';
                    continue;
                }
                entry = typed;
                plat::console_newline();
            }
            if (entry > count - 1) entry = 0;
            console_page(entries[static_cast<std::size_t>(entry)], entry);
            console_key = kit::read_choice("defnps");
            if (console_key == 'f' && entry < count - 1) ++entry;
            if (console_key == 'p' && entry > 0) --entry;
            if (console_key != 'f' && console_key != 'p' && console_key != 'n') break;
        }
        if (console_key == 'e') return;

        kit::enter_graphics(k);
        const char key = show_entries(s, entries, console_key, entry);
        kit::leave_graphics(k);
        if (key == 'y') delete_screen_entry(s, entry);
    }
}

void delete_screen_entry(State&, int16_t n) {
    const CatalogueLock lock = lock_catalogue();
    if (lock.busy()) return console_busy();
    std::vector<Entry> entries = repair_catalogue();
    const int count = static_cast<int>(entries.size());
    plat::console_clear();
    writeln("");
    writeln(" The file 'apar' contains " + std::to_string(count) + " entries (numbered from 0 to " +
            std::to_string(count - 1) + ").");
    writeln("");
    writeln(" Delete screen entry number: n = " + std::to_string(n));
    if (n < 0 || n >= count) return;  // no such entry: nothing to delete
    const Entry gone = entries[static_cast<std::size_t>(n)];
    plat::require_file_name(gone.screen_name, 3);
    plat::console_write(" The file " + gone.screen_name + "dat will now be deleted .... ok (y/n) ?");
    if (!kit::read_y_or_n()) return;
    remove_entry(entries, n);
}

}  // namespace selvar
