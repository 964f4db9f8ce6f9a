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
//
// A deep picture's record holds the nearest 6-byte reals of its window and
// numits up to 32767; its sidecar "<stem>deep" holds them with every digit.
// The sidecar goes through each stage beside its picture ("apf<k>newdeep",
// "apf<k>gonedeep"), is put back or erased with it, and in the renumbering is
// renamed after its picture and before the commit: a sidecar under a
// record's new name is its own only when its picture has moved there too.
// A store under number k also sets aside a sidecar "apf<k>deep" that no
// record of the new catalogue names, so that the new entry never adopts it.
#include "selvar/catalogue_store.h"

#include <array>
#include <bit>
#include <cfenv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "kit/real48.h"
#include "platform/compat.h"
#include "platform/file_names.h"
#include "platform/files.h"
#include "platform/program.h"
#include "platform/record_stream.h"

namespace selvar {

namespace {

constexpr std::size_t kRecordSize = 301;
const char* const kCatalogue = kCatalogueFile;
const char* const kScratch = "newpar";
// What follows an entry's stem in the names of its picture and its sidecar.
const char* const kPicture = "dat";
const char* const kSidecar = "deep";
// A deep window's corner has at most 100 000 characters: four of them and the
// rest of the text fit with room to spare.
constexpr std::size_t kSidecarMaxBytes = 512 * 1024;
constexpr int64_t kMaxNumits = 32767;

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
        const std::string from = e.screen_name + kPicture, to = own + kPicture;
        const std::string side_from = e.screen_name + kSidecar, side_to = own + kSidecar;
        // Every file is examined before the first rename, so that a failed
        // check renames nothing.
        const bool picture_here = plat::file_exists(from);
        if (!picture_here && !plat::file_exists(to)) continue;  // the picture is missing: showing it says so
        const bool sidecar_here = plat::file_exists(side_from);
        // The sidecar moves after the picture, so a sidecar under the new name
        // is this record's only when both have moved already.
        if ((picture_here || sidecar_here) && plat::file_exists(side_to)) continue;
        if (picture_here && !plat::file_rename_new(from, to)) continue;
        if (sidecar_here && !plat::file_rename_new(side_from, side_to)) continue;
        names.rename(e.screen_name, own);
        e.screen_name = own;
        commit(entries);
    }
}

// Stage 2 for the file of stem + tail (a picture or a sidecar) that the
// coming commit drops from position k; it stays where it is when it does not
// carry its own number there or another record names it. Returns the name it
// has now ("" for none).
std::string set_aside(const NameCount& after, const std::string& stem, long k, const char* tail) {
    // A name too long to take the sidecar's tail has no sidecar.
    if (std::strcmp(tail, kSidecar) == 0 && plat::file_name_problem(stem, std::strlen(tail))) return "";
    plat::require_file_name(stem, std::strlen(tail));
    const std::string file = stem + tail;
    if (after.of(stem) > 0 || !plat::file_exists(file)) return "";
    if (stem != stem_of(k)) return file;
    const std::string aside = set_aside_stem_of(k) + tail;
    return plat::file_rename_new(file, aside) ? aside : file;
}

// What stage 4 erases.
struct Dropped {
    std::string picture, sidecar, stray_sidecar;
};

// Stage 2 for an entry dropped from position k (none for an append): its
// picture and sidecar, and a sidecar under k's own number that no record of
// the new catalogue names, which the entry taking the number must not adopt.
Dropped set_aside(const std::vector<Entry>& after, const Entry* gone, long k) {
    const NameCount names(after);
    Dropped d;
    if (gone) {
        d.picture = set_aside(names, gone->screen_name, k, kPicture);
        d.sidecar = set_aside(names, gone->screen_name, k, kSidecar);
    }
    if (!gone || gone->screen_name != stem_of(k)) d.stray_sidecar = set_aside(names, stem_of(k), k, kSidecar);
    return d;
}

// Stage 4.
void erase_dropped(const Dropped& d) {
    for (const std::string* file : {&d.picture, &d.sidecar, &d.stray_sidecar})
        if (!file->empty()) plat::file_erase(*file);
}

// The repair's first part: pictures set aside and side files of changes that
// did not finish. A picture set aside goes back when its record still names
// it and its place is free (its commit never came); otherwise it, and a side
// file that no record names, belonged to a change that is over.
// A picture and its sidecar are put back or erased alike.
void finish_interrupted_changes(const std::vector<Entry>& entries) {
    const NameCount names(entries);
    for (const std::string& file : plat::regular_files_in_directory()) {
        for (const char* tail : {kPicture, kSidecar}) {
            long k = 0;
            const std::string gone = std::string("gone") + tail, side = std::string("new") + tail;
            const bool set_aside = numbered(file, gone, k);
            if (!set_aside && !numbered(file, side, k)) continue;
            if (names.of(file.substr(0, file.size() - std::strlen(tail))) > 0) break;
            const std::string own = stem_of(k);
            const bool uncommitted = k < static_cast<long>(entries.size()) &&
                                     entries[static_cast<std::size_t>(k)].screen_name == own;
            if (set_aside && uncommitted && plat::file_rename_new(file, own + tail)) break;
            plat::file_erase(file);
            break;
        }
    }
}

// The files the catalogue writes through a temporary: once the lock is held,
// their temporaries are leftovers of its own. Pictures only ever reach their
// own and their set-aside names by a rename, so a temporary of such a name is
// not the catalogue's to remove.
bool catalogue_file(void*, const std::string& name) {
    long k = 0;
    return name == kCatalogue || name == kScratch || numbered(name, "newdat", k) || numbered(name, "newdeep", k);
}

// --- Sidecars ------------------------------------------------------------------

// A decimal number as the deep pictures write their corners: an optional
// minus, digits, an optional fraction and an optional exponent.
bool is_decimal(const std::string& t) {
    std::size_t i = t.empty() || t[0] != '-' ? 0 : 1;
    const auto digits = [&] {
        const std::size_t from = i;
        while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i;
        return i > from;
    };
    if (!digits()) return false;
    if (i < t.size() && t[i] == '.' && (++i, !digits())) return false;
    if (i < t.size() && t[i] == 'e') {
        ++i;
        if (i < t.size() && (t[i] == '-' || t[i] == '+')) ++i;
        const std::size_t from = i;
        if (!digits() || i - from > 6) return false;
    }
    return i == t.size();
}

// t rounded down or up to a double; NaN where the rounding mode cannot be set.
double parse_rounded(const std::string& t, int mode) {
    if (std::fesetround(mode) != 0) return std::nan("");
    const double v = std::strtod(t.c_str(), nullptr);
    std::fesetround(FE_TONEAREST);
    return v;
}

// The 6-byte real nearest to the decimal t (halves to even), and whether it
// is t exactly. The double nearest to t may itself lie halfway between two
// 6-byte reals while t does not: t's neighbours among the doubles then tell
// the side.
double nearest_real48(const std::string& t, bool& exact) {
    const double lo = parse_rounded(t, FE_DOWNWARD), hi = parse_rounded(t, FE_UPWARD);
    if (std::isnan(lo) || std::isnan(hi)) {
        exact = false;  // not provably exact: the sidecar keeps every digit
        return kit::real48_value(kit::real48_bits(std::strtod(t.c_str(), nullptr)));
    }
    if (lo == hi) {
        const double v = kit::real48_value(kit::real48_bits(lo));
        exact = v == lo;
        return v;
    }
    exact = false;
    const uint64_t a = kit::real48_bits(lo), b = kit::real48_bits(hi);
    if (a == b) return kit::real48_value(a);
    // A halfway point lies in [lo, hi] and is one of them: t lies beside it.
    constexpr uint64_t kDropped = (uint64_t{1} << 13) - 1, kHalf = uint64_t{1} << 12;
    const bool lo_is_half = (plat::bit_cast<uint64_t>(lo) & kDropped) == kHalf;
    return kit::real48_value(lo_is_half ? b : a);
}

constexpr const char* kSidecarHeading = "selvar catalogue exact window 1";
const char* const kCornerNames[4] = {"x_min", "x_max", "y_min", "y_max"};

std::array<std::string*, 4> corners(dyn::ExactWindow& w) { return {&w.x_min, &w.x_max, &w.y_min, &w.y_max}; }

std::string sidecar_text(ExactView v) {
    std::string text = std::string(kSidecarHeading) + "\n";
    for (std::size_t i = 0; i < 4; ++i) text += std::string(kCornerNames[i]) + " " + *corners(v.w)[i] + "\n";
    return text + "numits " + std::to_string(v.numits) + "\n";
}

// Exactly the text sidecar_text writes for valid values, nothing else.
bool parse_sidecar(const std::string& text, ExactView& v) {
    std::vector<std::string> lines;
    std::size_t from = 0;
    for (std::size_t end; (end = text.find('\n', from)) != std::string::npos; from = end + 1)
        lines.push_back(text.substr(from, end - from));
    if (from != text.size() || lines.size() != 6 || lines[0] != kSidecarHeading) return false;
    const auto value = [&](std::size_t line, const char* name, std::string& out) {
        const std::string prefix = std::string(name) + " ";
        if (lines[line].compare(0, prefix.size(), prefix) != 0) return false;
        out = lines[line].substr(prefix.size());
        return true;
    };
    for (std::size_t i = 0; i < 4; ++i) {
        std::string& corner = *corners(v.w)[i];
        if (!value(1 + i, kCornerNames[i], corner) || !is_decimal(corner) ||
            !std::isfinite(std::strtod(corner.c_str(), nullptr)))
            return false;
    }
    std::string numits;
    if (!value(5, "numits", numits) || numits.empty() || numits.size() > 10 || (numits.size() > 1 && numits[0] == '0'))
        return false;
    v.numits = 0;
    for (const char c : numits) {
        if (c < '0' || c > '9') return false;
        v.numits = v.numits * 10 + (c - '0');
    }
    return v.numits <= dyn::kDeepNumitsMax;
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

bool record_values(const ExactView& exact, Entry& e) {
    // What is stored must read back: the text a sidecar would hold parses.
    ExactView v;
    const std::string text = sidecar_text(exact);
    if (text.size() > kSidecarMaxBytes || !parse_sidecar(text, v))
        plat::fatal_error("a deep window that a sidecar cannot hold");
    bool held = v.numits <= kMaxNumits;
    double* reals[4] = {&e.w.x_min, &e.w.x_max, &e.w.y_min, &e.w.y_max};
    for (std::size_t i = 0; i < 4; ++i) {
        bool exact_corner = false;
        *reals[i] = nearest_real48(*corners(v.w)[i], exact_corner);
        held = held && exact_corner;
    }
    e.numits = static_cast<int16_t>(v.numits < kMaxNumits ? v.numits : kMaxNumits);
    return held;
}

void replace_entry(std::vector<Entry>& entries, int n, const Entry& e, dyn::Dyn& d, const ExactView* exact) {
    const int count = static_cast<int>(entries.size());
    // The picture and the sidecar go to files that no record names; only the
    // commit makes them entry n's, and the renumbering then gives them its name.
    Entry stored = e;
    stored.screen_name = side_stem_of(n);
    const bool sidecar = exact && !record_values(*exact, stored);
    dyn::save_pixel_rectangle(d, d.kit.m.max_x, d.kit.m.max_y, stored.screen_name + kPicture);
    if (sidecar) {
        const std::string text = sidecar_text(*exact);
        plat::file_replace(stored.screen_name + kSidecar, text.data(), text.size());
    }
    Dropped dropped;
    if (n == count) {
        entries.push_back(stored);
        dropped = set_aside(entries, nullptr, n);
    } else {
        const Entry old = entries[static_cast<std::size_t>(n)];
        entries[static_cast<std::size_t>(n)] = stored;
        dropped = set_aside(entries, &old, n);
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

    const Dropped dropped = set_aside(entries, &gone, n);
    commit(entries);
    erase_dropped(dropped);
    renumber(entries);
}

bool read_sidecar(const Entry& e, ExactView& exact) {
    if (plat::file_name_problem(e.screen_name, std::strlen(kSidecar))) return false;
    const std::string file = e.screen_name + kSidecar;
    if (plat::file_kind(file) != plat::FileKind::regular) return false;
    std::vector<uint8_t> data;
    if (!plat::file_read_small(file, kSidecarMaxBytes, data)) return false;
    ExactView read;
    if (!parse_sidecar(std::string(data.begin(), data.end()), read)) return false;
    // Only a sidecar that rounds to its record's values is that record's.
    Entry rounded = e;
    record_values(read, rounded);
    const auto same = [](double a, double b) { return kit::real48_bits(a) == kit::real48_bits(b); };
    if (!same(rounded.w.x_min, e.w.x_min) || !same(rounded.w.x_max, e.w.x_max) ||
        !same(rounded.w.y_min, e.w.y_min) || !same(rounded.w.y_max, e.w.y_max) || rounded.numits != e.numits)
        return false;
    exact = read;
    return true;
}

}  // namespace selvar
