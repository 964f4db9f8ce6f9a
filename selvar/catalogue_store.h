// The stored-screen catalogue's files: "apar", a file of 301-byte records,
// each naming a full-screen picture "apf<k>dat" by its stem "apf<k>"; and the
// changes that store, replace and remove entries without ever losing a
// picture the user kept. The dialogue of selvar/catalogue.cpp sits above it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dynamics/deep_zoom.h"
#include "dynamics/dynamics.h"
#include "platform/files.h"

namespace selvar {

constexpr const char* kCatalogueFile = "apar";
// Entry numbers are 16-bit: a catalogue holds at most this many entries, so
// that every entry and the number of an appended one can be numbered.
constexpr int kMaxCatalogueEntries = 32767;

struct CatalogueEntry {
    std::string screen_name;  // stem of the picture file
    char colour_type = 'e';   // e: blue, f: escape time colour chart
    kit::WorldWindow w;
    double r = 2;
    int16_t numits = 100;
};

// Held for every change and for the repair, so that two instances in one
// directory never write through each other.
struct CatalogueLock {
    plat::FileLock lock;
    bool busy() const { return lock.busy; }
};
CatalogueLock lock_catalogue();

bool catalogue_exists();

// Reads the catalogue, repaired first if an earlier run was stopped part way.
// The caller holds the lock.
std::vector<CatalogueEntry> repair_catalogue();

// The window and escape time bound of a deep picture, with every digit.
struct ExactView {
    dyn::ExactWindow w;
    int64_t numits = 100;  // 0 .. dyn::kDeepNumitsMax
};

// Sets e's window to the 6-byte reals nearest to exact's corners and its
// numits to exact's, or the largest a record holds when that is smaller.
// True when e then holds exact exactly. Corners that are not decimal numbers
// end the program.
bool record_values(const ExactView& exact, CatalogueEntry& e);

// Makes e (its name aside) entry n of entries, the catalogue as just read
// under the lock: n == entries.size() appends. Its picture is the screen of d.
// With exact, the record holds exact's nearest values (record_values) and,
// unless they are exact's own, the entry's sidecar "<stem>deep" holds exact;
// a sidecar under number n that the new entry does not bring goes with the
// change.
void replace_entry(std::vector<CatalogueEntry>& entries, int n, const CatalogueEntry& e, dyn::Dyn& d,
                   const ExactView* exact = nullptr);

// Removes entry n, its picture and its sidecar; the later entries move up
// one number with theirs.
void remove_entry(std::vector<CatalogueEntry>& entries, int n);

// The exact view of entry e from its sidecar. False, and e's own values
// stand, when it has none, or the sidecar is not a regular file, is larger
// than a sidecar can be, does not parse, or does not round to e's window and
// numits (it is then not e's).
bool read_sidecar(const CatalogueEntry& e, ExactView& exact);

}  // namespace selvar
