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

// The name proposed for a new polygon. A blank is no file-name character, so
// the proposal joins its two words with '_' and is accepted as it stands.
constexpr const char* kProposedName = "new_polygon";

// Why a name fails, printed under the reply before it is asked for again.
void say_refused(const char* problem) {
    plat::console_writeln(std::string(" ") + problem + "; please choose another name");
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

std::string ask_stored_name(State& s, void (*ask)(State&, std::string&), StoredFiles files) {
    for (;;) {
        std::string name;
        ask(s, name);
        const char* problem = stored_name_problem(name);
        if (!problem) problem = overwrite_problem(name, files);
        if (!problem) return name;
        say_refused(problem);
    }
}

int16_t ask_inventory_number(State& s, const char* prompt, int16_t start, int last) {
    int16_t k = start;
    plat::console_newline();
    plat::console_write(prompt);
    const int col = plat::console_col(), row = plat::console_row();
    do kit::edit_int_field(s.kit, col, row, 2, k);
    while (k < 0 || k > last);
    return k;
}

void write_polygon_file(const std::string& name, const Polygon& p) {
    uint8_t rec[ifs::kPolygonFileBytes];
    ifs::polygon_to_bytes(p, rec);
    plat::RecordWriter w = plat::writer_begin(name + kPolygonSuffix, ifs::kPolygonFileBytes);
    plat::writer_put(w, rec);
    plat::writer_commit(w);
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
    const std::string name = ask_stored_name(s, ask_for_polygon_name, StoredFiles::polygon_file);
    append_inventory_name(kPolygonInventory, name);
    write_polygon_file(name, s.polygon);
    return true;
}

void register_polygon_name(State& s) {
    append_inventory_name(kPolygonInventory, ask_stored_name(s, ask_for_registered_name, StoredFiles::none));
}

bool read_polygon(State& s) {
    plat::console_clear();
    plat::console_writeln("");
    const int last = list_inventory(kPolygonInventory, " The following polygons may be read from the file:");
    if (inventory_empty(last, kPolygonInventory)) return false;
    const int16_t k = ask_inventory_number(s, " Read the polygon with number k =", static_cast<int16_t>(last), last);
    const std::string name = inventory_name(kPolygonInventory, k);
    plat::console_newline();
    s.polygon = read_polygon_file(name);
    list_polygon_corners(s.polygon);
    plat::read_key();
    return true;
}

void delete_polygon(State& s) {
    const int last = list_inventory(kPolygonInventory, " The following polygons may be read from the file:");
    if (inventory_empty(last, kPolygonInventory)) return;
    const int16_t k =
        ask_inventory_number(s, " delete the polygon with number k =", static_cast<int16_t>(last), last);
    delete_files_no_longer_named(remove_inventory_name(kPolygonInventory, k), false);
}

}  // namespace drovane
