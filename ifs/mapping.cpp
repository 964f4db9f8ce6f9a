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

namespace {

// The largest |entry| of the matrix; NaN when an entry is NaN.
double largest_entry(const CollageMapping& a) {
    double largest = 0;
    for (const double v : {a.a11, a.a12, a.a21, a.a22}) {
        if (std::isnan(v)) return v;
        largest = std::max(largest, std::fabs(v));
    }
    return largest;
}

// Products of two entries overflow from entries of about 1e154 on (and vanish
// below 1e-154): the matrix is scaled by the power of two 2^-exponent near its
// largest entry first, so that its entries are below 1 and the largest at
// least 1/2. The scaling is exact, so wherever the products fit anyway a
// result computed from the scaled entries and scaled back is the very same
// number. largest must be finite and above 0.
CollageMapping scaled_matrix(const CollageMapping& a, double largest, int& exponent) {
    std::frexp(largest, &exponent);
    return {std::ldexp(a.a11, -exponent), std::ldexp(a.a12, -exponent), std::ldexp(a.a21, -exponent),
            std::ldexp(a.a22, -exponent), 0, 0};
}

bool finite_nonzero(double largest) { return largest > 0 && std::isfinite(largest); }

CollageMapping one_minus(const CollageMapping& f) { return {1 - f.a11, -f.a12, -f.a21, 1 - f.a22, 0, 0}; }

}  // namespace

std::optional<CollageMapping> invert_matrix(const CollageMapping& m) {
    const double largest = largest_entry(m);
    if (!finite_nonzero(largest)) return std::nullopt;
    int e;
    const CollageMapping s = scaled_matrix(m, largest, e);
    const double d = determinant(s);
    if (d == 0) return std::nullopt;
    // M^-1 = S^-1 2^-e for M = 2^e S.
    const CollageMapping inverse{std::ldexp(s.a22 / d, -e), std::ldexp(-s.a12 / d, -e), std::ldexp(-s.a21 / d, -e),
                                 std::ldexp(s.a11 / d, -e), 0, 0};
    if (!std::isfinite(largest_entry(inverse))) return std::nullopt;  // beyond the largest double
    return inverse;
}

bool singular(const CollageMapping& m) {
    const double largest = largest_entry(m);
    if (largest == 0) return true;
    if (!std::isfinite(largest)) return false;  // an infinite or NaN entry: no determinant to speak of
    int e;
    return determinant(scaled_matrix(m, largest, e)) == 0;
}

bool has_eigenvalue_one(const CollageMapping& f) { return singular(one_minus(f)); }

std::optional<WorldPoint> preimage_of_point(const CollageMapping& f, WorldPoint y) {
    const double d = determinant(f);
    if (d == 0) return std::nullopt;
    const double u1 = y.x - f.b1, u2 = y.y - f.b2;
    const WorldPoint x{(f.a22 * u1 - f.a12 * u2) / d, (f.a11 * u2 - f.a21 * u1) / d};
    if (!finite(x)) return std::nullopt;
    return x;
}

std::optional<WorldPoint> fixed_point(const CollageMapping& f) {
    const auto inverse = invert_matrix(one_minus(f));
    if (!inverse) return std::nullopt;
    const WorldPoint z = apply_mapping(*inverse, {f.b1, f.b2});
    if (!finite(z)) return std::nullopt;
    return z;
}

double contraction_factor(const CollageMapping& a) {
    const double largest = largest_entry(a);
    // NaN stays NaN, an infinite entry has an infinite norm, and the zero
    // matrix has none at all.
    if (!finite_nonzero(largest)) return largest;
    // The squares are taken of the scaled entries: only a result past the
    // largest double is infinite.
    int exponent;
    const CollageMapping s = scaled_matrix(a, largest, exponent);
    const double a11 = s.a11, a12 = s.a12, a21 = s.a21, a22 = s.a22;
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
