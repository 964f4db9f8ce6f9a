// The stored-screen catalogue: "apar", a file of 301-byte records, each naming
// a full-screen picture "apf<k>dat" by its stem "apf<k>".
//
// No change may lose a picture that the user kept, even when the program is
// killed part way or the disk fills up. So "apar" is never rewritten in place:
// every change writes the whole catalogue to a temporary file and renames it
// over the old one, and pictures are written the same way. A change runs in
// three stages:
//   1. new picture data goes to a file that no record names (stores only);
//   2. the new catalogue is committed in one atomic replace; its records still
//      name the files as they lie on disk, so every picture stays reachable;
//   3. renumbering: each record whose picture is not yet "apf<position>dat"
//      has its file renamed onto that name, and the catalogue is committed
//      again, one record at a time.
// The name a record is renamed onto is never named by another record (it is
// the deleted picture, a stale one the user chose to overwrite, or a name the
// previous rename vacated), so a rename overwrites nothing anyone can reach.
// A kill between a rename and the commit after it leaves one record naming a
// file that is gone while its picture lies under the record's own number; the
// repair that runs whenever the catalogue is opened adopts it and finishes the
// renumbering. Nothing else needs repairing: every other state in between is
// a consistent catalogue.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "dynamics/dynamics.h"
#include "kit/numbers.h"
#include "kit/real48.h"
#include "platform/files.h"
#include "platform/screen.h"
#include "selvar/selvar.h"

namespace selvar {

namespace {

constexpr std::size_t kRecordSize = 301;
const char* const kCatalogue = "apar";
const char* const kScratch = "newpar";

struct Entry {
    std::string screen_name;  // stem of the picture file
    char colour_type = 'e';   // e: blue, f: escape time colour chart
    WorldWindow w;
    double r = 2;
    int16_t numits = 100;
};

void encode(const Entry& e, uint8_t* b) {
    // The filler after the name is zeros, so equal entries are equal bytes.
    std::memset(b, 0, kRecordSize);
    const std::size_t n = e.screen_name.size() < 255 ? e.screen_name.size() : 255;
    b[0] = static_cast<uint8_t>(n);
    std::memcpy(b + 1, e.screen_name.data(), n);
    b[256] = static_cast<uint8_t>(e.colour_type);
    kit::real48_put(b + 257, e.w.x_min);
    kit::real48_put(b + 263, e.w.x_max);
    kit::real48_put(b + 269, e.w.y_min);
    kit::real48_put(b + 275, e.w.y_max);
    kit::real48_put(b + 281, e.r);
    const auto u = static_cast<uint16_t>(e.numits);
    b[287] = static_cast<uint8_t>(u & 0xFF);
    b[288] = static_cast<uint8_t>(u >> 8);
    kit::real48_put(b + 289, 0.0);  // a point that is written and never read
    kit::real48_put(b + 295, 0.0);
}

Entry decode(const uint8_t* b) {
    Entry e;
    e.screen_name.assign(reinterpret_cast<const char*>(b + 1), b[0]);
    e.colour_type = static_cast<char>(b[256]);
    e.w = {kit::real48_get(b + 257), kit::real48_get(b + 263), kit::real48_get(b + 269), kit::real48_get(b + 275)};
    e.r = kit::real48_get(b + 281);
    e.numits = static_cast<int16_t>(static_cast<uint16_t>(b[287] | (b[288] << 8)));
    return e;
}

std::vector<uint8_t> encode_all(const std::vector<Entry>& entries) {
    std::vector<uint8_t> data(entries.size() * kRecordSize);
    for (std::size_t i = 0; i < entries.size(); ++i) encode(entries[i], &data[i * kRecordSize]);
    return data;
}

// A trailing part of a record, which no complete write leaves, is ignored;
// the next commit drops it.
std::vector<Entry> read_catalogue() {
    const std::vector<uint8_t> data = plat::file_read_all(kCatalogue);
    std::vector<Entry> entries;
    for (std::size_t i = 0; i + kRecordSize <= data.size(); i += kRecordSize) entries.push_back(decode(&data[i]));
    return entries;
}

void commit(const std::vector<Entry>& entries) {
    const std::vector<uint8_t> data = encode_all(entries);
    plat::file_replace(kCatalogue, data.data(), data.size());
}

std::string stem_of(long k) { return "apf" + std::to_string(k); }
std::string side_stem_of(long k) { return stem_of(k) + "new"; }

bool named_by_another(const std::vector<Entry>& entries, std::size_t i, const std::string& stem) {
    for (std::size_t j = 0; j < entries.size(); ++j)
        if (j != i && entries[j].screen_name == stem) return true;
    return false;
}

// "apf" + digits, optionally + "new": the only names the catalogue itself
// moves. A record naming anything else is shown by its name and left alone.
bool own_stem(const std::string& s) {
    std::size_t end = s.size();
    if (end > 3 && s.compare(end - 3, 3, "new") == 0) end -= 3;
    if (end <= 3 || s.compare(0, 3, "apf") != 0) return false;
    for (std::size_t i = 3; i < end; ++i)
        if (s[i] < '0' || s[i] > '9') return false;
    return true;
}

// Stage 3 above, and the repair: see the comment at the top.
void renumber(std::vector<Entry>& entries) {
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::string own = stem_of(static_cast<long>(i));
        Entry& e = entries[i];
        if (e.screen_name == own || !own_stem(e.screen_name)) continue;
        if (named_by_another(entries, i, own) || named_by_another(entries, i, e.screen_name)) continue;
        const std::string from = e.screen_name + "dat", to = own + "dat";
        if (plat::file_exists(from)) {
            plat::file_rename(from, to);
        } else {
            // Only the two names an interrupted renumbering leaves behind: a
            // deletion's former number, or a store's side file.
            const bool interrupted =
                e.screen_name == stem_of(static_cast<long>(i) + 1) || e.screen_name == side_stem_of(static_cast<long>(i));
            if (!interrupted || !plat::file_exists(to)) continue;
        }
        e.screen_name = own;
        commit(entries);
    }
}

// Reads the catalogue, repaired first if an earlier run was stopped part way.
std::vector<Entry> open_catalogue() {
    std::vector<Entry> entries = read_catalogue();
    renumber(entries);
    return entries;
}

void writeln(const std::string& s) { plat::console_writeln(s); }

void console_page(const Entry& e, int16_t number) {
    writeln(" Screen nr. " + std::to_string(number) + ":");
    writeln("");
    writeln(" file " + e.screen_name + "dat");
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
void choose_next(State& s, const std::vector<Entry>& entries, char key, int16_t& entry) {
    kit::Kit& k = s.d.kit;
    const int y2 = kit::line2_y(k);
    const int count = static_cast<int>(entries.size());
    auto no_such = [&](int number) {
        kit::text_at_cell(k, " there is no screen with number " + std::to_string(number) + "; press any key", 20, y2);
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
        kit::clear_box(k, 0, y2, k.m.max_x, k.m.max_y);
        kit::text_at_cell(k, "screen number n = ", 3, y2);
        int16_t n = 0;
        do {
            kit::read_int_at_top(k, n);
        } while (n < 0 || n >= count);
        kit::draw_number_label(k, n, 2, 0, kit::cell_x(k, 20), y2, plat::get_colour());
        kit::text_at_cell(k, "press any key", 65, y2);
        plat::read_key();
        entry = n;
    }

    const WorldWindow next = entries[static_cast<std::size_t>(entry)].w;
    const WorldWindow now = k.w;
    const bool inside = next.x_min >= now.x_min && next.x_max <= now.x_max && next.y_min >= now.y_min &&
                        next.y_max <= now.y_max;
    const bool equal = next.x_min == now.x_min && next.x_max == now.x_max && next.y_min == now.y_min &&
                       next.y_max == now.y_max;
    if (!inside) {
        plat::set_background(15);
        dyn::load_stored_screen(s.d, "apfel");
    }
    if (equal) return;
    plat::set_colour(4);
    plat::rectangle(kit::column_of(k, k.w.x_min, k.w.x_max, next.x_min), kit::row_of(k, k.w.y_min, k.w.y_max, next.y_max),
                    kit::column_of(k, k.w.x_min, k.w.x_max, next.x_max), kit::row_of(k, k.w.y_min, k.w.y_max, next.y_min));
    kit::clear_box(k, 0, y2, k.m.max_x, k.m.max_y);
    kit::text_at_cell(k, "red rectangle indicates screen nr. " + std::to_string(entry), 1, y2);
    plat::set_colour(1);
    plat::read_key();
}

// Shows the current entry's picture and acts on the keys typed on it, until
// the user goes back (m) or answers a deletion question (y or n, n counting
// as m). Returns the last key.
char show_entries(State& s, const std::vector<Entry>& entries, char console_key, int16_t& entry) {
    dyn::Dyn& d = s.d;
    kit::Kit& k = d.kit;
    char key = 'm';
    for (;;) {
        const Entry& e = entries[static_cast<std::size_t>(entry)];
        s.escape_colours = e.colour_type == 'f';
        plat::set_background(s.escape_colours ? 0 : 15);
        plat::set_colour(1);
        dyn::restore_pixel_rectangle(k.m.max_x, k.m.max_y, e.screen_name + "dat");
        k.w = e.w;
        s.escape_radius = e.r;
        s.numits = e.numits;
        plat::read_key();

        kit::clear_bottom_strip(k);
        kit::text_at_cell(k, "screen number " + std::to_string(entry), 1, kit::line1_y(k));
        if (console_key == 'd') {
            kit::text_at_cell(k, "delete (y/n) ?", 60, kit::line2_y(k));
            key = kit::read_y_or_n() ? 'y' : 'm';
        } else {
            kit::text_at_cell(k, "following:f, previous:p, new screen:n, detail:d, Julia set:j, menu:m", 4, kit::line2_y(k));
            key = kit::read_choice("dfjmnp");
        }

        switch (key) {
        case 'f':
        case 'p':
        case 'n':
            choose_next(s, entries, key, entry);
            break;
        case 'd':
            dyn::window_grid(d);
            zoom_dialogue(s, 'd', s.detail_upper_left, s.detail_lower_right, s.escape_radius, s.numits);
            escape_time_picture(s, k.w, s.escape_radius, s.numits, s.detail_upper_left, s.detail_lower_right, false,
                                s.escape_colours, true);
            break;
        case 'j':
            dyn::window_grid(d);
            choose_c_on_grid(d, s.parameter_c);
            julia_display(d, s.escape_radius, s.numits, s.parameter_c, s.escape_colours);
            break;
        default:
            break;
        }
        if (key == 'm' || key == 'y') return key;
    }
}

}  // namespace

void store_screen(State& s, WorldWindow w, double r, int16_t numits, bool colour_mode) {
    kit::Kit& k = s.d.kit;
    // What is stored is the picture the user chose to store, not the prompts
    // and the echo of a typed entry number drawn over it since.
    const PictureCopy picture = copy_picture();
    const int y2 = kit::line2_y(k);
    kit::clear_bottom_strip(k);
    // A catalogue that does not exist yet starts empty with this store.
    std::vector<Entry> entries;
    if (plat::file_exists(kCatalogue)) entries = open_catalogue();
    const int count = static_cast<int>(entries.size());

    kit::text_at_cell(k, "store in file " + std::to_string(count) + " (y/n)?", 1, y2);
    int16_t n = static_cast<int16_t>(count);
    if (!kit::read_y_or_n()) {
        for (;;) {
            kit::clear_bottom_strip(k);
            kit::text_at_cell(k, "enter file number:", 1, y2);
            do {
                kit::read_int_at_top(k, n);
            } while (n < 0 || n > count);
            kit::text_at_cell(k, std::to_string(n) + "   ok (y/n)?", 19, y2);
            if (kit::read_y_or_n()) break;
        }
        put_back_picture(picture);
    }

    status_line(s, w, r, numits, 7);
    // The picture goes to a file that no record names; only the commit makes
    // it entry n, and the renumbering then gives it its own name.
    Entry e;
    e.screen_name = side_stem_of(n);
    e.colour_type = colour_mode ? 'f' : 'e';
    e.w = w;
    e.r = r;
    e.numits = numits;
    dyn::save_pixel_rectangle(s.d, k.m.max_x, k.m.max_y, e.screen_name + "dat");
    if (n == count)
        entries.push_back(e);
    else
        entries[static_cast<std::size_t>(n)] = e;
    commit(entries);
    renumber(entries);
}

void screen_catalogue(State& s) {
    kit::Kit& k = s.d.kit;
    int16_t entry = 0;
    char console_key = 'w';
    for (;;) {
        const std::vector<Entry> entries = open_catalogue();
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
                do {
                    kit::edit_int_field(k, col, row, 2, entry);
                } while (entry < 0 || entry >= count);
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
    std::vector<Entry> entries = open_catalogue();
    const int count = static_cast<int>(entries.size());
    plat::console_clear();
    writeln("");
    writeln(" The file 'apar' contains " + std::to_string(count) + " entries (numbered from 0 to " +
            std::to_string(count - 1) + ").");
    writeln("");
    writeln(" Delete screen entry number: n = " + std::to_string(n));
    if (n < 0 || n >= count) return;  // no such entry: nothing to delete
    const Entry gone = entries[static_cast<std::size_t>(n)];
    plat::console_write(" The file " + gone.screen_name + "dat will now be deleted .... ok (y/n) ?");
    if (!kit::read_y_or_n()) return;

    entries.erase(entries.begin() + n);
    // "newpar", the shortened catalogue as a plain record file, is still
    // written and left in the directory; the program never reads it back.
    plat::RecordFile scratch = plat::file_open(kScratch, kRecordSize, plat::OpenMode::rewrite);
    const std::vector<uint8_t> data = encode_all(entries);
    for (std::size_t i = 0; i < entries.size(); ++i) plat::file_write(scratch, &data[i * kRecordSize]);
    plat::file_close(scratch);

    commit(entries);
    const std::string picture = gone.screen_name + "dat";
    if (!named_by_another(entries, entries.size(), gone.screen_name) && plat::file_exists(picture)) {
        plat::file_erase(picture);
    }
    renumber(entries);
}

}  // namespace selvar
