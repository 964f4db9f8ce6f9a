// The polygon editor and the polygon store: "polygons" names the stored
// polygons, "<name>.pol" holds each one in a single 122-byte record.
#include "drovane/drovane.h"
#include "drovane/inventory.h"
#include "kit/numbers.h"
#include "platform/file_names.h"
#include "platform/program.h"
#include "platform/record_stream.h"
#include "platform/screen.h"

namespace drovane {

namespace {

// The name proposed for a new polygon.
constexpr const char* kProposedName = "new polygon";

// Why a name fails, on the row under the reply, over the reason of the name
// refused before: however many names are refused, the page never scrolls.
void say_refused(int row, const std::string& problem) {
    std::string line = " " + problem + "; please choose another name";
    line.resize(plat::kConsoleCols - 1, ' ');  // the last cell stays: writing it would scroll the bottom row
    plat::console_goto(1, row);
    plat::console_write(line);
}

void blank_row(int row) {
    plat::console_goto(1, row);
    plat::console_write(std::string(plat::kConsoleCols - 1, ' '));
    plat::console_goto(1, row);
}

void ask_for_polygon_name(State& s, std::string& name) {
    plat::console_writeln(" under which name should this polygon be stored ?");
    name = kProposedName;
    kit::edit_text_field(s.kit, 2, plat::console_row(), name);
    plat::console_newline();
}

void ask_for_registered_name(State& s, std::string& name) {
    plat::console_write(" Name des Polygons: ");
    name.clear();
    kit::edit_text_field(s.kit, plat::console_col(), plat::console_row(), name);
    plat::console_newline();
}

}  // namespace

// An empty inventory leaves the number entry without a valid answer: the page
// says so and goes back to the menu after a key.
bool inventory_empty(int last, const char* inventory) {
    if (last >= 0) return false;
    plat::console_newline();
    plat::console_writeln(std::string(" The file '") + inventory + "' holds no names; press any key");
    plat::read_key();
    return true;
}

std::string ask_stored_name(State& s, void (*ask)(State&, std::string&), StoredFiles files,
                            const std::string& polygon_written) {
    // A refused name is blanked and asked for again in its place, as a
    // refused number is.
    const int col = plat::console_col(), row = plat::console_row();
    int note_row = 0;
    for (;;) {
        plat::console_goto(col, row);
        std::string name;
        ask(s, name);
        std::string problem = stored_name_problem(name);
        if (problem.empty()) problem = overwrite_problem(name, files);
        if (problem.empty() && files == StoredFiles::none && name != polygon_written)
            problem = registered_polygon_problem(name);
        if (problem.empty()) {
            if (note_row > 0) blank_row(note_row);
            return name;
        }
        note_row = plat::console_row();
        kit::blank_last_echo(s.kit);
        say_refused(note_row, problem);
    }
}

std::string registered_polygon_problem(const std::string& name) {
    const std::string file = name + kPolygonSuffix;
    if (!plat::file_exists(file)) return "there is no polygon file " + plat::printable_name(file);
    if (!is_polygon_file(file)) return plat::printable_name(file) + " holds no polygon";
    return "";
}

void say_nothing_stored() {
    // Once read, the line goes: the page is the one the answer n leaves.
    const int row = plat::console_row();
    plat::console_goto(1, row);
    plat::console_write(" Nothing was stored; press any key");
    plat::read_key();
    blank_row(row);
}

std::optional<int16_t> ask_inventory_number(State& s, const char* prompt, int16_t start, int last) {
    int16_t k = start;
    // Asked before the stores are locked: leaving it holds nothing.
    if (kit::backed_out(s.kit, [&] {
            plat::console_newline();
            plat::console_write(prompt);
            const int col = plat::console_col(), row = plat::console_row();
            do kit::edit_int_field(s.kit, col, row, 2, k);
            while (k < 0 || k > last);
        }))
        return std::nullopt;
    return k;
}

std::optional<ListedChoice> choose_listed(State& s, const char* inventory, const char* heading, const char* prompt,
                                          bool start_at_zero) {
    ListedChoice c;
    c.listed = list_inventory(inventory, heading);
    const int last = static_cast<int>(c.listed.size()) - 1;
    if (inventory_empty(last, inventory)) return std::nullopt;
    const std::optional<int16_t> k =
        ask_inventory_number(s, prompt, start_at_zero ? int16_t{0} : static_cast<int16_t>(last), last);
    if (!k) return std::nullopt;
    c.k = *k;
    return c;
}

std::optional<std::string> lock_chosen_for_reading(StoreLock& lock, const char* inventory, const ListedChoice& c,
                                                   bool with_collage_file) {
    if (!lock_chosen(lock, inventory, c.listed, c.k)) return std::nullopt;
    const std::string name = c.listed[static_cast<std::size_t>(c.k)];
    require_stored_name(inventory, c.k, name);
    plat::console_newline();
    if (!files_there(name, with_collage_file)) return std::nullopt;
    return name;
}

void write_polygon_file(StoreChange& change, const std::string& name, const Polygon& p) {
    std::vector<uint8_t> rec(ifs::kPolygonFileBytes);
    ifs::polygon_to_bytes(p, rec.data());
    change_write(change, name + kPolygonSuffix, std::move(rec));
}

bool is_polygon_file(const std::string& file) {
    if (plat::file_kind(file) != plat::FileKind::regular) return false;
    std::vector<uint8_t> data;
    Polygon p{};
    return plat::file_read_small(file, ifs::kPolygonFileBytes, data) && data.size() == ifs::kPolygonFileBytes &&
           ifs::polygon_from_bytes(data.data(), p);
}

bool files_there(const std::string& name, bool with_collage_file) {
    for (const std::string& file : {with_collage_file ? name : std::string(), name + kPolygonSuffix}) {
        if (file.empty() || plat::file_exists(file)) continue;
        // A name registered for a polygon file that is not there (yet): a slip
        // of the user's, not a damaged store.
        plat::console_write(" ");
        plat::console_writeln(plat::printable_name(file) + ": no such file; press any key");
        plat::read_key();
        return false;
    }
    return true;
}

Polygon read_polygon_file(const std::string& name) {
    const std::string file = name + kPolygonSuffix;
    plat::RecordReader r = plat::reader_open(file, ifs::kPolygonFileBytes);
    uint8_t rec[ifs::kPolygonFileBytes];
    if (!plat::reader_next(r, rec)) plat::fatal_error(plat::printable_name(file) + ": holds no polygon");
    plat::reader_close(r);
    Polygon p{};
    // A count outside 0..10 would send every user of the polygon past its
    // ten corners: the file is damaged.
    if (!ifs::polygon_from_bytes(rec, p)) plat::fatal_error(plat::printable_name(file) + ": corner count outside 0..10");
    return p;
}

void list_polygon_corners(const Polygon& p) {
    plat::console_writeln("");
    for (int i = 1; i <= p.m; ++i)
        plat::console_writeln("  p[" + kit::format_int(i, 0) + "] = (" + kit::format_real(p.corners[i].x, 4, 2) + "," +
                              kit::format_real(p.corners[i].y, 4, 2) + ")");
}

bool construct_polygon(State& s) {
    kit::Kit& k = s.kit;
    // Esc on an empty coordinate leaves the editor: no polygon, nothing stored.
    const Polygon before = s.polygon;
    if (kit::backed_out(k, [&] {
            // No background is chosen here; the first label sets it to white.
            plat::graphics_reset();
            plat::show_view(plat::View::graphics);
            enter_corners(s, s.polygon, ifs::kMaxPolygonCorners, CornerMode::polygon, "define the polygon:");
        })) {
        s.polygon = before;
        return false;
    }
    kit::leave_graphics(k);
    // The corner entries moved the console cursor over the menu page left
    // behind: the question goes on a fresh page rather than across it.
    plat::console_clear();
    plat::console_writeln("");
    plat::console_writeln(" should this polygon be stored (y/n) ?");
    if (!kit::read_y_or_n()) return true;
    const StoreLock lock = lock_stores();
    if (lock.busy()) {
        say_stores_busy();
        return true;
    }
    // Esc on an empty name leaves the store as the answer n would, saying so:
    // the polygon is kept and shown, nothing is written, the lock goes with
    // the return. The first Esc clears the proposed name.
    std::string name;
    if (kit::backed_out(k, [&] { name = ask_stored_name(s, ask_for_polygon_name, StoredFiles::polygon_file); })) {
        say_nothing_stored();
        return true;
    }
    StoreChange change;
    write_polygon_file(change, name, s.polygon);
    append_inventory_name(change, kPolygonInventory, name);
    commit_change(change);
    return true;
}

std::string ask_name_to_register(State& s, const std::string& polygon_written) {
    return ask_stored_name(s, ask_for_registered_name, StoredFiles::none, polygon_written);
}

void register_polygon_name(State& s) {
    const StoreLock lock = lock_stores();
    if (lock.busy()) return say_stores_busy();
    std::string name;
    if (kit::backed_out(s.kit, [&] { name = ask_name_to_register(s); })) return;
    append_inventory_name(kPolygonInventory, name);
}

bool read_polygon(State& s) {
    plat::console_clear();
    plat::console_writeln("");
    const std::optional<ListedChoice> chosen = choose_listed(
        s, kPolygonInventory, " The following polygons may be read from the file:", " Read the polygon with number k =",
        false);
    if (!chosen) return false;
    StoreLock lock;
    const std::optional<std::string> name = lock_chosen_for_reading(lock, kPolygonInventory, *chosen, false);
    if (!name) return false;
    s.polygon = read_polygon_file(*name);
    list_polygon_corners(s.polygon);
    plat::read_key();
    return true;
}

void delete_polygon(State& s) {
    const std::optional<ListedChoice> chosen = choose_listed(
        s, kPolygonInventory, " The following polygons may be read from the file:", " delete the polygon with number k =",
        false);
    if (!chosen) return;
    StoreLock lock;
    if (!lock_chosen(lock, kPolygonInventory, chosen->listed, chosen->k)) return;
    delete_stored(kPolygonInventory, chosen->k);
}

}  // namespace drovane
