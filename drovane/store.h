// A change of the stores (a save, a store, a registration, a deletion) is
// gathered in memory while its answers come in and then made in one step: the
// files it writes, the inventories as it leaves them, the files it erases.
// A change of more than one file is first written whole to the journal
// "stores.journal" (one atomic replace); then the files are written, the
// inventories replaced and the files erased, and the journal goes. Whenever
// the stores are next opened, a journal that is still there is done again from
// its start: writes replace whole files and erasing a file already gone is
// nothing, so doing it twice ends as doing it once. A change is thus finished,
// or it never began (a kill or a failure before its journal was in place), and
// the inventories name exactly the files that exist.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace drovane {

constexpr const char* kJournal = "stores.journal";

// What an erased file must still parse as when it is erased: a file of
// another kind under that name is not the store's (a user's file put there
// since), and stays.
enum class ErasedKind : uint8_t { collage, polygon };

using NameRecord = std::array<uint8_t, 256>;

struct StoreChange {
    struct Write {
        std::string file;
        std::vector<uint8_t> data;
    };
    struct Erase {
        std::string file;
        ErasedKind kind;
    };
    struct Inventory {
        std::string file;
        std::vector<NameRecord> records;
    };
    std::vector<Write> writes;         // collage and polygon files, in order
    std::vector<Inventory> inventories; // as the change leaves them, read when first touched
    std::vector<Erase> erases;
};

// The inventory as change leaves it so far (read from its file when first
// touched; with start_new it starts empty and the file is not read).
std::vector<NameRecord>& changed_inventory(StoreChange& change, const char* inventory, bool start_new = false);
void change_write(StoreChange& change, const std::string& file, std::vector<uint8_t> data);
void change_erase(StoreChange& change, const std::string& file, ErasedKind kind);
// Makes the change (see the top). The caller holds the store lock.
void commit_change(const StoreChange& change);

// Finishes the change whose journal an earlier run left, if any; the caller
// holds the store lock. A journal that does not parse ends the program with
// the one-line file error: it was written whole or not at all.
void finish_interrupted_change();

}  // namespace drovane
