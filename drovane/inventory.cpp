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

using NameRecord = uint8_t[kNameRecordSize];

std::string name_of(const NameRecord& r) { return std::string(reinterpret_cast<const char*>(&r[1]), r[0]); }

void put_name(plat::RecordWriter& w, const std::string& name) {
    NameRecord r{};
    // Typed names are at most one console line; names come from nowhere else.
    const std::size_t n = name.size() < kNameRecordSize ? name.size() : kNameRecordSize - 1;
    r[0] = static_cast<uint8_t>(n);
    std::memcpy(&r[1], name.data(), n);
    plat::writer_put(w, r);
}

bool ends_with_pol(const std::string& name) {
    return name.size() >= kPolygonSuffixLength &&
           name.compare(name.size() - kPolygonSuffixLength, kPolygonSuffixLength, kPolygonSuffix) == 0;
}

// The files of the stores, whose temporaries are leftovers once the lock is
// held: the inventories, and every name a collage or "<name>.pol" may have.
bool store_file(void*, const std::string& target) {
    if (target == kPolygonInventory || target == kCollageInventory) return true;
    if (ends_with_pol(target)) return stored_name_problem(target.substr(0, target.size() - kPolygonSuffixLength)).empty();
    return stored_name_problem(target).empty();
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
    // Named by neither inventory: a file that parses as a polygon was left by
    // a save that did not finish; anything else is not the store's.
    if (!collage && !polygon && plat::file_exists(pol) && !is_polygon_file(pol))
        return "that name's .pol file is no stored polygon";
    return "";
}

StoreLock lock_stores() {
    // One lock for both stores: saving a collage changes both.
    StoreLock l{plat::store_lock(kCollageInventory)};
    if (!l.busy()) plat::writer_remove_leftovers_if(store_file, nullptr);
    return l;
}

void say_stores_busy() { kit::say_busy_on_console({"The stores", true}); }

std::vector<std::string> read_inventory(const char* inventory) {
    plat::RecordReader r = plat::reader_open(inventory, kNameRecordSize);
    std::vector<std::string> names;
    NameRecord rec;
    // A record is 256 bytes: an inventory held in memory is what a listing shows anyway.
    while (plat::reader_next(r, rec)) names.push_back(name_of(rec));
    plat::reader_close(r);
    return names;
}

std::vector<std::string> list_inventory(const char* inventory, const char* heading) {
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

void append_inventory_name(const char* inventory, const std::string& name, bool start_new) {
    plat::RecordWriter w = plat::writer_begin(inventory, kNameRecordSize);
    if (!start_new) {
        // The inventory is expected to exist: a missing one is a file error,
        // never silently a new inventory that forgets every stored name.
        plat::RecordReader r = plat::reader_open(inventory, kNameRecordSize);
        NameRecord rec;
        while (plat::reader_next(r, rec)) plat::writer_put(w, rec);
        plat::reader_close(r);
    }
    put_name(w, name);
    plat::writer_commit(w);
}

std::string remove_inventory_name(const char* inventory, int k) {
    plat::RecordReader r = plat::reader_open(inventory, kNameRecordSize);
    plat::RecordWriter w = plat::writer_begin(inventory, kNameRecordSize);
    NameRecord rec;
    std::string removed;
    for (int i = 0; plat::reader_next(r, rec); ++i) {
        if (i == k)
            removed = name_of(rec);
        else
            plat::writer_put(w, rec);
    }
    plat::reader_close(r);
    plat::writer_commit(w);
    return removed;
}

}  // namespace drovane
