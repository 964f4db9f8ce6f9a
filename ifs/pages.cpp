// The console page that picks a mapping, the data page of one mapping with its
// picture, and the crosses of the fixed points.
#include <string>

#include "ifs/ifs.h"
#include "kit/numbers.h"
#include "platform/screen.h"

namespace ifs {

namespace {

// Writes text line by line; each line of it ends with '\n'.
void write_lines(const char* text) {
    // Pieces are cut at each '\n', so "a\n\nb" gives the lines "a", "" and "b". An empty text
    // writes nothing, which is how a style leaves its trailer out; a null pointer is not allowed.
    std::string line;
    for (const char* p = text; *p; ++p) {
        if (*p == '\n') {
            plat::console_writeln(line);
            line.clear();
        } else {
            line += *p;
        }
    }
    // Keeps a last line that lacks its '\n' from being lost.
    if (!line.empty()) plat::console_writeln(line);
}

// A letter on the picture: a glyph label in colour, or surface text in the
// current colour when colour is negative.
void draw_letter(Ifs& s, char letter, int x, int y, int colour) {
    const std::string text(1, letter);
    // With a negative colour the letter takes whatever plat::set_colour last set, so the caller
    // must set the colour of the figure before its letters.
    if (colour >= 0)
        kit::draw_text_label(s.kit, text, x, y, colour);
    else
        plat::out_text_xy(x, y, text);
}

// Rows 1 and 3 get their width from entry_width, but row 2 is made of fixed strings from the
// style. The bars line up only if inner_blanks is 2 * entry_width + 4 characters and vector_blanks
// entry_width + 1, that is 20 and 9 for a width of 8, so these fields must change together.
void write_matrix_rows(const MappingPageStyle& st, const CollageMapping& f) {
    const auto e = [&](double v) { return kit::format_real(v, st.entry_width, st.entry_decimals); };
    plat::console_writeln("     \xDA" + e(f.a11) + "   " + e(f.a12) + " \xBF           \xDA" + e(f.b1) + " \xBF");
    plat::console_writeln(std::string(" A = \xB3") + st.inner_blanks + "\xB3" + st.b_label + "\xB3" +
                          st.vector_blanks + "\xB3");
    plat::console_writeln("     \xC0" + e(f.a21) + "   " + e(f.a22) + " \xD9           \xC0" + e(f.b2) + " \xD9");
}

}  // namespace

void draw_axes(Ifs& s, int colour) { kit::unit_axes(s.kit, s.style.axes, colour); }

int choose_mapping(Ifs& s, const ChooseMappingLabels& labels, const MappingSource& src, double c, int h,
                   CollageMapping& f) {
    plat::console_clear();
    plat::console_writeln("");
    plat::console_writeln(labels.factor + kit::format_real(c, 4, 2));
    plat::console_writeln(labels.count + kit::format_int(src.count, 0));
    plat::console_write(labels.number);
    // A collage without mappings has no number to offer; asking would never end.
    if (src.count < 1) {
        plat::console_newline();
        // The caller gets the zero mapping and its own h back, so f is set on this path too.
        f = {};
        return h;
    }
    // Taken once, right behind the label, so that a repeated entry is edited in the same place.
    const int col = plat::console_col(), row = plat::console_row();
    auto n = static_cast<int16_t>(h);
    // With 4 mappings an entry of 0 or 5 asks again; only an accepted number reaches get_mapping.
    do kit::edit_int_field(s.kit, col, row, 1, n);
    while (n < 1 || n > src.count);
    plat::console_newline();
    f = get_mapping(src, n);
    return n;
}

std::optional<WorldPoint> show_mapping_data(Ifs& s, const CollageMapping& f, int h, double* factor) {
    const MappingPageStyle& st = s.style.page;
    kit::Kit& k = s.kit;
    const double det = determinant(f);
    const double c = contraction_factor(f);
    const std::optional<WorldPoint> z = fixed_point(f);
    if (factor) *factor = c;

    plat::console_clear();
    plat::console_writeln("");
    // A null title must be skipped here, as it cannot be joined to a string.
    if (st.numbered_title) {
        plat::console_writeln(st.numbered_title + kit::format_int(h, 0));
        plat::console_writeln("");
    }
    write_lines(st.header);
    write_matrix_rows(st, f);
    plat::console_writeln("");
    plat::console_writeln(" det(A) = " + kit::format_real(det, st.det_width, st.det_decimals));
    plat::console_writeln(" contraction factor c = " + kit::format_real(c, st.det_width, st.det_decimals));
    std::string fixed = st.fixed_point_label;
    // Mapping 1 of the fern has I - A = diag(1, 0.84) and b = (0.5, 0), so z = [0.5, 0]. With a11
    // = 1 and a12 = a21 = 0, I - A is singular and the second text appears. With A = diag(0.5, 0)
    // and b1 = 1e308, z1 would be 2e308, which leads to the third.
    if (z)
        fixed.append("[")
            .append(kit::format_real(z->x, st.fixed_width, st.fixed_decimals))
            .append(",")
            .append(kit::format_real(z->y, st.fixed_width, st.fixed_decimals))
            .append("]");
    else if (has_eigenvalue_one(f))  // a line of fixed points or none, never one
        fixed += "none (A has the eigenvalue 1)";
    else  // there is one, beyond the largest double (or an entry is not finite)
        fixed += "not computable in the range of the reals";
    plat::console_writeln(fixed);
    write_lines(st.trailer);
    plat::read_key();

    kit::enter_graphics(k);
    draw_axes(s, 7);
    const int cw = k.m.char_w, ch = k.m.char_h;
    plat::set_colour(3);
    // The axis pixels must belong to the window in use, because the image below is placed through
    // pixel_of_point and the two triangles are meant to be compared.
    const kit::View& v = k.view;
    plat::line(v.origin_col, v.origin_row, v.unit_col, v.origin_row);
    plat::line(v.origin_col, v.origin_row, v.origin_col, v.unit_row);
    plat::line(v.unit_col, v.origin_row, v.origin_col, v.unit_row);
    draw_letter(s, 'C', v.origin_col - cw, v.origin_row + ch, st.triangle_letter_colour);
    draw_letter(s, 'A', v.unit_col - cw, v.origin_row + ch, st.triangle_letter_colour);
    draw_letter(s, 'B', v.origin_col - cw, v.unit_row - ch, st.triangle_letter_colour);

    plat::set_colour(4);
    int cx, cy, ax, ay, bx, by;
    draw_image_label(s, f, {0, 0}, 'c', cx, cy);
    draw_image_label(s, f, {1, 0}, 'a', ax, ay);
    draw_image_label(s, f, {0, 1}, 'b', bx, by);
    // An affine mapping takes segments to segments, so joining the three image corners gives the
    // image of the whole triangle. For a singular A it collapses: mapping 1 of the fern sends C
    // and A both to (0.5, 0), leaving a line up to (0.5, 0.16).
    plat::line(ax, ay, bx, by);
    plat::line(bx, by, cx, cy);
    plat::line(cx, cy, ax, ay);

    if (z) {
        int16_t zc, zr;
        kit::pixel_of_point(k, *z, zc, zr);
        kit::draw_cross(k, zc, zr, 2);
    }
    kit::text_at_cell(k, st.key_note, 1, k.m.max_y - ch, 7);
    plat::read_key();
    kit::leave_graphics(k);
    return z;
}

// The corners show the columns of A: (0, 0) goes to b, (1, 0) to (a11 + b1, a21 + b2). For mapping
// 2 of the fern the latter is (0.924, 0.146).
void draw_image_label(Ifs& s, const CollageMapping& f, WorldPoint x, char label, int& col, int& row) {
    int16_t c, r;
    kit::pixel_of_point(s.kit, apply_mapping(f, x), c, r);
    col = c;
    row = r;
    const int cw = s.kit.m.char_w;
    const int dx = label == 'a' && s.style.page.a_label_right_of_image ? cw : -cw;
    draw_letter(s, label, col + dx, row - s.kit.m.char_h, s.style.page.image_letter_colour);
}

void mark_fixed_points(Ifs& s, const FixedPoints& z, int n, const ColourTable& colours) {
    // The second bound keeps h inside both ten-entry tables: n = 12 still marks at most slots 1 to
    // 9.
    for (int h = 1; h <= n && h < kFixedPointSlots; ++h) {
        const auto& p = z[static_cast<std::size_t>(h)];
        if (!p) continue;
        int16_t col, row;
        kit::pixel_of_point(s.kit, *p, col, row);
        const int colour = colours[static_cast<std::size_t>(h)];
        // Drawing and erasing take the same branch, so a second call with kErasingColours covers
        // the same pixels as the first.
        if (s.style.fixed_point_marks_cleared)
            kit::draw_cleared_cross(s.kit, col, row, colour);
        else
            kit::draw_cross(s.kit, col, row, colour);
    }
}

}  // namespace ifs
