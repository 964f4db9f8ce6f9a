// The 12-byte point record of the level files: x, then y, each a 6-byte real.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kit/kit.h"
#include "kit/real48.h"

namespace kit {

constexpr std::size_t kPointRecordSize = 12;

inline void put_point_record(uint8_t* bytes, WorldPoint p) {
    real48_put(bytes, p.x);
    real48_put(bytes + 6, p.y);
}

inline WorldPoint get_point_record(const uint8_t* bytes) { return {real48_get(bytes), real48_get(bytes + 6)}; }

}  // namespace kit
