// Helpers of the workshop's tests: store files built byte by byte from their
// layout (independently of the program's own writers), read back the same way,
// and key scripts for the definitions.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "kit/real48.h"
#include "tests/support.h"

namespace drovane_test {

inline std::string real(double x) { return std::to_string(x) + "{enter}"; }

// The keys of one mapping in cartesian form (entries a11, a21, a12, a22, b1,
// b2), its data page and picture, and "acceptable" answered y.
inline std::string cartesian(double a11, double a12, double a21, double a22, double b1, double b2) {
    return real(a11) + real(a21) + real(a12) + real(a22) + real(b1) + real(b2) + "  y";
}

// A new collage in cartesian form, saved under name (polygon name the same),
// appended to "collages" (or starting it anew).
// Append it to the keys before it (keys += saved_collage(...)): g++ 12 warns
// (-Wrestrict) about the insert that " " + saved_collage(...) becomes.
inline std::string saved_collage(const std::vector<std::string>& mappings, const std::string& name,
                                 bool new_inventory = false) {
    std::string keys = "nc" + std::to_string(mappings.size()) + "{enter}";
    for (const std::string& m : mappings) keys += m;
    return keys + "y" + name + "{enter}" + name + "{enter}" + (new_inventory ? "y" : "n");
}

inline std::vector<uint8_t> name_records(const std::vector<std::string>& names) {
    std::vector<uint8_t> data;
    for (const std::string& n : names) {
        std::vector<uint8_t> r(256, 0);
        r[0] = static_cast<uint8_t>(n.size());
        std::memcpy(&r[1], n.data(), n.size());
        data.insert(data.end(), r.begin(), r.end());
    }
    return data;
}

inline void write_names(const std::string& file, const std::vector<std::string>& names) {
    test::write_file(file, name_records(names));
}

inline std::vector<std::string> read_names(const std::string& file) {
    const std::vector<uint8_t> d = test::read_file(file);
    std::vector<std::string> out;
    for (std::size_t i = 0; i + 256 <= d.size(); i += 256)
        out.emplace_back(reinterpret_cast<const char*>(&d[i + 1]), d[i]);
    return out;
}

struct Corner {
    double x, y;
};

inline std::vector<uint8_t> polygon_bytes(int m, const std::vector<Corner>& corners) {
    std::vector<uint8_t> b(122, 0);
    b[0] = static_cast<uint8_t>(m & 0xFF);
    b[1] = static_cast<uint8_t>((m >> 8) & 0xFF);
    for (std::size_t k = 0; k < corners.size(); ++k) {
        kit::real48_put(&b[2 + 12 * k], corners[k].x);
        kit::real48_put(&b[8 + 12 * k], corners[k].y);
    }
    return b;
}

struct MappingRecord {
    int n, h;
    double a[6];  // a11, a12, a21, a22, b1, b2
};

inline std::vector<uint8_t> collage_bytes(const std::vector<MappingRecord>& recs) {
    std::vector<uint8_t> d;
    for (const MappingRecord& r : recs) {
        std::vector<uint8_t> b(40, 0);
        b[0] = static_cast<uint8_t>(r.n & 0xFF), b[1] = static_cast<uint8_t>((r.n >> 8) & 0xFF);
        b[2] = static_cast<uint8_t>(r.h & 0xFF), b[3] = static_cast<uint8_t>((r.h >> 8) & 0xFF);
        for (int i = 0; i < 6; ++i) kit::real48_put(&b[static_cast<std::size_t>(4 + 6 * i)], r.a[i]);
        d.insert(d.end(), b.begin(), b.end());
    }
    return d;
}

inline std::vector<MappingRecord> read_collage(const std::string& file) {
    const std::vector<uint8_t> d = test::read_file(file);
    std::vector<MappingRecord> out;
    for (std::size_t i = 0; i + 40 <= d.size(); i += 40) {
        MappingRecord r{static_cast<int16_t>(d[i] | (d[i + 1] << 8)), static_cast<int16_t>(d[i + 2] | (d[i + 3] << 8)), {}};
        for (int k = 0; k < 6; ++k) r.a[k] = kit::real48_get(&d[i + 4 + 6 * static_cast<std::size_t>(k)]);
        out.push_back(r);
    }
    return out;
}

// A store of the given collages (each with a one-mapping file, A = 0.5 I, and
// the polygon (0,0), (1,0), (0,1)) and of the given polygons ((0,0), (1,1)).
inline void make_store(const std::vector<std::string>& collages, const std::vector<std::string>& polygons) {
    write_names("collages", collages);
    write_names("polygons", polygons);
    for (const std::string& c : collages) {
        test::write_file(c, collage_bytes({{1, 1, {0.5, 0, 0, 0.5, 0, 0}}}));
        test::write_file(c + ".pol", polygon_bytes(3, {{0, 0}, {1, 0}, {0, 1}}));
    }
    // A collage's polygon may be registered under its name: it stays the collage's.
    for (const std::string& p : polygons)
        if (!test::exists(p + ".pol")) test::write_file(p + ".pol", polygon_bytes(2, {{0, 0}, {1, 1}}));
}

// Whether the console shows line (trailing blanks removed) on some row.
inline bool console_has(const std::string& line) {
    for (int r = 1; r <= 25; ++r)
        if (test::console_line(r) == line) return true;
    return false;
}

}  // namespace drovane_test
