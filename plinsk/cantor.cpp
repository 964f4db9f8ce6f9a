// The Cantor set with sub-intervals of the user's choice, and the Cantor
// staircase, level by level through the interval files.
#include <cmath>
#include <string>

#include "kit/axes_dimension.h"
#include "kit/pixel_files.h"
#include "kit/point_record.h"
#include "platform/picture_info.h"
#include "platform/record_stream.h"
#include "platform/screen.h"
#include "platform/work.h"
#include "plinsk/plinsk.h"

namespace plinsk {

namespace {

constexpr const char* kOldInts = "oldints";
constexpr const char* kNewInts = "newints";
// An interval a..b is stored as the point (a, b).
constexpr std::size_t kIntSize = kit::kPointRecordSize;

struct Interval {
    double a, b;
};

Interval get_interval(const void* record) {
    const WorldPoint p = kit::get_point_record(static_cast<const uint8_t*>(record));
    return {p.x, p.y};
}

void put_interval(plat::RecordWriter& out, Interval v) { kit::put_point_record(plat::writer_slot(out), {v.a, v.b}); }

// The interval files for a run of levels, level 0 the single interval v;
// false when another program has them (said in one line).
bool begin_intervals(State& s, plat::LevelFiles& files, Interval v) {
    if (!plat::level_files_take(files, kOldInts, kNewInts, kIntSize)) {
        kit::level_files_refused(s.kit);
        return false;
    }
    plat::RecordWriter w = plat::level_files_begin(files);
    put_interval(w, v);
    plat::level_files_commit(files, w);
    return true;
}

int16_t col_of(const State& s, double x) { return kit::column_of(s.kit, s.kit.view.w.x_min, s.kit.view.w.x_max, x); }
int16_t row_of_y(const State& s, double y) { return kit::row_of(s.kit, s.kit.view.w.y_min, s.kit.view.w.y_max, y); }

// Horizontal line over the world x range a..b on pixel row r.
void span(const State& s, double a, double b, int r, int colour) {
    plat::set_colour(colour);
    plat::line(col_of(s, a), r, col_of(s, b), r);
}

void interval_status(State& s, int32_t level, int level_cell, const char* question, int warning_index) {
    kit::Kit& k = s.kit;
    const int y = kit::line2_y(k);
    kit::clear_bottom_strip(k);
    kit::text_at_cell(k, "level", 1, y, 7);
    kit::number_at_cell(k, level, 2, 0, level_cell, y, 7);
    kit::text_at_cell(k, question, 60, y, 7);
    if (level >= kAdvisableLevels[warning_index])
        kit::text_at_cell(k, "(not advisable)", 60, kit::line1_y(k), 7);
    plat::set_colour(1);
}

// --- Cantor set ---------------------------------------------------------------

struct CantorLevel {
    const State* s;
    // 32 bits: with one piece the level never fills the disk, and a 16-bit
    // count would wrap to 0 under the gap row's division.
    int32_t level;
};

void cantor_step(void* context, const void* record, plat::RecordWriter& out) {
    const CantorLevel& c = *static_cast<const CantorLevel*>(context);
    const State& s = *c.s;
    const CurveGenerator& g = s.gen;
    const Interval old = get_interval(record);
    const double len = old.b - old.a;
    plat::set_line_style(plat::LineStyle::solid, 3);
    const int n = g.point_count;
    Interval v[9];
    for (int i = 0; i < n; ++i) {
        v[i] = {old.a + len * g.corner_points[i + 1].x, old.a + len * g.corner_points[i + 1].y};
        span(s, v[i].a, v[i].b, 200, 1);  // the current colour, blue
    }
    for (int i = 0; i + 1 < n; ++i) {
        span(s, v[i].b, v[i + 1].a, 200 + 180 / c.level, 4);
        span(s, v[i].b, v[i + 1].a, 100, 4);
        span(s, v[i].b, v[i + 1].a, 200, 15);
    }
    for (int i = 0; i < n; ++i) put_interval(out, v[i]);
    plat::set_colour(1);
    plat::set_line_style(plat::LineStyle::solid, 1);
}

// --- Staircase ------------------------------------------------------------------

constexpr const char* kLiftNote = "one row a second: any key lifts the rest at once, Esc stops";

struct StaircaseLevel {
    State* s;
    StaircaseMode mode;
    int32_t level;
    // 2^level as a real: exact at every level, where a 16-bit count of
    // half-steps would wrap from level 15 on; the heights (2f + 1)/m stay
    // exact as long as f fits in a double's 53 bits, far beyond any disk.
    double m;
    uint64_t f = 0;  // index of the old interval
    double previous_end = 0;
    bool without_pauses = false;  // a key typed during the lift: the rest at once
};

// The note line while a level is built: what the program waits for, or how
// to stop it. The question of the level before goes with it.
void level_note(State& s, const char* text) {
    kit::clear_bottom_strip(s.kit);
    kit::text_at_cell(s.kit, text, 1, kit::line3_y(s.kit), 7);
    plat::set_colour(1);
}

void staircase_frame(State& s) {
    plat::clear_device();
    kit::unit_axes(s.kit, kStyle.axes, 7);
    plat::set_colour(7);
    plat::line(s.kit.view.unit_col, s.kit.view.origin_row, s.kit.view.unit_col, s.kit.view.unit_row);
    kit::horizontal_tick(s.kit.view.unit_col, s.kit.view.unit_row);
    span(s, 0, 1, s.kit.view.origin_row, 1);
}

void staircase_step(void* context, const void* record, plat::RecordWriter& out) {
    StaircaseLevel& c = *static_cast<StaircaseLevel*>(context);
    const State& s = *c.s;
    const Interval old = get_interval(record);
    const double len = old.b - old.a;
    const Interval i1{old.a, old.a + len / 3}, i2{old.a + 2 * len / 3, old.b};
    const double f2 = 2.0 * static_cast<double>(c.f);
    const double h = (f2 + 1) / c.m;
    const int zero_row = row_of_y(s, 0);
    if (c.mode == StaircaseMode::lifting) {
        if (c.level == 1) {
            level_note(*c.s, "press any key (Esc: stop)");
            plat::work_read_key();
            level_note(*c.s, kLiftNote);
        }
        const int top = row_of_y(s, h);
        for (int r = zero_row; r > top; --r) {
            span(s, i1.b, i2.a, r, 15);
            span(s, i1.b, i2.a, r - 1, 1);
            if (!c.without_pauses) c.without_pauses = plat::work_pause(1000);
        }
    } else {
        span(s, c.previous_end, old.a, zero_row, 15);
        span(s, c.previous_end, old.a, row_of_y(s, f2 / c.m), 1);
        const Interval pieces[2] = {i1, i2};
        for (int i = 1; i <= 2; ++i) {
            const Interval p = pieces[i - 1];
            plat::set_colour(1);
            plat::line(col_of(s, p.a), row_of_y(s, (f2 + i - 1) / c.m), col_of(s, p.b), row_of_y(s, (f2 + i) / c.m));
        }
        span(s, i1.b, i2.a, zero_row, 15);
        span(s, i1.b, i2.a, row_of_y(s, h), 1);
        c.previous_end = old.b;
    }
    plat::set_colour(1);
    put_interval(out, i1);
    put_interval(out, i2);
    ++c.f;
}

}  // namespace

void enter_cantor_segments(State& s) {
    CurveGenerator& g = s.gen;
    g.point_count = 2;
    g.corner_points[1] = {0, 1.0 / 3};
    g.corner_points[2] = {2.0 / 3, 1};
    plat::console_writeln("");
    do {
        plat::console_write(" Number of disjoint segments: n = ");
        read_count(s, g.point_count, 1, 9);
        plat::console_newline();
        plat::console_write_lines({"", "", " Coordinates of the endpoints of the segments:"});
        for (int i = 1; i <= g.point_count; ++i) {
            const std::string seg = " seg[" + std::to_string(i);
            read_coordinate(s, seg + ",1] = ", g.corner_points[i].x);
            read_coordinate(s, seg + ",2] = ", g.corner_points[i].y);
        }
        plat::console_writeln(" ok (y/n)?");
    } while (!kit::read_y_or_n());
}

void cantor_set(State& s) {
    set_screen_format(s, s.gen.generator_number);
    kit::enter_graphics(s.kit, 1);
    plat::picture_begin("Cantor set");
    plat::LevelFiles files;
    if (!begin_intervals(s, files, {-1, 1})) return;
    CantorLevel c{&s, 0};
    // Cut with Esc: "oldints" keeps the level before, and the set goes on as
    // after the answer n.
    const auto step = [&] {
        level_note(s, kit::kStopLevelNote);
        plat::level_files_step(files, cantor_step, &c);
    };
    plat::level_run(files, c.level, step, [&] {
        plat::picture_set_level(c.level);
        interval_status(s, c.level, 8, "next level (y/n)?", kCantorWarning);
        return kit::read_y_or_n();
    });
    plat::set_line_style(plat::LineStyle::solid, 1);
}

StaircaseMode choose_staircase_mode() {
    plat::console_writeln(" segment lifting (s) or piecewise linear approximation (p) ?");
    return kit::read_choice("sp") == 's' ? StaircaseMode::lifting : StaircaseMode::approximation;
}

void cantor_staircase(State& s, StaircaseMode mode) {
    set_screen_format(s, kStaircaseFormat);
    kit::enter_graphics(s.kit, 1);
    plat::picture_begin("Cantor staircase");
    staircase_frame(s);
    plat::LevelFiles files;
    if (!begin_intervals(s, files, {0, 1})) return;
    s.gen.point_count = 2;
    s.gen.corner_points[1] = {0, 1.0 / 3};
    s.gen.corner_points[2] = {2.0 / 3, 1};
    StaircaseLevel c{&s, mode, 0, 1};
    // Cut with Esc: "oldints" keeps the level before, and the staircase goes
    // on as after the answer n. Keys typed during the level never answer the
    // question after it.
    const auto step = [&] {
        c.m = std::ldexp(1.0, c.level);
        c.f = 0;
        c.previous_end = 0;
        c.without_pauses = false;
        if (mode == StaircaseMode::approximation) staircase_frame(s);
        // Level 1 of the lift first waits for a key and says so itself.
        if (mode == StaircaseMode::approximation || c.level > 1)
            level_note(s, mode == StaircaseMode::lifting ? kLiftNote : kit::kStopLevelNote);
        plat::level_files_step(files, staircase_step, &c);
    };
    plat::level_run(files, c.level, step, [&] {
        interval_status(s, c.level, 7, "next level (y/n) ?", kStaircaseWarning);
        return kit::read_y_or_n();
    });
}

}  // namespace plinsk
