#include "drovane/inventory.h"

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "kit/numbers.h"
#include "platform/file_names.h"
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

// The files the workshop itself keeps beside the stored ones.
const char* const kOwnFiles[] = {kPolygonInventory, kCollageInventory, "newf", "cancel", "screen0", "screen1"};

}  // namespace

const char* stored_name_problem(const std::string& name) {
    if (const char* problem = plat::file_name_problem(name, kPolygonSuffixLength)) return problem;
    for (const char* own : kOwnFiles)
        if (name == own) return "the name of one of the workshop's own files";
    // A collage's file is named as the collage: "x.pol" would overwrite the
    // file of the polygon "x".
    if (name.size() >= kPolygonSuffixLength &&
        name.compare(name.size() - kPolygonSuffixLength, kPolygonSuffixLength, kPolygonSuffix) == 0)
        return "a name ending in .pol is that of a polygon's file";
    return nullptr;
}

namespace {

// Anything of that name, a dangling link included: the writer's rename would
// replace it.
bool something_named(const std::string& name) {
    std::error_code ec;
    return std::filesystem::exists(std::filesystem::symlink_status(name, ec));
}

}  // namespace

const char* overwrite_problem(const std::string& name, StoredFiles files) {
    if (files == StoredFiles::collage_files && something_named(name) && !inventory_names(kCollageInventory, name))
        return "a file of that name is no stored collage";
    if (files != StoredFiles::none && something_named(name + kPolygonSuffix) &&
        !inventory_names(kPolygonInventory, name) && !inventory_names(kCollageInventory, name))
        return "that name's .pol file is no stored polygon";
    return nullptr;
}

int list_inventory(const char* inventory, const char* heading) {
    plat::RecordReader r = plat::reader_open(inventory, kNameRecordSize);
    plat::console_write(heading);
    NameRecord rec;
    int k = -1;
    while (plat::reader_next(r, rec)) {
        ++k;
        plat::console_newline();
        // A damaged name must not move the cursor or clear the page.
        plat::console_write("     " + plat::printable_name(name_of(rec)) + " ... " + kit::format_int(k, 0));
    }
    plat::reader_close(r);
    return k;
}

std::string inventory_name(const char* inventory, int k) {
    plat::RecordReader r = plat::reader_open(inventory, kNameRecordSize);
    NameRecord rec;
    for (int i = 0; i <= k; ++i)
        if (!plat::reader_next(r, rec)) plat::fatal_error(std::string(inventory) + ": no record " + std::to_string(k));
    plat::reader_close(r);
    const std::string name = name_of(rec);
    if (const char* problem = stored_name_problem(name))
        plat::fatal_error(std::string(inventory) + ": record " + std::to_string(k) + ": " + plat::printable_name(name) +
                          ": " + problem);
    return name;
}

bool inventory_names(const char* inventory, const std::string& name, int except) {
    plat::RecordReader r = plat::reader_open(inventory, kNameRecordSize);
    NameRecord rec;
    bool found = false;
    for (int i = 0; plat::reader_next(r, rec); ++i)
        if (i != except && name_of(rec) == name) found = true;
    plat::reader_close(r);
    return found;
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
