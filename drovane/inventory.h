// The two inventories of the workshop, "polygons" and "collages": files of
// 256-byte name records (a length byte, then up to 255 characters), numbered
// from 0 in file order. Every change of the stores is gathered in a
// StoreChange and made as one (drovane/store.h): an interrupted or failed
// change is finished when the stores are next opened, so the inventories
// always name exactly the files that the changes made.
//
// The stores share the working directory with the other programs of the
// suite: a name is stored only when no program declares its files, and a
// file is replaced or erased as a stored collage or polygon only when the
// inventories name it or it parses as one. Every change of either store
// holds the one store lock from its first check to its last write.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "drovane/store.h"
#include "platform/file_names.h"
#include "platform/files.h"

namespace drovane {

// The workshop's declaration of its files (drovane/files.cpp).
extern const plat::ProgramFiles kFiles;

constexpr const char* kPolygonInventory = "polygons";
constexpr const char* kCollageInventory = "collages";
constexpr std::size_t kNameRecordSize = 256;
constexpr const char* kPolygonSuffix = ".pol";
constexpr std::size_t kPolygonSuffixLength = 4;

// "" when name may name a stored polygon or collage: a plain file name in the
// current directory that stays one with ".pol" appended; none of the
// workshop's own files (a collage saved as "collages" would overwrite the
// inventory), nor ending in ".pol"; not of the form of a temporary or lock;
// and neither name nor "<name>.pol" a file that another program declares.
// Else a short reason.
std::string stored_name_problem(const std::string& name);

// Whether file is a regular file that parses as a collage file (as a polygon
// file): only such a file is replaced or erased as one.
bool is_collage_file(const std::string& file);
bool is_polygon_file(const std::string& file);

// What a typed name is about to be written as.
enum class StoredFiles : uint8_t {
    none,          // only an inventory record
    polygon_file,  // "<name>.pol", a stored polygon
    collage_files, // the collage file name and "<name>.pol", its polygon
};
// "" when writing files under name replaces only what belongs to the store
// being written: a collage file that "collages" names or that parses as one
// (of the store's format, though no record names it), a polygon file of that
// store, or nothing.
// A stored polygon is never replaced by a collage's polygon, nor a collage's
// polygon by a stored polygon: the two kinds share one namespace. Else a
// short reason. The caller holds the store lock.
std::string overwrite_problem(const std::string& name, StoredFiles files);

// Held for the whole of every change of the stores, and while a stored
// collage or polygon is read (its two files and its record agree). Taking
// it finishes a change that an earlier run left (drovane/store.h) and removes
// the temporaries that only the stores make: of the inventories, of the
// journal, and of the files the unfinished change wrote.
struct StoreLock {
    plat::FileLock lock;
    bool busy() const { return lock.busy; }
};
StoreLock lock_stores();
// Says on the console that another program holds the stores, and waits for a key.
void say_stores_busy();

// Every name of the inventory, in order.
std::vector<std::string> read_inventory(const char* inventory);
// Writes heading, then for every record, after a line end, "     ", the name,
// " ... " and its number. Returns the names listed.
std::vector<std::string> list_inventory(const char* inventory, const char* heading);
// After the user chose record k from listed: takes the lock into lock and
// checks that record k is still listed[k]; false, after saying why with a key
// awaited, when the stores are busy or the inventory changed.
bool lock_chosen(StoreLock& lock, const char* inventory, const std::vector<std::string>& listed, int k);
// A name read from record k that fails stored_name_problem ends the program
// with the one-line file error: the inventory is damaged.
void require_stored_name(const char* inventory, int k, const std::string& name);
// Whether some record other than record `except` holds name.
bool inventory_names(const char* inventory, const std::string& name, int except = -1);
// Appends name with change; with start_new the inventory holds only name afterwards.
void append_inventory_name(StoreChange& change, const char* inventory, const std::string& name,
                           bool start_new = false);
// Appends name as a change of its own (one atomic replace).
void append_inventory_name(const char* inventory, const std::string& name);
// Removes record k with change, the later records moving up one number;
// returns its name ("" when there is no record k).
std::string remove_inventory_name(StoreChange& change, const char* inventory, int k);
// Whether the inventory as change leaves it names name.
bool change_names(StoreChange& change, const char* inventory, const std::string& name);
// Removes record k of the inventory ("collages" or "polygons") and, in the
// same change, the files no inventory names afterwards: "<name>.pol", and for
// a collage its collage file, each only when it parses as such a file. A name
// that may not be stored deletes nothing. Each file kept says so on one line,
// and a key is awaited once the change is made.
void delete_stored(const char* inventory, int k);

}  // namespace drovane
