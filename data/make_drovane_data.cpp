// make_drovane_data <collages.txt> <outdir>: writes the IFS workshop's stores
// in outdir from the readable source (see data/README.md): "polygons" and
// "collages", one "<name>.pol" per polygon and one collage file per collage.
// The files are written by the workshop's own store functions, so they are
// what the program itself writes and reads.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "drovane/drovane.h"
#include "drovane/inventory.h"
#include "platform/program.h"
#include "platform/record_stream.h"

namespace {

// Turns a text list of named polygons and collages into the workshop's binary stores in one output
// directory. parse reads the whole source into g_entries and stops at the first bad line; main
// calls it before changing directory, so a relative source path still resolves from the starting
// directory and a malformed source leaves the output untouched. body then starts both inventories
// empty, queues the entries' files and names in one StoreChange in source order, and commits that
// change last.
struct Entry {
    bool collage;
    std::string name;
    ifs::Collage maps;
    ifs::Polygon polygon;
};

std::vector<Entry> g_entries;

bool fail(const std::string& path, int line, const std::string& why) {
    std::fprintf(stderr, "make_drovane_data: %s:%d: %s\n", path.c_str(), line, why.c_str());
    return false;
}

bool parse(const std::string& path) {
    std::ifstream in(path);
    if (!in) {
        std::fprintf(stderr, "make_drovane_data: %s: %s\n", path.c_str(), std::strerror(errno));
        return false;
    }
    std::string text;
    // Points into g_entries, whose elements may move when it grows. That is harmless here because
    // an entry is added only while open is null, and the pointer is then taken afresh.
    Entry* open = nullptr;
    for (int number = 1; std::getline(in, text); ++number) {
        // Without a '#', find gives npos and substr keeps the whole line.
        std::istringstream fields(text.substr(0, text.find('#')));
        std::string word, rest;
        if (!(fields >> word)) continue;  // blank or comment
        if (!open) {
            std::string name;
            if ((word != "collage" && word != "polygon") || !(fields >> name) || (fields >> rest))
                return fail(path, number, "expected 'collage NAME' or 'polygon NAME'");
            if (const std::string problem = drovane::stored_name_problem(name); !problem.empty()) return fail(path, number, problem);
            g_entries.push_back({word == "collage", name, {}, {}});
            open = &g_entries.back();
            continue;
        }
        if (word == "end") {
            // An empty collage would be written as an empty file, which parse_collage in the
            // collage store refuses.
            if (open->collage && open->maps.n == 0) return fail(path, number, "a collage needs a mapping");
            open = nullptr;
            continue;
        }
        // The first number was already consumed as word, so the line is read again from its start.
        std::istringstream numbers(text.substr(0, text.find('#')));
        if (open->collage) {
            ifs::CollageMapping f;
            if (!(numbers >> f.a11 >> f.a12 >> f.a21 >> f.a22 >> f.b1 >> f.b2) || (numbers >> rest))
                return fail(path, number, "expected a11 a12 a21 a22 b1 b2");
            if (open->maps.n == ifs::kMaxCollageMaps) return fail(path, number, "more than five mappings");
            // Slots count from 1 and slot 0 stays unused: the first mapping goes to maps[1] and
            // leaves n = 1. The limit is tested before the increment, so the fifth still fits.
            open->maps.maps[++open->maps.n] = f;
        } else {
            kit::WorldPoint p;
            if (!(numbers >> p.x >> p.y) || (numbers >> rest)) return fail(path, number, "expected x y");
            if (open->polygon.m == ifs::kMaxPolygonCorners) return fail(path, number, "more than ten corners");
            open->polygon.corners[++open->polygon.m] = p;
        }
    }
    if (open) return fail(path, 0, "the last entry has no 'end'");
    return true;
}

// A collage's polygon is the polygon entry of the same name.
const ifs::Polygon* polygon_named(const std::string& name) {
    // Searches the full list, so a collage may stand before its polygon in the source.
    for (const Entry& e : g_entries)
        if (!e.collage && e.name == name) return &e.polygon;
    return nullptr;
}

void body() {
    // Both inventories start empty and exist even when the source names nothing.
    for (const char* inventory : {drovane::kPolygonInventory, drovane::kCollageInventory}) {
        plat::RecordWriter w = plat::writer_begin(inventory, drovane::kNameRecordSize);
        plat::writer_commit(w);
    }
    drovane::StoreChange change;
    for (const Entry& e : g_entries) {
        if (e.collage) {
            const ifs::Polygon* p = polygon_named(e.name);
            if (!p) plat::fatal_error("collage " + e.name + " has no polygon of its name");
            drovane::write_collage_file(change, e.name, e.maps, e.maps.n);
            drovane::append_inventory_name(change, drovane::kCollageInventory, e.name);
        } else {
            drovane::write_polygon_file(change, e.name, e.polygon);
            drovane::append_inventory_name(change, drovane::kPolygonInventory, e.name);
        }
    }
    drovane::commit_change(change);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_drovane_data <collages.txt> <outdir>\n");
        return 1;
    }
    if (!parse(argv[1])) return 1;
    // The store functions are given bare names, so the current directory decides where the files
    // land.
    if (chdir(argv[2]) != 0) {
        std::fprintf(stderr, "make_drovane_data: %s: %s\n", argv[2], std::strerror(errno));
        return 1;
    }
    return plat::run_program("make_drovane_data", body);
}
