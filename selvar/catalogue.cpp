// The stored-screen catalogue: "apar", a file of 301-byte records, each naming
// a full-screen picture "apf<k>dat" by its stem "apf<k>".
//
// No change may lose a picture that the user kept, even when the program is
// killed part way or the disk fills up. So "apar" is never rewritten in place:
// every change writes the whole catalogue to a new version and renames it over
// the old one, and pictures are written the same way. A change runs in stages:
//   1. new picture data goes to the side file "apf<k>newdat", which no record
//      names (stores only);
//   2. the picture the change drops (the deleted or overwritten entry's
//      "apf<k>dat") is moved aside to "apf<k>gonedat";
//   3. the new catalogue is committed in one atomic replace; its records still
//      name the files as they lie on disk, so every picture stays reachable;
//   4. the picture set aside is erased;
//   5. renumbering: each record whose picture is not yet "apf<position>dat"
//      has its file renamed onto that name, and the catalogue is committed
//      again, one record at a time.
// A rename never goes onto an existing file (an exclusive rename), so nothing
// a record or the user holds is ever overwritten; a record that cannot take
// its own name keeps the one it has, and is shown by it.
// The repair that runs whenever the catalogue is opened finishes what an
// interrupted change left, and only that: a picture set aside before its
// commit is put back, one set aside or written beside a commit that never
// came is erased, and records with the two names renumbering leaves behind (a
// deletion's former number "apf<k+1>", a store's "apf<k>new") are renamed, or
// adopt their picture when the kill came between its rename and the commit.
// Names that do not follow the numbering are shown as they are.
// Stores, deletions and the repair take the catalogue's advisory lock, so that
// two instances in one directory never write through each other.
#include <cstdint>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "dynamics/dynamics.h"
#include "kit/numbers.h"
#include "kit/real48.h"
#include "platform/file_names.h"
#include "platform/files.h"
#include "platform/picture_info.h"
#include "platform/program.h"
#include "platform/record_stream.h"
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

// Entry numbers are 16-bit: a catalogue holds at most this many entries, so
// that every entry and the number of an appended one can be numbered.
constexpr int kMaxEntries = 32767;

// Read record by record, so that a catalogue too long to number is refused
// before it is held in memory.
std::vector<Entry> read_catalogue() {
    plat::RecordReader r = plat::reader_open(kCatalogue, kRecordSize);
    std::vector<Entry> entries;
    uint8_t b[kRecordSize];
    while (plat::reader_next(r, b)) {
        if (entries.size() == kMaxEntries) plat::fatal_error(std::string(kCatalogue) + ": more than 32767 entries");
        entries.push_back(decode(b));
    }
    return entries;
}

void commit(const std::vector<Entry>& entries) {
    const std::vector<uint8_t> data = encode_all(entries);
    plat::file_replace(kCatalogue, data.data(), data.size());
}

std::string stem_of(long k) { return "apf" + std::to_string(k); }
std::string side_stem_of(long k) { return stem_of(k) + "new"; }
std::string set_aside_stem_of(long k) { return stem_of(k) + "gone"; }

// name = "apf" + k + tail, with k written as stem_of writes it.
bool numbered(const std::string& name, const std::string& tail, long& k) {
    if (name.size() <= 3 + tail.size() || name.compare(0, 3, "apf") != 0 ||
        name.compare(name.size() - tail.size(), tail.size(), tail) != 0)
        return false;
    const std::string digits = name.substr(3, name.size() - 3 - tail.size());
    if (digits.size() > 5 || (digits.size() > 1 && digits[0] == '0')) return false;
    k = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return false;
        k = k * 10 + (c - '0');
    }
    return true;
}

// How many records name each stem.
struct NameCount {
    std::unordered_map<std::string, int> count;
    explicit NameCount(const std::vector<Entry>& entries) {
        for (const Entry& e : entries) ++count[e.screen_name];
    }
    int of(const std::string& stem) const {
        const auto it = count.find(stem);
        return it == count.end() ? 0 : it->second;
    }
    void rename(const std::string& from, const std::string& to) {
        --count[from];
        ++count[to];
    }
};

// Stage 5, in a change and in the repair: see the comment at the top.
void renumber(std::vector<Entry>& entries) {
    NameCount names(entries);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const long k = static_cast<long>(i);
        const std::string own = stem_of(k);
        Entry& e = entries[i];
        if (e.screen_name == own) continue;
        if (e.screen_name != stem_of(k + 1) && e.screen_name != side_stem_of(k)) continue;
        if (names.of(e.screen_name) > 1 || names.of(own) > 0) continue;
        const std::string from = e.screen_name + "dat", to = own + "dat";
        if (plat::file_exists(from)) {
            if (!plat::file_rename_new(from, to)) continue;
        } else if (!plat::file_exists(to)) {
            continue;  // the picture is missing: showing it says so
        }
        names.rename(e.screen_name, own);
        e.screen_name = own;
        commit(entries);
    }
}

// Stage 2 for the entry that the coming commit drops from position k; the
// picture stays where it is when it does not carry its own number there or
// another record names it. Returns the name the picture has now ("" for none).
std::string set_aside(const std::vector<Entry>& after, const Entry& gone, long k) {
    plat::require_file_name(gone.screen_name, 3);
    const std::string picture = gone.screen_name + "dat";
    if (NameCount(after).of(gone.screen_name) > 0 || !plat::file_exists(picture)) return "";
    if (gone.screen_name != stem_of(k)) return picture;
    const std::string aside = set_aside_stem_of(k) + "dat";
    return plat::file_rename_new(picture, aside) ? aside : picture;
}

// Stage 4.
void erase_dropped(const std::string& picture) {
    if (!picture.empty()) plat::file_erase(picture);
}

// The repair's first part: pictures set aside and side files of changes that
// did not finish. A picture set aside goes back when its record still names
// it and its place is free (its commit never came); otherwise it, and a side
// file that no record names, belonged to a change that is over.
void finish_interrupted_changes(const std::vector<Entry>& entries) {
    const NameCount names(entries);
    for (const std::string& file : plat::regular_files_in_directory()) {
        long k = 0;
        const std::string stem = file.substr(0, file.size() > 3 ? file.size() - 3 : 0);
        if (names.of(stem) > 0) continue;
        if (numbered(file, "gonedat", k)) {
            const std::string own = stem_of(k);
            const bool uncommitted = k < static_cast<long>(entries.size()) &&
                                     entries[static_cast<std::size_t>(k)].screen_name == own;
            if (uncommitted && plat::file_rename_new(file, own + "dat")) continue;
            plat::file_erase(file);
        } else if (numbered(file, "newdat", k)) {
            plat::file_erase(file);
        }
    }
}

// Files the catalogue writes: their temporaries are leftovers once the lock is held.
bool catalogue_file(void*, const std::string& name) {
    long k = 0;
    return name == kCatalogue || name == kScratch || numbered(name, "dat", k) || numbered(name, "newdat", k) ||
           numbered(name, "gonedat", k);
}

// Reads the catalogue, repaired first if an earlier run was stopped part way.
// The caller holds the lock.
std::vector<Entry> open_catalogue() {
    plat::writer_remove_leftovers_if(catalogue_file, nullptr);
    std::vector<Entry> entries = read_catalogue();
    finish_interrupted_changes(entries);
    renumber(entries);
    return entries;
}

void writeln(const std::string& s) { plat::console_writeln(s); }

// The prompts on a shown screen stand on white (monochrome) or black (colour
// chart): brown reads on both, where the drawing colour blue vanishes on black.
constexpr int kPromptColour = 6;

void prompt(kit::Kit& k, const std::string& s, int n, int y) {
    kit::draw_text_label(k, s, kit::cell_x(k, n), y, kPromptColour);
}

void clear_prompt_lines(const kit::Kit& k) { kit::clear_box(k, 0, kit::line2_y(k), k.m.max_x, k.m.max_y); }

// Another instance storing or deleting holds the lock for the whole change; a
// short one is waited for, a long one (its user answering a question) is
// reported and nothing is done.
constexpr int kLockWaitMs = 3000;

plat::FileLock lock_catalogue() { return plat::file_lock(kCatalogue, kLockWaitMs); }

void console_busy() {
    plat::console_clear();
    writeln("");
    writeln(" The file 'apar' is in use by another program; try again later.");
    writeln("");
    writeln(" Press any key");
    plat::read_key();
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

    const WorldWindow next = entries[static_cast<std::size_t>(entry)].w;
    const WorldWindow now = k.view.w;
    const bool inside = next.x_min >= now.x_min && next.x_max <= now.x_max && next.y_min >= now.y_min &&
                        next.y_max <= now.y_max;
    const bool equal = next.x_min == now.x_min && next.x_max == now.x_max && next.y_min == now.y_min &&
                       next.y_max == now.y_max;
    if (!inside) {
        plat::set_background(15);
        dyn::load_stored_screen(s.d, "apfel");
    }
    if (equal) return true;
    plat::set_colour(4);
    plat::rectangle(kit::column_in_window(k, next.x_min), kit::row_in_window(k, next.y_max),
                    kit::column_in_window(k, next.x_max), kit::row_in_window(k, next.y_min));
    clear_prompt_lines(k);
    kit::text_at_cell(k, "red rectangle indicates screen nr. " + std::to_string(entry), 1, y2);
    plat::set_colour(1);
    plat::read_key();
    return true;
}

// The record of a stored screen's picture, for the chunks of its PNGs: what
// its entry says.
void say_stored_picture(const Entry& e) {
    plat::picture_begin("Mandelbrot set, stored screen");
    plat::picture_set_window(e.w.x_min, e.w.x_max, e.w.y_min, e.w.y_max);
    plat::picture_set_r(e.r);
    plat::picture_set_numits(e.numits);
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
            say_stored_picture(e);
            k.view.w = e.w;
            s.escape_radius = e.r;
            s.numits = e.numits;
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
                dyn::window_grid(d);
                zoom_dialogue(s, ZoomMode::detail, s.detail_upper_left, s.detail_lower_right, s.escape_radius,
                              s.numits);
            });
            if (backed_out) break;
            escape_time_picture(s, k.view.w, s.escape_radius, s.numits, s.detail_upper_left, s.detail_lower_right,
                                false, s.escape_colours, true);
            break;
        case 'j':
            backed_out = kit::backed_out(k, [&] {
                dyn::window_grid(d);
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

bool store_screen(State& s, WorldWindow w, double r, int16_t numits, bool colour_mode) {
    kit::Kit& k = s.d.kit;
    // What is stored is the picture the user chose to store, not the prompts
    // and the echo of a typed entry number drawn over it since.
    const PictureCopy picture = copy_picture();
    const int y2 = kit::line2_y(k);
    kit::clear_bottom_strip(k);
    const plat::FileLock lock = lock_catalogue();
    if (lock.busy) {
        kit::text_at_cell(k, "the catalogue is in use by another program; press any key", 1, y2);
        plat::read_key();
        return true;
    }
    // A catalogue that does not exist yet starts empty with this store.
    std::vector<Entry> entries;
    if (plat::file_exists(kCatalogue)) entries = open_catalogue();
    const int count = static_cast<int>(entries.size());

    // A full catalogue cannot take one more entry: only a number it has.
    const bool full = count >= kMaxEntries;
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
    // The picture goes to a file that no record names; only the commit makes
    // it entry n, and the renumbering then gives it its own name.
    Entry e;
    e.screen_name = side_stem_of(n);
    e.colour_type = colour_mode ? 'f' : 'e';
    e.w = w;
    e.r = r;
    e.numits = numits;
    dyn::save_pixel_rectangle(s.d, k.m.max_x, k.m.max_y, e.screen_name + "dat");
    std::string dropped;
    if (n == count) {
        entries.push_back(e);
    } else {
        const Entry old = entries[static_cast<std::size_t>(n)];
        entries[static_cast<std::size_t>(n)] = e;
        dropped = set_aside(entries, old, n);
    }
    commit(entries);
    erase_dropped(dropped);
    renumber(entries);
    return true;
}

void screen_catalogue(State& s) {
    kit::Kit& k = s.d.kit;
    int16_t entry = 0;
    char console_key = 'w';
    for (;;) {
        std::vector<Entry> entries;
        {
            const plat::FileLock lock = lock_catalogue();
            if (lock.busy) return console_busy();
            entries = open_catalogue();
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
    const plat::FileLock lock = lock_catalogue();
    if (lock.busy) return console_busy();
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
    plat::require_file_name(gone.screen_name, 3);
    plat::console_write(" The file " + gone.screen_name + "dat will now be deleted .... ok (y/n) ?");
    if (!kit::read_y_or_n()) return;

    entries.erase(entries.begin() + n);
    // "newpar", the shortened catalogue, is still written and left in the
    // directory; the program never reads it back.
    const std::vector<uint8_t> data = encode_all(entries);
    plat::file_replace(kScratch, data.data(), data.size());

    const std::string dropped = set_aside(entries, gone, n);
    commit(entries);
    erase_dropped(dropped);
    renumber(entries);
}

}  // namespace selvar
