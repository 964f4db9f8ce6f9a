// The collage store: "collages" names the stored collages; each has a file of
// 40-byte mapping records named as the collage, and a polygon "<name>.pol".
#include "drovane/drovane.h"
#include "drovane/inventory.h"
#include "kit/numbers.h"
#include "platform/file_names.h"
#include "platform/files.h"
#include "platform/program.h"
#include "platform/record_stream.h"
#include "platform/screen.h"

namespace drovane {

namespace {

constexpr std::size_t kMappingRecordSize = 40;

using MappingRecord = uint8_t[kMappingRecordSize];

void put_int16(uint8_t* b, int v) {
    const uint16_t u = static_cast<uint16_t>(v);
    b[0] = static_cast<uint8_t>(u & 0xFF);
    b[1] = static_cast<uint8_t>(u >> 8);
}

int get_int16(const uint8_t* b) { return static_cast<int16_t>(b[0] | (b[1] << 8)); }

void ask_for_collage_name(State&, std::string& name) {
    plat::console_write(" Choose a name for the new collage: ");
    name = plat::read_line();
}

void erase_if_there(const std::string& file) {
    // Already gone (a name registered without its file) is what deleting wants.
    if (plat::file_exists(file)) plat::file_erase(file);
}

}  // namespace

void write_collage_file(const std::string& name, const Collage& c, int n) {
    plat::RecordWriter w = plat::writer_begin(name, kMappingRecordSize);
    for (int h = 1; h <= n; ++h) {
        MappingRecord rec{};
        put_int16(&rec[0], n);
        put_int16(&rec[2], h);
        ifs::mapping_to_bytes(c.maps[h], &rec[4]);
        plat::writer_put(w, rec);
    }
    plat::writer_commit(w);
}

int read_collage_file(const std::string& name, Collage& c) {
    plat::RecordReader r = plat::reader_open(name, kMappingRecordSize);
    Collage read = c;  // slots the file does not name keep what they held
    MappingRecord rec;
    int n = 0;
    while (plat::reader_next(r, rec)) {
        n = get_int16(&rec[0]);
        const int h = get_int16(&rec[2]);
        // The collage has five slots: a count or a mapping number outside 1..5
        // cannot come from this program, so the file is damaged.
        if (n < 1 || n > ifs::kMaxCollageMaps || h < 1 || h > ifs::kMaxCollageMaps)
            plat::fatal_error(plat::printable_name(name) + ": record " + std::to_string(r.count - 1) +
                              ": count or mapping number outside 1..5");
        read.maps[h] = ifs::mapping_from_bytes(&rec[4]);
    }
    plat::reader_close(r);
    if (n == 0) plat::fatal_error(plat::printable_name(name) + ": holds no collage mapping");
    c = read;
    return n;
}

void delete_files_no_longer_named(const std::string& name, bool with_collage_file) {
    if (stored_name_problem(name)) return;  // it never named a file of the store
    // Both inventories are read before anything is deleted: a missing one ends
    // the program while every file is still there.
    const bool collage_named = inventory_names(kCollageInventory, name);
    const bool polygon_named = inventory_names(kPolygonInventory, name);
    if (with_collage_file && !collage_named) erase_if_there(name);
    // A collage's polygon may be registered as a polygon of its own, and a
    // stored polygon may serve a collage of the same name.
    if (!collage_named && !polygon_named) erase_if_there(name + kPolygonSuffix);
}

void save_collage(State& s) {
    plat::console_clear();
    const std::string name = ask_stored_name(s, ask_for_collage_name, StoredFiles::collage_files);
    write_collage_file(name, s.user, s.n);
    write_polygon_file(name, s.polygon);
    register_polygon_name(s);
    plat::console_writeln(" Should the inventary file 'collages' be completely rewritten (y/n)?");
    append_inventory_name(kCollageInventory, name, kit::read_y_or_n());
}

bool read_collage(State& s) {
    plat::console_clear();
    plat::console_writeln("");
    const int last = list_inventory(kCollageInventory, " The following collages may be read from the file 'collages':");
    if (inventory_empty(last, kCollageInventory)) return false;
    const int16_t k = ask_inventory_number(s, " To be read is collage number k = ", static_cast<int16_t>(last), last);
    const std::string name = inventory_name(kCollageInventory, k);
    plat::console_newline();
    Collage c = s.user;
    const int n = read_collage_file(name, c);
    const Polygon p = read_polygon_file(name);
    s.user = c;
    s.n = static_cast<int16_t>(n);
    s.polygon = p;
    return true;
}

bool delete_collage(State& s) {
    plat::console_clear();
    plat::console_writeln("");
    const int last = list_inventory(kCollageInventory, " stored are the following collages:");
    if (inventory_empty(last, kCollageInventory)) return false;
    const int16_t k = ask_inventory_number(s, " delete the collage number k =", 0, last);
    plat::console_writeln("");
    plat::console_writeln(" do you indeed want to delete collage number " + kit::format_int(k, 0) + " (y/n) ?");
    if (kit::read_y_or_n()) delete_files_no_longer_named(remove_inventory_name(kCollageInventory, k), true);
    return true;
}

}  // namespace drovane
