// Collage mappings: their file form, the fern collage, the mapping sources and
// the arithmetic on one mapping.
#include <algorithm>
#include <cmath>

#include "ifs/ifs.h"
#include "kit/real48.h"

namespace ifs {

namespace {

double stored(double x) { return kit::real48_decode(kit::real48_encode(x)); }

bool finite(WorldPoint p) { return std::isfinite(p.x) && std::isfinite(p.y); }

CollageMapping collage_slot(void* context, int h) {
    const Collage& c = *static_cast<const Collage*>(context);
    // Slots past the five hold nothing; a number outside them reads as the
    // zero mapping rather than beyond the array.
    if (h < 0 || h > kMaxCollageMaps) return {};
    return c.maps[static_cast<std::size_t>(h)];
}

}  // namespace

void mapping_to_bytes(const CollageMapping& f, uint8_t* bytes) {
    const double v[6] = {f.a11, f.a12, f.a21, f.a22, f.b1, f.b2};
    for (int i = 0; i < 6; ++i) kit::real48_put(bytes + 6 * i, v[i]);
}

CollageMapping mapping_from_bytes(const uint8_t* bytes) {
    return {kit::real48_get(bytes), kit::real48_get(bytes + 6), kit::real48_get(bytes + 12),
            kit::real48_get(bytes + 18), kit::real48_get(bytes + 24), kit::real48_get(bytes + 30)};
}

const Collage& fern_collage() {
    static const Collage fern = [] {
        const CollageMapping plain[4] = {
            {0, 0, 0, 0.16, 0.5, 0},
            {0.849, 0.037, -0.037, 0.8495, 0.075, 0.183},
            {0.197, -0.226, 0.226, 0.197, 0.4, 0.049},
            {-0.15, 0.283, 0.26, 0.237, 0.575, -0.084},
        };
        Collage c;
        c.n = 4;
        for (int h = 1; h <= 4; ++h) {
            const CollageMapping& f = plain[h - 1];
            c.maps[static_cast<std::size_t>(h)] = {stored(f.a11), stored(f.a12), stored(f.a21),
                                                   stored(f.a22), stored(f.b1),  stored(f.b2)};
        }
        return c;
    }();
    return fern;
}

void polygon_to_bytes(const Polygon& p, uint8_t* bytes) {
    const auto m = static_cast<uint16_t>(p.m);
    bytes[0] = static_cast<uint8_t>(m & 0xFF);
    bytes[1] = static_cast<uint8_t>(m >> 8);
    for (int i = 1; i <= kMaxPolygonCorners; ++i) {
        const WorldPoint& q = p.corners[static_cast<std::size_t>(i)];
        kit::real48_put(bytes + 2 + 12 * (i - 1), q.x);
        kit::real48_put(bytes + 2 + 12 * (i - 1) + 6, q.y);
    }
}

bool polygon_from_bytes(const uint8_t* bytes, Polygon& p) {
    const auto m = static_cast<int16_t>(static_cast<uint16_t>(bytes[0] | (bytes[1] << 8)));
    if (m < 0 || m > kMaxPolygonCorners) return false;
    p.m = m;
    for (int i = 1; i <= kMaxPolygonCorners; ++i)
        p.corners[static_cast<std::size_t>(i)] = {kit::real48_get(bytes + 2 + 12 * (i - 1)),
                                                  kit::real48_get(bytes + 2 + 12 * (i - 1) + 6)};
    return true;
}

ColourTable identity_colour_table() {
    ColourTable t{};
    for (int i = 0; i < kColourTableSize; ++i) t[static_cast<std::size_t>(i)] = i;
    return t;
}

MappingSource collage_source(const Collage& c) {
    return {collage_slot, const_cast<Collage*>(&c), c.n};
}

CollageMapping get_mapping(const MappingSource& src, int h) { return src.get(src.context, h); }

WorldPoint apply_mapping(const CollageMapping& f, WorldPoint x) {
    return {(f.a11 * x.x + f.a12 * x.y) + f.b1, (f.a21 * x.x + f.a22 * x.y) + f.b2};
}

double determinant(const CollageMapping& a) { return a.a11 * a.a22 - a.a12 * a.a21; }

std::optional<CollageMapping> invert_matrix(const CollageMapping& m) {
    const double d = determinant(m);
    if (d == 0 || !std::isfinite(d)) return std::nullopt;
    return CollageMapping{m.a22 / d, -m.a12 / d, -m.a21 / d, m.a11 / d, 0, 0};
}

std::optional<WorldPoint> preimage_of_point(const CollageMapping& f, WorldPoint y) {
    const double d = determinant(f);
    if (d == 0) return std::nullopt;
    const double u1 = y.x - f.b1, u2 = y.y - f.b2;
    const WorldPoint x{(f.a22 * u1 - f.a12 * u2) / d, (f.a11 * u2 - f.a21 * u1) / d};
    if (!finite(x)) return std::nullopt;
    return x;
}

std::optional<WorldPoint> fixed_point(const CollageMapping& f) {
    const CollageMapping m{1 - f.a11, -f.a12, -f.a21, 1 - f.a22, 0, 0};
    const auto inverse = invert_matrix(m);
    if (!inverse) return std::nullopt;
    const WorldPoint z = apply_mapping(*inverse, {f.b1, f.b2});
    if (!finite(z)) return std::nullopt;
    return z;
}

double contraction_factor(const CollageMapping& a) {
    const double e[4] = {a.a11, a.a12, a.a21, a.a22};
    double largest = 0;
    for (const double v : e) {
        if (std::isnan(v)) return v;
        largest = std::max(largest, std::fabs(v));
    }
    // An infinite entry has an infinite norm; the zero matrix has none at all.
    if (largest == 0 || std::isinf(largest)) return largest;
    // The squares below overflow from entries of about 1e154 on (and vanish
    // below 1e-154): the entries are scaled by a power of two near the largest
    // one first. That scaling is exact, so wherever the squares fit anyway the
    // factor is the very same number; only a result past the largest double is
    // infinite.
    int exponent;
    std::frexp(largest, &exponent);
    const double a11 = std::ldexp(a.a11, -exponent), a12 = std::ldexp(a.a12, -exponent);
    const double a21 = std::ldexp(a.a21, -exponent), a22 = std::ldexp(a.a22, -exponent);
    const double p = a11 * a11 + a21 * a21;
    const double q = a12 * a12 + a22 * a22;
    const double r = a11 * a12 + a21 * a22;
    const double lambda = (p + q + std::sqrt((p - q) * (p - q) + 4 * r * r)) / 2;
    return std::ldexp(std::sqrt(lambda), exponent);
}

double collage_contraction_factor(const MappingSource& src) {
    double c = 0;
    for (int h = 1; h <= src.count; ++h) {
        const double ch = contraction_factor(get_mapping(src, h));
        // A factor that is not a number makes the collage's factor none either;
        // once it is, no later mapping's factor replaces it.
        if (std::isnan(ch) || ch > c) c = ch;
    }
    return c;
}

}  // namespace ifs
