// The worker pool and in-order column delivery of escape_raster, for other
// engines that compute the same kind of raster with a kernel of their own.
#pragma once

#include <cstdint>

#include "dynamics/escape_internal.h"
#include "dynamics/escape_time.h"

namespace dyn::detail {

struct ColumnRaster {
    int col_first = 0, cols = 0;
    int row_first = 0, rows = 0;
    // When set, the kernel gets the world points of the columns and rows in
    // col_x and row_y; else it finds its inputs in KernelJob::data.
    const PixelMapping* map = nullptr;
    int32_t count_offset = 0;  // count = index + count_offset
    // Orbits of a thousand steps and more: columns are handed out one by one
    // and the calling thread computes too.
    bool long_orbits = false;
};

// Runs kj's kernel (kj.limit, kj.kernel, kj.data and the kernel's own fields
// set by the caller) over the columns on `threads` threads (0: every core),
// and hands the columns to the sink in increasing order on the calling thread.
void run_column_raster(const ColumnRaster& raster, KernelJob kj, ColumnSink sink, void* context, int threads);

}  // namespace dyn::detail
