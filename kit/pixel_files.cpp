#include "kit/pixel_files.h"

#include "platform/screen.h"
#include "platform/title.h"
#include "platform/work.h"

namespace kit {

namespace {

void put_le16(uint8_t* b, int16_t v) {
    const auto u = static_cast<uint16_t>(v);
    b[0] = static_cast<uint8_t>(u & 0xFF);
    b[1] = static_cast<uint8_t>(u >> 8);
}

int16_t get_le16(const uint8_t* b) { return static_cast<int16_t>(static_cast<uint16_t>(b[0] | (b[1] << 8))); }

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

void level_files_refused(Kit& k) {
    const std::string line = plat::level_files_busy_text();
    if (plat::current_view() == plat::View::graphics) {
        clear_bottom_strip(k);
        text_at_cell(k, line + "; press any key", 1, line2_y(k));
        plat::read_key();
        clear_bottom_strip(k);
    } else {
        if (plat::console_col() > 1) plat::console_newline();
        plat::console_writeln(" " + line + "; press any key");
        plat::read_key();
    }
}

bool take_pixel_files(Kit& k, plat::LevelFiles& files) {
    if (plat::level_files_take(files, kScreen0, kScreen1, kPixelRecordSize)) return true;
    level_files_refused(k);
    return false;
}

void pixel_level_step(Kit& k, plat::LevelFiles& files, const PixelLevelStyle& style, const PixelMaps& maps,
                      bool replay_blue_copy) {
    const WorldWindow w = k.view.w;
    const double sx = (w.x_max - w.x_min) / k.m.max_x;
    const double sy = (w.y_max - w.y_min) / k.m.max_y;
    // The origin of the window as it is now, whenever the axis pixels were last kept.
    const View axes = view_of(k, w);
    const int col0 = axes.origin_col, row0 = axes.origin_row;
    const int first_row = style.band_top_char_lines * k.m.char_h;
    const int last_row = k.m.max_y - style.band_bottom_margin;
    const int file_count = style.writes_blue_copy ? 2 : 1;

    if (style.draws_please_wait) draw_text_label(k, "Please wait", k.m.char_w, k.m.max_y - k.m.char_h, 7);
    struct TitleClear {
        ~TitleClear() { plat::title_work(""); }
    } clear;
    plat::level_files_show(files, file_count, 0);
    plat::RecordWriter out0 = plat::writer_begin(files.first, kPixelRecordSize);
    plat::RecordWriter out1;
    if (style.writes_blue_copy) out1 = plat::writer_begin(files.second, kPixelRecordSize);

    uint64_t next_show = kShowEvery;
    for (int i = 0; i <= k.m.max_x; ++i) {
        for (int j = first_row; j <= last_row; ++j) {
            if (plat::get_pixel(i, j) == 0) continue;
            const WorldPoint p{(i - col0) * sx, (row0 - j) * sy};
            for (int h = 0; h < maps.count; ++h) {
                const WorldPoint q = maps.apply(maps.context, h, p);
                const int16_t col = column_of(k, w.x_min, w.x_max, q.x);
                const int16_t row = row_of(k, w.y_min, w.y_max, q.y);
                if (style.waits_for_off_screen_image && off_screen(k, col, row)) {
                    if (maps.wait_off_screen)
                        maps.wait_off_screen(maps.context);
                    else
                        plat::read_key();
                }
                put_pixel_record(out0, {col, row, static_cast<int16_t>(maps.colours[h])});
                if (style.writes_blue_copy) put_pixel_record(out1, {col, row, 1});
            }
        }
        if (out0.count >= next_show) {
            plat::level_files_show(files, file_count, out0.count * kPixelRecordSize);
            next_show = out0.count + kShowEvery;
        }
        plat::compute_tick();
    }
    plat::level_files_show(files, file_count, out0.count * kPixelRecordSize);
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
