// Level 0 (the initial sets, written to "screen0"), the level step over the
// collage in use, and the level display with its keys.
#include <algorithm>

#include "ifs/ifs.h"
#include "kit/pixel_files.h"
#include "platform/picture_info.h"
#include "platform/record_stream.h"
#include "platform/screen.h"
#include "platform/title.h"
#include "platform/work.h"

namespace ifs {

namespace {

// The mappings of one level, fetched once when the level starts: they cannot
// change while it is built, and a lit pixel then costs no catalogue look-up.
// Mapping h (1..n) of the collage and its colour table entry h stand at h - 1,
// as the kit's level step counts its mappings from 0.
struct LevelMaps {
    std::array<CollageMapping, kColourTableSize> maps{};
    std::array<int, kColourTableSize> colours{};
};

WorldPoint apply_level_map(void* context, int h, WorldPoint p) {
    return apply_mapping(static_cast<const LevelMaps*>(context)->maps[static_cast<std::size_t>(h)], p);
}

InitialSet set_of_number(const Ifs& s, int number) {
    if (number < 1 || number > kInitialSetNumbers) return InitialSet::none;
    return s.style.initial_sets[static_cast<std::size_t>(number - 1)];
}

void status_line(Ifs& s, int level) {
    kit::Kit& k = s.kit;
    const int y = k.m.max_y - k.m.char_h;
    kit::draw_text_label(k, "level", 0, y, 7);
    kit::number_at_cell(k, level, 2, 0, 5, y, 7);
    kit::text_at_cell(k, "axes:a;  fixed points:f;  polygon:p;", 10, y, 7);
    kit::text_at_cell(k, "grid:g;  next level:y/n", 50, y, 7);
}

// Level 0 of a picture that the levels replace.
void begin_level_picture(const kit::Kit& k) {
    plat::picture_begin("IFS levels");
    plat::picture_set_window(k.view.w.x_min, k.view.w.x_max, k.view.w.y_min, k.view.w.y_max);
    plat::picture_set_level(0);
}

}  // namespace

void draw_initial_set(Ifs& s, int number, int density) {
    kit::Kit& k = s.kit;
    const InitialSet set = set_of_number(s, number);
    begin_level_picture(k);
    plat::random_seed_from_clock();
    plat::RecordWriter out = plat::writer_begin(kit::kScreen0, kit::kPixelRecordSize);
    const int last_row = k.m.max_y - 2 * k.m.char_h;
    for (int c = 0; c <= k.m.max_x; ++c) {
        for (int r = 0; r <= last_row; ++r) {
            if (!in_initial_set(set, world_of_pixel(k, c, r), density)) continue;
            plat::put_pixel(c, r, 1);
            // The file carries red while the screen shows blue.
            kit::put_pixel_record(out, {static_cast<int16_t>(c), static_cast<int16_t>(r), 4});
        }
        plat::compute_tick();
    }
    plat::writer_commit(out);
}

void next_level(Ifs& s, plat::LevelFiles& files, const kit::PixelLevelStyle& level, const MappingSource& src,
                bool replay_blue_copy) {
    LevelMaps lm;
    // Slots beyond the colour table have no colour; no collage has that many.
    const int n = std::min(src.count, kColourTableSize - 1);
    for (int h = 1; h <= n; ++h) {
        lm.maps[static_cast<std::size_t>(h - 1)] = get_mapping(src, h);
        lm.colours[static_cast<std::size_t>(h - 1)] = s.colours[static_cast<std::size_t>(h)];
    }
    const kit::PixelMaps maps{n, lm.colours.data(), apply_level_map, &lm};
    kit::pixel_level_step(s.kit, files, level, maps, replay_blue_copy);
    plat::picture_next_level();  // a level cut short is not counted
}

void run_levels(Ifs& s, const kit::PixelLevelStyle& level_style, const MappingSource& src, int initial_set,
                int density, const Polygon& polygon, const FixedPoints& fixed, int16_t& level) {
    kit::Kit& k = s.kit;
    const int bottom = k.m.max_y - k.m.char_h;
    const bool drawn_polygon = set_of_number(s, initial_set) == InitialSet::none;
    plat::LevelFiles files;
    if (!kit::take_pixel_files(k, files)) return;
    kit::enter_graphics(k);
    if (drawn_polygon) {
        begin_level_picture(k);
        draw_polygon(s, polygon, 1, plat::LineStyle::solid, 1);
    }
    if (!drawn_polygon) draw_initial_set(s, initial_set, density);
    plat::set_colour(7);
    kit::text_at_cell(k, "press any key", 1, bottom, 7);
    plat::read_key();
    if (drawn_polygon) draw_axes(s, 0);
    kit::clear_box(k, 0, bottom, k.m.max_x, k.m.max_y);

    level = 0;
    // Cut with Esc: the screen and "screen0" still hold the level shown, and
    // the display ends as after the answer n.
    const auto step = [&] {
        plat::title_activity("level " + std::to_string(level));
        kit::text_at_cell(k, "please wait", 1, bottom, 7);
        kit::text_at_cell(k, kit::kStopLevelNote, 14, bottom, 7);
        next_level(s, files, level_style, src);
    };
    plat::level_run(files, level, step, [&] {
        plat::set_colour(7);
        kit::clear_box(k, 0, bottom, k.m.max_x, k.m.max_y);
        status_line(s, level);
        char key;
        for (;;) {
            key = kit::read_choice("afgnpy");
            if (key == 'y' || key == 'n') break;
            switch (key) {
                case 'a':
                    draw_axes(s, 7);
                    plat::read_key();
                    draw_axes(s, 0);
                    break;
                case 'f':
                    mark_fixed_points(s, fixed, src.count, s.colours);
                    plat::read_key();
                    mark_fixed_points(s, fixed, src.count, kErasingColours);
                    break;
                case 'p':
                    draw_polygon(s, polygon, 1, plat::LineStyle::solid, 1);
                    plat::read_key();
                    draw_polygon(s, polygon, 0, plat::LineStyle::solid, 1);
                    draw_axes(s, 0);
                    break;
                case 'g':
                    draw_grid(s, 7);
                    plat::read_key();
                    draw_grid(s, 0);
                    break;
            }
        }
        kit::clear_box(k, 0, k.m.max_y - 2 * k.m.char_h, k.m.max_x, k.m.max_y);
        return key != 'n';
    });
    kit::leave_graphics(k);
}

}  // namespace ifs
