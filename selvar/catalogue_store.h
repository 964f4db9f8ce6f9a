// The stored-screen catalogue's files: "apar", a file of 301-byte records,
// each naming a full-screen picture "apf<k>dat" by its stem "apf<k>"; and the
// changes that store, replace and remove entries without ever losing a
// picture the user kept. The dialogue of selvar/catalogue.cpp sits above it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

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

// Makes e (its name aside) entry n of entries, the catalogue as just read
// under the lock: n == entries.size() appends. Its picture is the screen of d.
void replace_entry(std::vector<CatalogueEntry>& entries, int n, const CatalogueEntry& e, dyn::Dyn& d);

// Removes entry n and its picture; the later entries move up one number.
void remove_entry(std::vector<CatalogueEntry>& entries, int n);

}  // namespace selvar
