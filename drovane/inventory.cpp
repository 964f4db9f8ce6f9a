#include "drovane/inventory.h"

#include <cstdint>
#include <cstring>

#include "kit/numbers.h"
#include "kit/store_lock.h"
#include "platform/file_names.h"
#include "platform/files.h"
#include "platform/program.h"
#include "platform/record_stream.h"
#include "platform/screen.h"

namespace drovane {

namespace {

std::string name_of(const NameRecord& r) { return std::string(reinterpret_cast<const char*>(&r[1]), r[0]); }

NameRecord record_of(const std::string& name) {
    NameRecord r{};
    // Typed names are at most one console line; names come from nowhere else.
    const std::size_t n = name.size() < kNameRecordSize ? name.size() : kNameRecordSize - 1;
    r[0] = static_cast<uint8_t>(n);
    std::memcpy(&r[1], name.data(), n);
    return r;
}

bool ends_with_pol(const std::string& name) {
    return name.size() >= kPolygonSuffixLength &&
           name.compare(name.size() - kPolygonSuffixLength, kPolygonSuffixLength, kPolygonSuffix) == 0;
}

}  // namespace

std::string stored_name_problem(const std::string& name) {
    if (const char* problem = plat::file_name_problem(name, kPolygonSuffixLength)) return problem;
    // A collage's file is named as the collage: "x.pol" would overwrite the
    // file of the polygon "x".
    if (ends_with_pol(name)) return "a name ending in .pol is that of a polygon's file";
    if (plat::declares_file(kFiles, name)) return "the name of one of the workshop's own files";
    for (const std::string& file : {name, name + kPolygonSuffix})
        if (const char* owner = plat::suite_file_owner(file, &kFiles))
            return "the name of a file of the program " + std::string(owner);
    // The clean-up of the stores and of other programs removes such files.
    if (plat::temporary_or_lock_form(name)) return "the form of a temporary or lock file";
    return "";
}

std::string overwrite_problem(const std::string& name, StoredFiles files) {
    if (files == StoredFiles::none) return "";
    const bool collage = inventory_names(kCollageInventory, name);
    const bool polygon = inventory_names(kPolygonInventory, name);
    const std::string pol = name + kPolygonSuffix;
    if (files == StoredFiles::collage_files) {
        if (polygon && !collage) return "a stored polygon has that name";
        if (!collage && plat::file_exists(name) && !is_collage_file(name)) return "a file of that name is no stored collage";
    } else if (collage) {
        return "a stored collage has that name";
    }
    // Named by neither inventory: a file that parses as a polygon is of the
    // store's format and may be replaced; anything else is not the store's.
    if (!collage && !polygon && plat::file_exists(pol) && !is_polygon_file(pol))
        return "that name's .pol file is no stored polygon";
    return "";
}

namespace {

// Under the lock: what an earlier run left part way is finished or removed.
void settle_stores() {
    finish_interrupted_change();
    // Every other file the stores write is written by a journaled change,
    // whose finishing removed its temporaries: what remains of the form of
    // a temporary is the user's, even under a stored name.
    plat::writer_remove_leftovers_of({kCollageInventory, kPolygonInventory, kJournal});
}

}  // namespace

StoreLock lock_stores() {
    // One lock for both stores: saving a collage changes both.
    StoreLock l{plat::store_lock(kCollageInventory)};
    if (!l.busy()) settle_stores();
    return l;
}

void say_stores_busy() { kit::say_busy_on_console({"The stores", true}); }

std::vector<std::string> read_inventory(const char* inventory) {
    plat::RecordReader r = plat::reader_open(inventory, kNameRecordSize);
    std::vector<std::string> names;
    NameRecord rec;
    // A record is 256 bytes: an inventory held in memory is what a listing shows anyway.
    while (plat::reader_next(r, rec.data())) names.push_back(name_of(rec));
    plat::reader_close(r);
    return names;
}

std::vector<std::string> list_inventory(const char* inventory, const char* heading) {
    // What an earlier run left part way is settled before anything is
    // listed; an instance holding the stores is not waited for: its change
    // is its own to finish, and the choice is checked again under the lock.
    if (const plat::FileLock lock = plat::file_lock(kCollageInventory, 0); !lock.busy) settle_stores();
    const std::vector<std::string> names = read_inventory(inventory);
    plat::console_write(heading);
    for (std::size_t k = 0; k < names.size(); ++k) {
        plat::console_newline();
        // A damaged name must not move the cursor or clear the page.
        plat::console_write("     " + plat::printable_name(names[k]) + " ... " + kit::format_int(static_cast<int>(k), 0));
    }
    return names;
}

namespace {

// Under the lock: whether record k still holds listed[k] (the listing the
// user chose from); false after saying so on the console, with a key awaited.
bool still_listed(const char* inventory, const std::vector<std::string>& listed, int k) {
    const std::vector<std::string> now = read_inventory(inventory);
    const auto i = static_cast<std::size_t>(k);
    if (i < now.size() && i < listed.size() && now[i] == listed[i]) return true;
    plat::console_newline();
    plat::console_writeln(std::string(" '") + inventory +
                          "' was changed by another program; nothing was done; press any key");
    plat::read_key();
    return false;
}

}  // namespace

bool lock_chosen(StoreLock& lock, const char* inventory, const std::vector<std::string>& listed, int k) {
    lock = lock_stores();
    if (lock.busy()) {
        say_stores_busy();
        return false;
    }
    return still_listed(inventory, listed, k);
}

void require_stored_name(const char* inventory, int k, const std::string& name) {
    const std::string problem = stored_name_problem(name);
    if (!problem.empty())
        plat::fatal_error(std::string(inventory) + ": record " + std::to_string(k) + ": " + plat::printable_name(name) +
                          ": " + problem);
}

bool inventory_names(const char* inventory, const std::string& name, int except) {
    const std::vector<std::string> names = read_inventory(inventory);
    for (std::size_t i = 0; i < names.size(); ++i)
        if (static_cast<int>(i) != except && names[i] == name) return true;
    return false;
}

void append_inventory_name(StoreChange& change, const char* inventory, const std::string& name, bool start_new) {
    changed_inventory(change, inventory, start_new).push_back(record_of(name));
}

void append_inventory_name(const char* inventory, const std::string& name) {
    StoreChange change;
    append_inventory_name(change, inventory, name);
    commit_change(change);
}

std::string remove_inventory_name(StoreChange& change, const char* inventory, int k) {
    std::vector<NameRecord>& records = changed_inventory(change, inventory);
    if (k < 0 || static_cast<std::size_t>(k) >= records.size()) return "";
    const std::string removed = name_of(records[static_cast<std::size_t>(k)]);
    records.erase(records.begin() + k);
    return removed;
}

bool change_names(StoreChange& change, const char* inventory, const std::string& name) {
    for (const NameRecord& r : changed_inventory(change, inventory))
        if (name_of(r) == name) return true;
    return false;
}

namespace {

// Whether the inventory, as change leaves it, names name.
bool named_after(StoreChange& change, const char* inventory, const std::string& name) {
    for (const StoreChange::Inventory& inv : change.inventories)
        if (inv.file == inventory) return change_names(change, inventory, name);
    return inventory_names(inventory, name);
}

// Erases file with the change when it is of its kind; otherwise says that
// only the record went.
void erase_stored(StoreChange& change, const std::string& file, ErasedKind kind, bool& noted) {
    const plat::FileKind there = plat::file_kind(file);
    // Already gone (a name registered without its file) is what deleting wants.
    if (there == plat::FileKind::absent) return;
    const bool collage = kind == ErasedKind::collage;
    if (there == plat::FileKind::regular && (collage ? is_collage_file(file) : is_polygon_file(file)))
        return change_erase(change, file, kind);
    plat::console_newline();
    plat::console_write(" ");
    plat::console_write(plat::printable_name(file) + " kept: no " + (collage ? "collage" : "polygon") + " file");
    noted = true;
}

}  // namespace

void delete_stored(const char* inventory, int k) {
    const bool with_collage_file = std::strcmp(inventory, kCollageInventory) == 0;
    StoreChange change;
    const std::string name = remove_inventory_name(change, inventory, k);
    bool noted = false;
    const std::string problem = stored_name_problem(name);
    if (!problem.empty()) {
        // It never named a file of the store: only the record goes.
        plat::console_newline();
        plat::console_write(" ");
        plat::console_write(plat::printable_name(name) + " kept: " + problem);
        noted = true;
    } else {
        // Both inventories are read before anything is deleted: a missing one
        // ends the program while every file is still there.
        const bool collage_named = named_after(change, kCollageInventory, name);
        const bool polygon_named = named_after(change, kPolygonInventory, name);
        if (with_collage_file && !collage_named) erase_stored(change, name, ErasedKind::collage, noted);
        // A collage's polygon may be registered as a polygon of its own, and a
        // stored polygon may serve a collage of the same name.
        if (!collage_named && !polygon_named)
            erase_stored(change, name + kPolygonSuffix, ErasedKind::polygon, noted);
    }
    commit_change(change);
    if (noted) {
        plat::console_newline();
        plat::console_write(" Only the record was removed; press any key");
        plat::read_key();
    }
}

}  // namespace drovane
