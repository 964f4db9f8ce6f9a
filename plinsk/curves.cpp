// The level construction of curves. A level is never held in memory: it
// streams from the scratch file of the previous level through the generator
// into the file of the next one, drawing as it goes.
#include <cstdint>
#include <vector>

#include "kit/axes_dimension.h"
#include "kit/pixel_files.h"
#include "kit/point_record.h"
#include "platform/picture_info.h"
#include "platform/record_stream.h"
#include "platform/screen.h"
#include "platform/work.h"
#include "plinsk/plinsk.h"

namespace plinsk {

const int16_t kAdvisableLevels[19] = {5, 8, 10, 8, 8, 7, 7, 7, 17, 9, 11, 10, 9, 18, 6, 6, 10, 6, 30};

namespace {

constexpr const char* kOldNodes = "oldnodes";
constexpr const char* kNewNodes = "newnodes";
constexpr const char* kOldSegs = "oldsegs";
constexpr const char* kNewSegs = "newsegs";
constexpr std::size_t kNodeSize = kit::kPointRecordSize;
constexpr std::size_t kSegSize = 2 * kit::kPointRecordSize;

const int kColourTable[9] = {1, 4, 2, 5, 3, 8, 9, 10, 12};

// The phantom counter has a digit per level. Sixteen digits would cover only
// 15 levels, and a free end with two or three corners passes level 15 on a
// small disk (3^16 nodes are half a gigabyte), where the subtree of a phantom
// would then be drawn. 64 digits cover every level a disk can hold: a free end
// has at least two corners, so level 64 would take 2^64 records.
constexpr int kCounterDigits = 64;

void put_segment(uint8_t* bytes, WorldPoint a, WorldPoint b) {
    kit::put_point_record(bytes, a);
    kit::put_point_record(bytes + kit::kPointRecordSize, b);
}

void draw_world_line(const State& s, WorldPoint a, WorldPoint b) {
    int16_t c1, r1, c2, r2;
    kit::pixel_of_point(s.kit, a, c1, r1);
    kit::pixel_of_point(s.kit, b, c2, r2);
    plat::line(c1, r1, c2, r2);
}

void select_colour_index(int64_t index) {
    const int colour = colour_of_index(index);
    if (colour >= 0) plat::set_colour(colour);
}

// Everything one level of the node method needs while it streams.
struct NodeLevel {
    State* s;
    Construction* c;
    int corners;  // c of the generator: nodes per copy
    int64_t drawn = 0, group_pos = 0, colour_index = 0;
    bool draw_flag = true;
    uint16_t digits[kCounterDigits + 1] = {};  // 1-based
    bool flip = false;
    int64_t marking_target = -1;
    WorldPoint a;
    int16_t a_col = 0, a_row = 0;  // the pixel of a: each node's pixel is computed once
};

// Counts the nodes of the level in base c, digit 1 the place in its copy,
// digit i the place of the ancestor i - 1 levels up; a node is drawn when no
// digit up to the level says "reference point".
void advance_digit_counter(NodeLevel& n) {
    const int base = n.corners;
    ++n.digits[1];
    for (int i = 1; i < kCounterDigits && n.digits[i] == base; ++i) {
        n.digits[i] = 0;
        ++n.digits[i + 1];
    }
    const int used = n.c->level < kCounterDigits ? n.c->level : kCounterDigits;
    bool below = true;
    for (int i = 1; i <= used; ++i) below = below && n.digits[i] < base - 1;
    n.draw_flag = below;
}

void mark_segment_start(NodeLevel& n, WorldPoint p) {
    State& s = *n.s;
    kit::pixel_of_point(s.kit, p, n.c->marked_col, n.c->marked_row);
    kit::draw_cross(s.kit, n.c->marked_col, n.c->marked_row, 6);
    kit::text_at_cell(s.kit, "press any key", 1, kit::line2_y(s.kit), 7);
    // The note line says Esc stops this level, and this wait is inside it.
    plat::work_read_key();
    kit::clear_box(s.kit, 0, kit::line2_y(s.kit), 15 * s.kit.m.char_w, s.kit.m.max_y);
}

// Old nodes handed over at once: their new nodes are placed on the cores,
// then drawn in order. A batch's nodes and pixels stay about a megabyte.
constexpr std::size_t kNodeBatch = 1u << 14;

// The new nodes of a batch, placed side by side: node j of old node i at
// i * corners + j - 1, with its pixel, and its record in the writer's buffer.
struct NodeBatch {
    NodeLevel* n;
    const uint8_t* in;
    uint8_t* out;
    WorldPoint a;     // the old node before the batch
    bool flip;        // the flip of the batch's first old node
    std::vector<WorldPoint> nodes;
    std::vector<int16_t> pixels;  // column and row of each node
};

// Pure computation: the placement of every new node of the pieces' old nodes.
void place_nodes(void* context, std::size_t begin, std::size_t end) {
    NodeBatch& nb = *static_cast<NodeBatch*>(context);
    const NodeLevel& n = *nb.n;
    const CurveGenerator& g = n.s->gen;
    const auto corners = static_cast<std::size_t>(n.corners);
    for (std::size_t i = begin; i < end; ++i) {
        const WorldPoint a = i == 0 ? nb.a : kit::get_point_record(nb.in + (i - 1) * kit::kPointRecordSize);
        const WorldPoint b = kit::get_point_record(nb.in + i * kit::kPointRecordSize);
        const bool flip = g.alternate_flip ? nb.flip != (i % 2 == 1) : nb.flip;
        for (std::size_t w = 1; w <= corners; ++w) {
            // The last corner is b itself: placing it again would only add rounding.
            const std::size_t j = i * corners + w - 1;
            const WorldPoint node =
                w == corners ? b : place_on_segment(a, b, g.corner_points[static_cast<int>(w)], flip);
            nb.nodes[j] = node;
            kit::pixel_of_point(n.s->kit, node, nb.pixels[2 * j], nb.pixels[2 * j + 1]);
            kit::put_point_record(nb.out + j * kit::kPointRecordSize, node);
        }
    }
}

// Every new node in order: counted, coloured by its group, drawn from the
// node before it (unless its digits say it is a phantom's), marked.
void node_batch(void* context, const uint8_t* records, std::size_t count, plat::RecordWriter& out) {
    NodeBatch& nb = *static_cast<NodeBatch*>(context);
    NodeLevel& n = *nb.n;
    const CurveGenerator& g = n.s->gen;
    const Construction& c = *n.c;
    const auto corners = static_cast<std::size_t>(n.corners);
    nb.in = records;
    nb.out = plat::writer_slots(out, count * corners);
    nb.a = n.a;
    nb.flip = n.flip;
    nb.nodes.resize(count * corners);
    nb.pixels.resize(2 * count * corners);
    // Below a few hundred old nodes a thread costs more than it saves.
    plat::parallel_parts(count, 512, place_nodes, &nb);
    WorldPoint prev = n.a;
    int16_t prev_col = n.a_col, prev_row = n.a_row;
    for (std::size_t j = 0; j < count * corners; ++j) {
        // The window stays live, and the work answers its keys, as often as
        // where the nodes are written one at a time.
        if (j > 0 && j % plat::kRecordTickEvery == 0) plat::compute_tick();
        const WorldPoint node = nb.nodes[j];
        const int16_t col = nb.pixels[2 * j], row = nb.pixels[2 * j + 1];
        if (n.draw_flag) {
            ++n.drawn;
            if (++n.group_pos > c.G) {
                n.group_pos = 1;
                if (++n.colour_index == n.s->nc) n.colour_index = 0;
            }
            if (c.level > 1) select_colour_index(n.colour_index);
            plat::line(prev_col, prev_row, col, row);
            if (n.drawn - 1 == n.marking_target) mark_segment_start(n, prev);
        }
        if (g.free_end) advance_digit_counter(n);
        prev = node;
        prev_col = col;
        prev_row = row;
    }
    if (g.alternate_flip && count % 2 == 1) n.flip = !n.flip;
    n.a = kit::get_point_record(records + (count - 1) * kit::kPointRecordSize);
    n.a_col = prev_col;
    n.a_row = prev_row;
}

// How to stop the level being drawn, where the status line clears it after.
void stop_note(State& s) {
    kit::text_at_cell(s.kit, kit::kStopLevelNote, 60, kit::line3_y(s.kit), 7);
}

void node_level(State& s, Construction& c, plat::LevelFiles& files) {
    plat::clear_device();
    stop_note(s);
    NodeLevel n;
    n.s = &s;
    n.c = &c;
    n.corners = s.gen.point_count;
    n.flip = s.gen.alternate_flip && c.level > 1;
    n.a = c.start;
    kit::pixel_of_point(s.kit, n.a, n.a_col, n.a_row);
    c.marking = s.x > 0;
    if (c.marking) q_adic_expansion(s.x, c.q, c.level, n.marking_target, c.expansion_text);
    NodeBatch nb{&n, nullptr, nullptr, {}, false, {}, {}};
    plat::level_files_step_batches(files, kNodeBatch, node_batch, &nb);
    c.drawn = n.drawn;
}

struct SegmentLevel {
    State* s;
    Construction* c;
    int64_t index = 0;   // of the old segment, from 1
    int64_t group = 1;   // G'
};

void segment_step(void* context, const void* record, plat::RecordWriter& out) {
    SegmentLevel& n = *static_cast<SegmentLevel*>(context);
    const CurveGenerator& g = n.s->gen;
    const auto* bytes = static_cast<const uint8_t*>(record);
    const WorldPoint a = kit::get_point_record(bytes), b = kit::get_point_record(bytes + kit::kPointRecordSize);
    ++n.index;
    if (n.c->level > 1) select_colour_index((n.index * n.c->q - 1) / n.group);
    for (int i = 0; i < g.segment_count; ++i) {
        const CurveSegment placed{place_on_segment(a, b, g.segment_list[i].start, false),
                                  place_on_segment(a, b, g.segment_list[i].end, false)};
        draw_world_line(*n.s, placed.start, placed.end);
        put_segment(plat::writer_slot(out), placed.start, placed.end);
    }
}

void segment_level(State& s, Construction& c, plat::LevelFiles& files) {
    plat::clear_device();
    stop_note(s);
    if (s.gen.generator_number == 16) kit::unit_axes(s.kit, kStyle.axes, 7);
    SegmentLevel n;
    n.s = &s;
    n.c = &c;
    const int64_t count = c.S;  // q^L
    n.group = s.nc < count ? count / s.nc : count;
    if (c.level == 1) {
        plat::set_colour(1);
        plat::set_line_style(plat::LineStyle::solid, 2);
    }
    // Thin lines again also when the level is cut or fails.
    struct ThinLines {
        ~ThinLines() { plat::set_line_style(plat::LineStyle::solid, 1); }
    } thin;
    plat::level_files_step(files, segment_step, &n);
    c.drawn = n.index * s.gen.segment_count;
}

}  // namespace

int colour_of_index(int64_t i) { return i >= 0 && i <= 8 ? kColourTable[i] : -1; }

void choose_colours(State& s) {
    plat::console_clear();
    plat::console_write_lines({"", " If, together with the option 'next level ?', there appears the warning",
                               " 'not advisable', then in general the screen image at the next level",
                               " will deteriorate; possibly, a program crash might be expected.", ""});
    plat::console_write(" Number of different colours: nc = ");
    s.nc = static_cast<int16_t>(segments_per_step(s.gen));
    read_count(s, s.nc, 1, INT16_MAX);
    plat::console_newline();
}

bool take_curve_files(const State& s, plat::LevelFiles& files) {
    if (built_from_segments(s.gen)) return plat::level_files_take(files, kOldSegs, kNewSegs, kSegSize);
    return plat::level_files_take(files, kOldNodes, kNewNodes, kNodeSize);
}

void construction_begin(State& s, Construction& c, plat::LevelFiles& files) {
    const CurveGenerator& g = s.gen;
    c = Construction{};
    c.q = segments_per_step(g);
    c.S = c.q;
    c.G = s.nc <= c.q ? c.q / s.nc : c.q;
    c.warning_index = g.generator_number;
    set_screen_format(s, g.generator_number);
    kit::enter_graphics(s.kit, 1);
    plat::picture_begin("curve");
    plat::picture_set_level(0);
    if (built_from_segments(g)) {
        CurveSegment initial[3];
        const int count = initial_segments(g, initial);
        plat::RecordWriter w = plat::level_files_begin(files);
        for (int i = 0; i < count; ++i) {
            put_segment(plat::writer_slot(w), initial[i].start, initial[i].end);
            draw_world_line(s, initial[i].start, initial[i].end);
        }
        plat::level_files_commit(files, w);
    } else {
        c.start = g.generator_number == kConstructedGenerator ? WorldPoint{0, 0} : WorldPoint{-1, 0};
        plat::RecordWriter w = plat::level_files_begin(files);
        kit::put_point_record(plat::writer_slot(w), {1, 0});
        plat::level_files_commit(files, w);
    }
}

namespace {

// Level c.level, counted already.
void build_level(State& s, Construction& c, plat::LevelFiles& files) {
    if (built_from_segments(s.gen))
        segment_level(s, c, files);
    else
        node_level(s, c, files);
    // Counts are 64-bit: a level whose count would pass that is far beyond
    // any disk, so the files end the construction long before.
    c.S *= c.q;
    if (s.nc > c.q && s.nc <= c.S)
        c.G = c.S / s.nc;
    else
        c.G *= c.q;
    if (c.level == 2 && s.gen.tessellation) c.G /= c.q;
    plat::picture_set_level(c.level);  // a level cut short is not counted
}

}  // namespace

void construction_next_level(State& s, Construction& c, plat::LevelFiles& files) {
    ++c.level;
    files.level = c.level;
    build_level(s, c, files);
}

void construction_status(State& s, const Construction& c) {
    kit::Kit& k = s.kit;
    const int cw = k.m.char_w, y = kit::line2_y(k);
    const bool segments = built_from_segments(s.gen);
    if (segments) {
        kit::clear_bottom_strip(k);
    } else {
        kit::clear_box(k, 0, kit::line1_y(k), 10 * cw, k.m.max_y);
        kit::clear_box(k, 59 * cw, kit::line1_y(k), k.m.max_x, k.m.max_y);
    }
    kit::text_at_cell(k, "level", 1, y, 7);
    kit::number_at_cell(k, c.level, 2, 0, 7, y, 7);
    if (!segments && c.marking) {
        kit::text_at_cell(k, "; x \xF7 " + c.expansion_text, 9, y, 7);
        kit::draw_cross(k, c.marked_col, c.marked_row, 3);
    }
    if (c.level >= kAdvisableLevels[c.warning_index])
        kit::text_at_cell(k, "(not advisable)", 60, kit::line1_y(k), 7);
    kit::text_at_cell(k, "next level (y/n) ?", 60, y, 7);
    plat::set_colour(1);
}

void construct_curve(State& s) {
    plat::LevelFiles files;
    if (!take_curve_files(s, files)) return kit::level_files_refused(s.kit);
    Construction c;
    construction_begin(s, c, files);
    // Cut with Esc: the level files keep the level before, and the curve goes
    // on as after the answer n. Keys typed during the level never answer the
    // question after it.
    plat::level_run(files, c.level, [&] { build_level(s, c, files); }, [&] {
        construction_status(s, c);
        return kit::read_y_or_n();
    });
    plat::set_line_style(plat::LineStyle::solid, 1);
}

}  // namespace plinsk
