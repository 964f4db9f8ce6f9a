// The collage store: "collages" names the stored collages; each has a file of
// 40-byte mapping records named as the collage, and a polygon "<name>.pol".
#include <algorithm>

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
constexpr std::size_t kCollageFileLimit = kMappingRecordSize * ifs::kMaxCollageMaps;

using MappingRecord = uint8_t[kMappingRecordSize];

void put_int16(uint8_t* b, int v) {
    const uint16_t u = static_cast<uint16_t>(v);
    b[0] = static_cast<uint8_t>(u & 0xFF);
    b[1] = static_cast<uint8_t>(u >> 8);
}

int get_int16(const uint8_t* b) { return static_cast<int16_t>(b[0] | (b[1] << 8)); }

// Asked only within the save's dialogue, which Esc on the empty line leaves.
void ask_for_collage_name(State& s, std::string& name) {
    plat::console_write(" Choose a name for the new collage: ");
    name.clear();
    kit::edit_text_field(s.kit, plat::console_col(), plat::console_row(), name);
    plat::console_newline();
}

// The line under the question whether "collages" is to be rewritten: what the
// answer y loses of the list (the files stay; a later save of one of those
// names may replace them).
std::string forgotten_by_rewrite(const std::string& name) {
    std::vector<std::string> others;
    for (const std::string& listed : read_inventory(kCollageInventory))
        if (listed != name && std::find(others.begin(), others.end(), listed) == others.end()) others.push_back(listed);
    if (others.empty()) return " y: the list forgets no collage; it names no other";
    if (others.size() == 1) return " y: the list forgets its 1 other collage (its file stays); n keeps it";
    return " y: the list forgets its " + std::to_string(others.size()) +
           " other collages (their files stay); n keeps them";
}

// "" when data is a collage file: n records of one count n in 1..5, each
// mapping number 1..n once; the mappings go to c. Else why not.
std::string parse_collage(const std::vector<uint8_t>& data, Collage& c, int& n) {
    if (data.empty()) return "holds no collage mapping";
    if (data.size() % kMappingRecordSize != 0) return "file ends inside a record";
    const int records = static_cast<int>(data.size() / kMappingRecordSize);
    n = get_int16(&data[0]);
    bool seen[ifs::kMaxCollageMaps + 1] = {};
    for (int i = 0; i < records; ++i) {
        const uint8_t* rec = &data[static_cast<std::size_t>(i) * kMappingRecordSize];
        const int rn = get_int16(&rec[0]), h = get_int16(&rec[2]);
        // The collage has five slots: a count or a mapping number outside 1..5
        // cannot come from this program, so the file is damaged.
        if (rn < 1 || rn > ifs::kMaxCollageMaps || h < 1 || h > ifs::kMaxCollageMaps)
            return "record " + std::to_string(i) + ": count or mapping number outside 1..5";
        // Every mapping the count names must be in the file: the others would
        // be taken from whatever the slots held before.
        if (rn != n || h > n || seen[h])
            return "record " + std::to_string(i) + ": the records do not hold mappings 1.." + std::to_string(n) +
                   " once each";
        seen[h] = true;
        c.maps[h] = ifs::mapping_from_bytes(&rec[4]);
    }
    if (records != n) return std::to_string(records) + " records for a count of " + std::to_string(n);
    return "";
}

}  // namespace

bool is_collage_file(const std::string& file) {
    if (plat::file_kind(file) != plat::FileKind::regular) return false;
    std::vector<uint8_t> data;
    Collage c{};
    int n = 0;
    return plat::file_read_small(file, kCollageFileLimit, data) && parse_collage(data, c, n).empty();
}

void write_collage_file(StoreChange& change, const std::string& name, const Collage& c, int n) {
    std::vector<uint8_t> data;
    for (int h = 1; h <= n; ++h) {
        MappingRecord rec{};
        put_int16(&rec[0], n);
        put_int16(&rec[2], h);
        ifs::mapping_to_bytes(c.maps[h], &rec[4]);
        data.insert(data.end(), rec, rec + kMappingRecordSize);
    }
    change_write(change, name, std::move(data));
}

int read_collage_file(const std::string& name, Collage& c) {
    std::vector<uint8_t> data;
    if (!plat::file_read_small(name, kCollageFileLimit, data))
        plat::fatal_error(plat::printable_name(name) + ": larger than five collage mappings");
    Collage read = c;  // slots beyond the count keep what they held
    int n = 0;
    const std::string problem = parse_collage(data, read, n);
    if (!problem.empty()) plat::fatal_error(plat::printable_name(name) + ": " + problem);
    c = read;
    return n;
}

void save_collage(State& s) {
    plat::console_clear();
    // Held from the check of the name to the last inventory written.
    const StoreLock lock = lock_stores();
    if (lock.busy()) return say_stores_busy();
    // Esc on an empty name leaves the save as the answer n would, saying so:
    // nothing is written, the lock goes with the return.
    std::string name, polygon_name;
    if (kit::backed_out(s.kit, [&] {
            name = ask_stored_name(s, ask_for_collage_name, StoredFiles::collage_files);
            polygon_name = ask_name_to_register(s, name);
        }))
        return say_nothing_stored();
    plat::console_writeln(" Should the inventary file 'collages' be completely rewritten (y/n)?");
    plat::console_writeln(forgotten_by_rewrite(name));
    const bool start_new = kit::read_y_or_n();
    // Every answer is in before anything is written; the save is one change
    // of the stores, finished or never begun whatever stops it.
    StoreChange change;
    write_collage_file(change, name, s.user, s.n);
    write_polygon_file(change, name, s.polygon);
    append_inventory_name(change, kCollageInventory, name, start_new);
    append_inventory_name(change, kPolygonInventory, polygon_name);
    commit_change(change);
}

bool read_collage(State& s) {
    plat::console_clear();
    plat::console_writeln("");
    const std::optional<ListedChoice> chosen =
        choose_listed(s, kCollageInventory, " The following collages may be read from the file 'collages':",
                      " To be read is collage number k = ", false);
    if (!chosen) return false;
    StoreLock lock;
    const std::optional<std::string> name = lock_chosen_for_reading(lock, kCollageInventory, *chosen, true);
    if (!name) return false;
    Collage c = s.user;
    const int n = read_collage_file(*name, c);
    const Polygon p = read_polygon_file(*name);
    s.user = c;
    s.n = static_cast<int16_t>(n);
    s.polygon = p;
    return true;
}

bool delete_collage(State& s) {
    plat::console_clear();
    plat::console_writeln("");
    const std::optional<ListedChoice> chosen = choose_listed(
        s, kCollageInventory, " stored are the following collages:", " delete the collage number k =", true);
    if (!chosen) return false;
    const int16_t k = chosen->k;
    plat::console_writeln("");
    plat::console_writeln(" do you indeed want to delete collage number " + kit::format_int(k, 0) + " (y/n) ?");
    if (!kit::read_y_or_n()) return true;
    StoreLock lock;
    if (!lock_chosen(lock, kCollageInventory, chosen->listed, k)) return false;
    delete_stored(kCollageInventory, k);
    return true;
}

}  // namespace drovane
