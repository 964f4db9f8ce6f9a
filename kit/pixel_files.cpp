/*
 * Turns the lit pixels on the screen into the next level of a picture, with files as the carrier.
 * Each chunk of columns is scanned in parallel into per-column lists, which are then streamed in
 * order to one or two files as fixed-size records. Once both writers are committed, the screen is
 * cleared and the chosen file is drawn back. The screen is thus both input and output, so it must
 * stay untouched until the last chunk is scanned.
 */
#include "kit/pixel_files.h"

#include "kit/store_lock.h"

#include <algorithm>
#include <vector>

#include "platform/screen.h"
#include "platform/title.h"
#include "platform/work.h"

namespace kit {

namespace {

// The unsigned copy fixes the bytes of negative values whatever the machine's byte order: -2
// becomes FE FF.
void put_le16(uint8_t* b, int16_t v) {
    const auto u = static_cast<uint16_t>(v);
    b[0] = static_cast<uint8_t>(u & 0xFF);
    b[1] = static_cast<uint8_t>(u >> 8);
}

int16_t get_le16(const uint8_t* b) { return static_cast<int16_t>(static_cast<uint16_t>(b[0] | (b[1] << 8))); }

// max_x and max_y are the last visible column and row, so both still count as on the screen.
bool off_screen(const Kit& k, int col, int row) { return col < 0 || col > k.m.max_x || row < 0 || row > k.m.max_y; }

// Records of the new level between two updates of the title.
constexpr uint64_t kShowEvery = 1u << 16;

}  // namespace

void encode_pixel_record(uint8_t* b, PixelRecord r) {
    put_le16(b, r.col);
    put_le16(b + 2, r.row);
    put_le16(b + 4, r.colour);
}

void put_pixel_record(plat::RecordWriter& out, PixelRecord r) { encode_pixel_record(plat::writer_slot(out), r); }

PixelRecord decode_pixel_record(const uint8_t* b) { return {get_le16(b), get_le16(b + 2), get_le16(b + 4)}; }

void level_files_refused(Kit& k) { say_busy(k, plat::kLevelFilesSubject); }

bool take_pixel_files(Kit& k, plat::LevelFiles& files) {
    if (plat::level_files_take(files, kScreen0, kScreen1, kPixelRecordSize)) return true;
    level_files_refused(k);
    return false;
}

namespace {

// Columns scanned side by side on the processor's cores before their records
// are written in order: a few megabytes of records at a time at most.
constexpr int kColumnsPerChunk = 160;

// One Scan is shared by all the parallel parts. They only read the other fields, and each part
// writes just its own entries of columns, so no lock is needed.
struct Scan {
    const Kit* k;
    const PixelMaps* maps;
    WorldWindow w;
    double sx, sy;
    int col0, row0;
    int first_row, last_row, first_col;
    std::vector<std::vector<PixelRecord>> columns;  // of the chunk; colour of the mapping
};

void scan_columns(void* context, std::size_t begin, std::size_t end) {
    Scan& s = *static_cast<Scan*>(context);
    const Kit& k = *s.k;
    for (std::size_t c = begin; c < end; ++c) {
        std::vector<PixelRecord>& out = s.columns[c];
        out.clear();
        const int i = s.first_col + static_cast<int>(c);
        for (int j = s.first_row; j <= s.last_row; ++j) {
            if (plat::get_pixel(i, j) == 0) continue;
            // Rows count downwards while world y grows upwards, hence row0 - j: a pixel 10 rows
            // above the origin gets y = 10 * sy.
            const WorldPoint p{(i - s.col0) * s.sx, (s.row0 - j) * s.sy};
            for (int h = 0; h < s.maps->count; ++h) {
                const WorldPoint q = s.maps->apply(s.maps->context, h, p);
                out.push_back({column_of(k, s.w.x_min, s.w.x_max, q.x), row_of(k, s.w.y_min, s.w.y_max, q.y),
                               static_cast<int16_t>(s.maps->colours[h])});
            }
        }
    }
}

}  // namespace

void pixel_level_step(Kit& k, plat::LevelFiles& files, const PixelLevelStyle& style, const PixelMaps& maps,
                      bool replay_blue_copy) {
    Scan scan{&k, &maps, k.view.w, 0, 0, 0, 0, 0, 0, 0, {}};
    // max_x is the number of steps between the first and last columns, so column max_x falls
    // exactly one window width from column 0.
    scan.sx = (scan.w.x_max - scan.w.x_min) / k.m.max_x;
    scan.sy = (scan.w.y_max - scan.w.y_min) / k.m.max_y;
    // The origin of the window as it is now, whenever the axis pixels were last kept.
    const View axes = view_of(k, scan.w);
    scan.col0 = axes.origin_col;
    scan.row0 = axes.origin_row;
    scan.first_row = style.band_top_char_lines * k.m.char_h;
    scan.last_row = k.m.max_y - style.band_bottom_margin;
    const int file_count = style.writes_blue_copy ? 2 : 1;

    if (style.draws_please_wait) draw_text_label(k, "Please wait", k.m.char_w, k.m.max_y - k.m.char_h, 7);
    // The destructor empties the work title on every way out, after the replay or when an
    // exception passes through.
    struct TitleClear {
        ~TitleClear() { plat::title_work(""); }
    } clear;
    plat::level_files_show(files, file_count, 0);
    plat::RecordWriter out0 = plat::writer_begin(files.first, kPixelRecordSize);
    plat::RecordWriter out1;
    if (style.writes_blue_copy) out1 = plat::writer_begin(files.second, kPixelRecordSize);

    uint64_t next_show = kShowEvery;
    for (int chunk = 0; chunk <= k.m.max_x; chunk += kColumnsPerChunk) {
        // The last chunk may be narrower: with max_x = 649 there are four chunks of 160 columns
        // and one of 10.
        const int columns = std::min(kColumnsPerChunk, k.m.max_x + 1 - chunk);
        scan.first_col = chunk;
        scan.columns.resize(static_cast<std::size_t>(columns));
        // The scan reads the screen, which nothing draws on meanwhile.
        plat::parallel_parts(static_cast<std::size_t>(columns), 8, scan_columns, &scan);
        for (int c = 0; c < columns; ++c) {
            // Walking the lists in column order makes the file independent of which part finished
            // first; replay relies on this, since the last record for a pixel wins.
            for (const PixelRecord& r : scan.columns[static_cast<std::size_t>(c)]) {
                if (style.waits_for_off_screen_image && off_screen(k, r.col, r.row)) {
                    if (maps.wait_off_screen)
                        maps.wait_off_screen(maps.context);
                    else
                        plat::read_key();
                }
                put_pixel_record(out0, r);
                if (style.writes_blue_copy) put_pixel_record(out1, {r.col, r.row, 1});
            }
            plat::compute_tick();
        }
        // Checked once per chunk, so updates may be further apart than kShowEvery: one shown at
        // 70000 records puts the next at 135536 or later.
        if (out0.count >= next_show) {
            plat::level_files_show(files, file_count, out0.count * kPixelRecordSize);
            next_show = out0.count + kShowEvery;
        }
    }
    plat::level_files_show(files, file_count, out0.count * kPixelRecordSize);
    // The commit must come before the replay, which opens the finished file by name.
    plat::level_files_commit_both(files, out0, out1);
    plat::work_committed();  // the new level stands: showing it is not cut
    replay_pixel_file(replay_blue_copy ? files.second : files.first);
}

void replay_pixel_file(const std::string& name) {
    plat::clear_device();
    plat::RecordReader in = plat::reader_open(name, kPixelRecordSize);
    while (const uint8_t* b = plat::reader_next_in_place(in)) {
        const PixelRecord r = decode_pixel_record(b);
        plat::put_pixel(r.col, r.row, r.colour);
    }
    plat::reader_close(in);
}

}  // namespace kit
