// The catalogue's files and their changes.
//
// No change may lose a picture that the user kept, even when the program is
// killed part way or the disk fills up. So "apar" is never rewritten in place:
// every change writes the whole catalogue to a new version and renames it over
// the old one, and pictures are written the same way. A change runs in stages:
//   1. new picture data goes to the side file "apf<k>newdat", which no record
//      names (stores only);
//   2. the picture the change drops (the deleted or overwritten entry's
//      "apf<k>dat") is moved aside to "apf<k>gonedat";
//   3. the new catalogue is committed in one atomic replace; its records still
//      name the files as they lie on disk, so every picture stays reachable;
//   4. the picture set aside is erased;
//   5. renumbering: each record whose picture is not yet "apf<position>dat"
//      has its file renamed onto that name, and the catalogue is committed
//      again, one record at a time.
// A rename never goes onto an existing file (an exclusive rename), so nothing
// a record or the user holds is ever overwritten; a record that cannot take
// its own name keeps the one it has, and is shown by it.
// The repair that runs whenever the catalogue is opened finishes what an
// interrupted change left, and only that: a picture set aside before its
// commit is put back, one set aside or written beside a commit that never
// came is erased, and records with the two names renumbering leaves behind (a
// deletion's former number "apf<k+1>", a store's "apf<k>new") are renamed, or
// adopt their picture when the kill came between its rename and the commit.
// Names that do not follow the numbering are shown as they are.
// Stores, deletions and the repair take the catalogue's advisory lock, so that
// two instances in one directory never write through each other.
#include "selvar/catalogue_store.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "kit/real48.h"
#include "platform/file_names.h"
#include "platform/files.h"
#include "platform/program.h"
#include "platform/record_stream.h"

namespace selvar {

namespace {

constexpr std::size_t kRecordSize = 301;
const char* const kCatalogue = kCatalogueFile;
const char* const kScratch = "newpar";

using Entry = CatalogueEntry;

void encode(const Entry& e, uint8_t* b) {
    // The filler after the name is zeros, so equal entries are equal bytes.
    std::memset(b, 0, kRecordSize);
    const std::size_t n = e.screen_name.size() < 255 ? e.screen_name.size() : 255;
    b[0] = static_cast<uint8_t>(n);
    std::memcpy(b + 1, e.screen_name.data(), n);
    b[256] = static_cast<uint8_t>(e.colour_type);
    kit::real48_put(b + 257, e.w.x_min);
    kit::real48_put(b + 263, e.w.x_max);
    kit::real48_put(b + 269, e.w.y_min);
    kit::real48_put(b + 275, e.w.y_max);
    kit::real48_put(b + 281, e.r);
    const auto u = static_cast<uint16_t>(e.numits);
    b[287] = static_cast<uint8_t>(u & 0xFF);
    b[288] = static_cast<uint8_t>(u >> 8);
    kit::real48_put(b + 289, 0.0);  // a point that is written and never read
    kit::real48_put(b + 295, 0.0);
}

Entry decode(const uint8_t* b) {
    Entry e;
    e.screen_name.assign(reinterpret_cast<const char*>(b + 1), b[0]);
    e.colour_type = static_cast<char>(b[256]);
    e.w = {kit::real48_get(b + 257), kit::real48_get(b + 263), kit::real48_get(b + 269), kit::real48_get(b + 275)};
    e.r = kit::real48_get(b + 281);
    e.numits = static_cast<int16_t>(static_cast<uint16_t>(b[287] | (b[288] << 8)));
    return e;
}

std::vector<uint8_t> encode_all(const std::vector<Entry>& entries) {
    std::vector<uint8_t> data(entries.size() * kRecordSize);
    for (std::size_t i = 0; i < entries.size(); ++i) encode(entries[i], &data[i * kRecordSize]);
    return data;
}

constexpr int kMaxEntries = kMaxCatalogueEntries;

// Read record by record, so that a catalogue too long to number is refused
// before it is held in memory.
std::vector<Entry> read_catalogue() {
    plat::RecordReader r = plat::reader_open(kCatalogue, kRecordSize);
    std::vector<Entry> entries;
    uint8_t b[kRecordSize];
    while (plat::reader_next(r, b)) {
        if (entries.size() == kMaxEntries) plat::fatal_error(std::string(kCatalogue) + ": more than 32767 entries");
        entries.push_back(decode(b));
    }
    return entries;
}

void commit(const std::vector<Entry>& entries) {
    const std::vector<uint8_t> data = encode_all(entries);
    plat::file_replace(kCatalogue, data.data(), data.size());
}

std::string stem_of(long k) { return "apf" + std::to_string(k); }
std::string side_stem_of(long k) { return stem_of(k) + "new"; }
std::string set_aside_stem_of(long k) { return stem_of(k) + "gone"; }

// name = "apf" + k + tail, with k written as stem_of writes it.
bool numbered(const std::string& name, const std::string& tail, long& k) {
    if (name.size() <= 3 + tail.size() || name.compare(0, 3, "apf") != 0 ||
        name.compare(name.size() - tail.size(), tail.size(), tail) != 0)
        return false;
    const std::string digits = name.substr(3, name.size() - 3 - tail.size());
    if (digits.size() > 5 || (digits.size() > 1 && digits[0] == '0')) return false;
    k = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return false;
        k = k * 10 + (c - '0');
    }
    return true;
}

// How many records name each stem.
struct NameCount {
    std::unordered_map<std::string, int> count;
    explicit NameCount(const std::vector<Entry>& entries) {
        for (const Entry& e : entries) ++count[e.screen_name];
    }
    int of(const std::string& stem) const {
        const auto it = count.find(stem);
        return it == count.end() ? 0 : it->second;
    }
    void rename(const std::string& from, const std::string& to) {
        --count[from];
        ++count[to];
    }
};

// Stage 5, in a change and in the repair: see the comment at the top.
void renumber(std::vector<Entry>& entries) {
    NameCount names(entries);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const long k = static_cast<long>(i);
        const std::string own = stem_of(k);
        Entry& e = entries[i];
        if (e.screen_name == own) continue;
        if (e.screen_name != stem_of(k + 1) && e.screen_name != side_stem_of(k)) continue;
        if (names.of(e.screen_name) > 1 || names.of(own) > 0) continue;
        const std::string from = e.screen_name + "dat", to = own + "dat";
        if (plat::file_exists(from)) {
            if (!plat::file_rename_new(from, to)) continue;
        } else if (!plat::file_exists(to)) {
            continue;  // the picture is missing: showing it says so
        }
        names.rename(e.screen_name, own);
        e.screen_name = own;
        commit(entries);
    }
}

// Stage 2 for the entry that the coming commit drops from position k; the
// picture stays where it is when it does not carry its own number there or
// another record names it. Returns the name the picture has now ("" for none).
std::string set_aside(const std::vector<Entry>& after, const Entry& gone, long k) {
    plat::require_file_name(gone.screen_name, 3);
    const std::string picture = gone.screen_name + "dat";
    if (NameCount(after).of(gone.screen_name) > 0 || !plat::file_exists(picture)) return "";
    if (gone.screen_name != stem_of(k)) return picture;
    const std::string aside = set_aside_stem_of(k) + "dat";
    return plat::file_rename_new(picture, aside) ? aside : picture;
}

// Stage 4.
void erase_dropped(const std::string& picture) {
    if (!picture.empty()) plat::file_erase(picture);
}

// The repair's first part: pictures set aside and side files of changes that
// did not finish. A picture set aside goes back when its record still names
// it and its place is free (its commit never came); otherwise it, and a side
// file that no record names, belonged to a change that is over.
void finish_interrupted_changes(const std::vector<Entry>& entries) {
    const NameCount names(entries);
    for (const std::string& file : plat::regular_files_in_directory()) {
        long k = 0;
        const std::string stem = file.substr(0, file.size() > 3 ? file.size() - 3 : 0);
        if (names.of(stem) > 0) continue;
        if (numbered(file, "gonedat", k)) {
            const std::string own = stem_of(k);
            const bool uncommitted = k < static_cast<long>(entries.size()) &&
                                     entries[static_cast<std::size_t>(k)].screen_name == own;
            if (uncommitted && plat::file_rename_new(file, own + "dat")) continue;
            plat::file_erase(file);
        } else if (numbered(file, "newdat", k)) {
            plat::file_erase(file);
        }
    }
}

// The files the catalogue writes through a temporary: once the lock is held,
// their temporaries are leftovers of its own. Pictures only ever reach their
// own and their set-aside names by a rename, so a temporary of such a name is
// not the catalogue's to remove.
bool catalogue_file(void*, const std::string& name) {
    long k = 0;
    return name == kCatalogue || name == kScratch || numbered(name, "newdat", k);
}

}  // namespace

std::vector<Entry> repair_catalogue() {
    plat::writer_remove_leftovers_if(catalogue_file, nullptr);
    std::vector<Entry> entries = read_catalogue();
    finish_interrupted_changes(entries);
    renumber(entries);
    return entries;
}


// Another instance storing or deleting holds the lock for the whole change; a
// short one is waited for, a long one (its user answering a question) is
// reported and nothing is done.
CatalogueLock lock_catalogue() { return {plat::store_lock(kCatalogue)}; }

bool catalogue_exists() { return plat::file_exists(kCatalogue); }

void replace_entry(std::vector<Entry>& entries, int n, const Entry& e, dyn::Dyn& d) {
    const int count = static_cast<int>(entries.size());
    // The picture goes to a file that no record names; only the commit makes
    // it entry n, and the renumbering then gives it its own name.
    Entry stored = e;
    stored.screen_name = side_stem_of(n);
    dyn::save_pixel_rectangle(d, d.kit.m.max_x, d.kit.m.max_y, stored.screen_name + "dat");
    std::string dropped;
    if (n == count) {
        entries.push_back(stored);
    } else {
        const Entry old = entries[static_cast<std::size_t>(n)];
        entries[static_cast<std::size_t>(n)] = stored;
        dropped = set_aside(entries, old, n);
    }
    commit(entries);
    erase_dropped(dropped);
    renumber(entries);
}

void remove_entry(std::vector<Entry>& entries, int n) {
    const Entry gone = entries[static_cast<std::size_t>(n)];
    entries.erase(entries.begin() + n);
    // "newpar", the shortened catalogue, is still written and left in the
    // directory; the program never reads it back.
    const std::vector<uint8_t> data = encode_all(entries);
    plat::file_replace(kScratch, data.data(), data.size());

    const std::string dropped = set_aside(entries, gone, n);
    commit(entries);
    erase_dropped(dropped);
    renumber(entries);
}

}  // namespace selvar
