// The two inventories of the workshop, "polygons" and "collages": files of
// 256-byte name records (a length byte, then up to 255 characters), numbered
// from 0 in file order. Every change rewrites the whole inventory through the
// platform's crash-safe writer, so an interrupted or failed change leaves the
// old inventory or the new one, never a damaged one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace drovane {

constexpr const char* kPolygonInventory = "polygons";
constexpr const char* kCollageInventory = "collages";
constexpr std::size_t kNameRecordSize = 256;
constexpr const char* kPolygonSuffix = ".pol";
constexpr std::size_t kPolygonSuffixLength = 4;

// nullptr when name may name a stored polygon or collage: a plain file name in
// the current directory that stays one with ".pol" appended, and none of the
// workshop's own files (a collage saved as "collages" would overwrite the
// inventory), nor ending in ".pol". Else a short reason.
const char* stored_name_problem(const std::string& name);

// What a typed name is about to be written as.
enum class StoredFiles : uint8_t {
    none,          // only an inventory record
    polygon_file,  // "<name>.pol"
    collage_files, // the collage file name and "<name>.pol"
};
// nullptr when writing files under name replaces only files of the stores:
// the collage file when "collages" names it, "<name>.pol" when an inventory
// names it, or files not there yet. Else a short reason (a file of another
// program or of the user would be overwritten).
const char* overwrite_problem(const std::string& name, StoredFiles files);

// Writes heading, then for every record, after a line end, "     ", the name,
// " ... " and its number. Returns the last number, -1 for an empty inventory.
int list_inventory(const char* inventory, const char* heading);
// The name of record k; a record beyond the end, or a name that fails
// stored_name_problem, ends the program with the one-line file error.
std::string inventory_name(const char* inventory, int k);
// Whether some record other than record `except` holds name.
bool inventory_names(const char* inventory, const std::string& name, int except = -1);
// Appends name; with start_new the inventory holds only name afterwards.
void append_inventory_name(const char* inventory, const std::string& name, bool start_new = false);
// Removes record k, the later records moving up one number; returns its name.
std::string remove_inventory_name(const char* inventory, int k);

}  // namespace drovane
