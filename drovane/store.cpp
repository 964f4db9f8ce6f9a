#include "drovane/store.h"

#include <cstring>

#include "drovane/inventory.h"
#include "platform/file_names.h"
#include "platform/files.h"
#include "platform/program.h"
#include "platform/record_stream.h"

namespace drovane {

namespace {

// The journal: the mark, then entries, each an operation byte and a file name
// (16-bit length, then its bytes), a write with its data (32-bit length, then
// the bytes); the end byte closes it. All numbers little-endian. A keep entry
// names a file of the form of a temporary of a written file that was there
// before the journal: not the change's, so finishing the change leaves it.
constexpr char kMark[8] = {'d', 'v', 's', 't', 'o', 'r', 'e', '1'};
constexpr uint8_t kOpWrite = 'w', kOpEraseCollage = 'c', kOpErasePolygon = 'p', kOpKeep = 'k', kOpEnd = '.';

void put_uint(std::vector<uint8_t>& out, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void put_entry(std::vector<uint8_t>& out, uint8_t op, const std::string& file) {
    out.push_back(op);
    put_uint(out, static_cast<uint32_t>(file.size()), 2);
    out.insert(out.end(), file.begin(), file.end());
}

std::vector<uint8_t> inventory_bytes(const StoreChange::Inventory& inv) {
    std::vector<uint8_t> data;
    data.reserve(inv.records.size() * kNameRecordSize);
    for (const NameRecord& r : inv.records) data.insert(data.end(), r.begin(), r.end());
    return data;
}

// One step of a change, as the journal holds it.
struct Step {
    uint8_t op;
    std::string file;
    std::vector<uint8_t> data;
};

// The steps in the order they are made: files written, inventories replaced,
// files erased. A deletion's files go only once no inventory names them, and
// a save's names come only once their files are whole.
std::vector<Step> steps_of(const StoreChange& change) {
    std::vector<Step> steps;
    for (const StoreChange::Write& w : change.writes) steps.push_back({kOpWrite, w.file, w.data});
    for (const StoreChange::Inventory& inv : change.inventories) steps.push_back({kOpWrite, inv.file, inventory_bytes(inv)});
    for (const StoreChange::Erase& e : change.erases)
        steps.push_back({e.kind == ErasedKind::collage ? kOpEraseCollage : kOpErasePolygon, e.file, {}});
    return steps;
}

std::vector<uint8_t> encode(const std::vector<Step>& steps) {
    std::vector<uint8_t> out(kMark, kMark + sizeof kMark);
    for (const Step& s : steps) {
        put_entry(out, s.op, s.file);
        if (s.op == kOpWrite) {
            put_uint(out, static_cast<uint32_t>(s.data.size()), 4);
            out.insert(out.end(), s.data.begin(), s.data.end());
        }
    }
    out.push_back(kOpEnd);
    return out;
}

[[noreturn]] void damaged_journal(const char* why) { plat::fatal_error(std::string(kJournal) + ": " + why); }

// A file a change of the stores may write or erase: an inventory, a collage
// under a name the stores may hold, or such a name's polygon file, the rule
// an inventory's records are held to.
bool stores_file(const std::string& file) {
    if (file == kCollageInventory || file == kPolygonInventory) return true;
    const std::string suffix = ".pol";
    if (file.size() > suffix.size() && file.compare(file.size() - suffix.size(), suffix.size(), suffix) == 0)
        return stored_name_problem(file.substr(0, file.size() - suffix.size())).empty();
    return stored_name_problem(file).empty();
}

std::vector<Step> decode(const std::vector<uint8_t>& in) {
    std::size_t at = 0;
    auto take = [&](std::size_t n) {
        if (in.size() - at < n) damaged_journal("ends inside an entry");
        const std::size_t from = at;
        at += n;
        return from;
    };
    auto get_uint = [&](int bytes) {
        const std::size_t from = take(static_cast<std::size_t>(bytes));
        uint32_t v = 0;
        for (int i = 0; i < bytes; ++i) v |= static_cast<uint32_t>(in[from + static_cast<std::size_t>(i)]) << (8 * i);
        return v;
    };
    if (in.size() < sizeof kMark || std::memcmp(in.data(), kMark, sizeof kMark) != 0)
        damaged_journal("not a journal of the stores");
    at = sizeof kMark;
    std::vector<Step> steps;
    for (;;) {
        const uint8_t op = in[take(1)];
        if (op == kOpEnd) break;
        if (op != kOpWrite && op != kOpEraseCollage && op != kOpErasePolygon && op != kOpKeep)
            damaged_journal("unknown entry");
        Step s{op, {}, {}};
        const std::size_t name_size = get_uint(2);
        const std::size_t name_at = take(name_size);
        s.file.assign(reinterpret_cast<const char*>(&in[name_at]), name_size);
        // Only the stores' own files are written or erased: never a path, nor
        // any other file of the directory, whatever the journal says (a keep
        // entry only spares a file).
        plat::require_file_name(s.file);
        if (s.op != kOpKeep && !stores_file(s.file)) damaged_journal("names a file that is not one of the stores'");
        if (op == kOpWrite) {
            const std::size_t size = get_uint(4);
            const std::size_t data_at = take(size);
            s.data.assign(in.begin() + static_cast<std::ptrdiff_t>(data_at),
                          in.begin() + static_cast<std::ptrdiff_t>(data_at + size));
        }
        steps.push_back(std::move(s));
    }
    if (at != in.size()) damaged_journal("data after its end");
    return steps;
}

void make(const std::vector<Step>& steps) {
    for (const Step& s : steps) {
        if (s.op == kOpKeep) continue;
        if (s.op == kOpWrite) {
            plat::file_replace(s.file, s.data.data(), s.data.size());
            continue;
        }
        const bool ours = s.op == kOpEraseCollage ? is_collage_file(s.file) : is_polygon_file(s.file);
        if (ours) plat::file_erase(s.file);
    }
}

}  // namespace

std::vector<NameRecord>& changed_inventory(StoreChange& change, const char* inventory, bool start_new) {
    for (StoreChange::Inventory& inv : change.inventories)
        if (inv.file == inventory) {
            if (start_new) inv.records.clear();
            return inv.records;
        }
    StoreChange::Inventory inv{inventory, {}};
    if (!start_new) {
        // The inventory is expected to exist: a missing one is a file error,
        // never silently a new inventory that forgets every stored name.
        plat::RecordReader r = plat::reader_open(inventory, kNameRecordSize);
        NameRecord rec;
        while (plat::reader_next(r, rec.data())) inv.records.push_back(rec);
        plat::reader_close(r);
    }
    change.inventories.push_back(std::move(inv));
    return change.inventories.back().records;
}

void change_write(StoreChange& change, const std::string& file, std::vector<uint8_t> data) {
    change.writes.push_back({file, std::move(data)});
}

void change_erase(StoreChange& change, const std::string& file, ErasedKind kind) {
    change.erases.push_back({file, kind});
}

void commit_change(const StoreChange& change) {
    const std::vector<Step> steps = steps_of(change);
    if (steps.empty()) return;
    // One replace is atomic by itself.
    if (steps.size() == 1 && steps[0].op == kOpWrite) return make(steps);
    std::vector<std::string> written;
    for (const StoreChange::Write& w : change.writes) written.push_back(w.file);
    // A user's file shaped like a temporary of a name being saved is there
    // before any temporary of this change: the journal says it is not ours.
    std::vector<Step> journaled;
    if (!written.empty())
        for (std::string& file : plat::writer_leftovers_of(written)) journaled.push_back({kOpKeep, std::move(file), {}});
    journaled.insert(journaled.end(), steps.begin(), steps.end());
    const std::vector<uint8_t> journal = encode(journaled);
    plat::file_replace(kJournal, journal.data(), journal.size());
    make(steps);
    plat::file_erase(kJournal);
}

void finish_interrupted_change() {
    if (plat::file_kind(kJournal) == plat::FileKind::absent) return;
    std::vector<uint8_t> journal;
    // A journal holds the inventories whole: far below this.
    constexpr std::size_t kJournalLimit = std::size_t{1} << 30;
    if (!plat::file_read_small(kJournal, kJournalLimit, journal)) damaged_journal("too large");
    const std::vector<Step> steps = decode(journal);
    make(steps);
    // The change stopped part way may have left temporaries of the files it
    // writes: they go while the journal still proves them the stores'.
    std::vector<std::string> written, kept;
    for (const Step& s : steps) {
        if (s.op == kOpWrite) written.push_back(s.file);
        if (s.op == kOpKeep) kept.push_back(s.file);
    }
    plat::writer_remove_leftovers_of(written, kept);
    plat::file_erase(kJournal);
}

}  // namespace drovane
