// The Mandelbrot pictures: one escape-time picture of the parameter plane with
// its status line, the interactive display around it, and the bounds picture.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "dynamics/deep_zoom.h"
#include "dynamics/escape_time.h"
#include "kit/kit.h"
#include "platform/picture_info.h"
#include "platform/pointer.h"
#include "platform/screen.h"
#include "platform/title.h"
#include "selvar/selvar.h"

namespace selvar {

namespace {

// Draws escape-time pictures of the parameter plane and runs the dialogue around them.
// mandelbrot_display() holds the corners, r, numits and the mode flags; each pass redraws if
// needed, then takes a key or gesture that changes them. escape_time_picture() turns the corners
// into a pixel rectangle and starts a raster in doubles or a deep one, whose columns come back
// through set_column(). Window and corners must agree: the window maps points to pixels, the
// corners say which part is filled. bounds_picture() stands apart and draws known curves from
// formulas.
struct PictureSink {
    bool colour_mode;
    bool mirrored;
    // Entry i of a delivered column belongs to screen row row_first + i.
    int row_first, row_count;
    int mirror_sum;  // 2 * origin_row: row j is mirrored onto mirror_sum - j
};

// Columns arrive left to right, so the window shows the picture growing column
// by column while it is computed.
void set_column(void* context, int col, const int32_t* counts, const uint8_t* escaped) {
    // The context is the sink on the stack of escape_time_picture(), so it is valid just while
    // that call runs its raster.
    const PictureSink& p = *static_cast<const PictureSink*>(context);
    for (int i = 0; i < p.row_count; ++i) {
        int colour;
        if (p.colour_mode) {
            // The sixteen colours repeat: a count of 35 gives colour 3. A count of 16 or 32 gives
            // 0, the same colour as a point that did not escape.
            colour = escaped[i] ? counts[i] % 16 : 0;
        } else {
            // Escaped points keep whatever the screen holds there.
            if (escaped[i]) continue;
            colour = 1;
        }
        const int row = p.row_first + i;
        plat::put_pixel(col, row, colour);
        // c and its conjugate escape after the same number of steps, so the lower half is copied
        // instead of computed. With origin_row 200 the sum is 400 and row 150 also goes to row
        // 250; row 200 falls on itself.
        if (p.mirrored) plat::put_pixel(col, p.mirror_sum - row, colour);
    }
    plat::compute_tick();
}

}  // namespace

// Draws the part of window w between the corners, shows the status line and waits for a key. A
// mirrored picture needs its lower corner on the real axis, since the rows below are copies. In
// detail mode the window stays and the rectangle alone is computed anew, with its own r and
// numits.
int escape_time_picture(State& s, WorldWindow w, double r, int32_t numits, const ZoomCorners& corners,
                        bool mirrored, bool colour_mode, bool detail_mode) {
    kit::Kit& k = s.d.kit;
    const dyn::ExactWindow exact = exact_window_of(s, w);
    plat::picture_begin(detail_mode ? "Mandelbrot set, detail" : "Mandelbrot set");
    plat::picture_set_exact_window(exact.x_min, exact.x_max, exact.y_min, exact.y_max);
    plat::picture_set_r(r);
    plat::picture_set_numits(numits);
    plat::picture_set_colour_mode(colour_mode);
    // The corners' pixels as they always were while doubles tell the pixels
    // apart, exactly beyond.
    const bool in_doubles = dyn::doubles_map_pixels(exact, k.m.max_x, k.m.max_y);
    // Takes a coordinate in both forms and lets in_doubles, decided once for the window, pick one,
    // so the edges of a picture are all mapped the same way.
    const auto column = [&](double x, const std::string& exact_x) -> int16_t {
        if (in_doubles) return kit::column_of(k, w.x_min, w.x_max, x);
        return static_cast<int16_t>(dyn::exact_column_of(exact, k.m.max_x, exact_x));
    };
    const auto row = [&](double y, const std::string& exact_y) -> int16_t {
        if (in_doubles) return kit::row_of(k, w.y_min, w.y_max, y);
        return static_cast<int16_t>(dyn::exact_row_of(exact, k.m.max_y, exact_y));
    };
    const WorldPoint upper_left = corners.upper_left, lower_right = corners.lower_right;
    const dyn::ExactPoint &exact_upper_left = corners.exact_upper_left, &exact_lower_right = corners.exact_lower_right;
    const int cw = k.m.char_w, ch = k.m.char_h;
    int left = column(upper_left.x, exact_upper_left.x);
    // The picture keeps two characters away from the screen edges. With char_w 8 and max_x 639 the
    // columns stay within 16 to 623.
    if (left < 2 * cw) left = 2 * cw;
    int right = column(lower_right.x, exact_lower_right.x);
    if (right >= k.m.max_x - 2 * cw) right = k.m.max_x - 2 * cw;
    int bottom = row(lower_right.y, exact_lower_right.y);
    if (bottom >= k.m.max_y - 2 * ch) bottom = k.m.max_y - 2 * ch;
    int top = row(upper_left.y, exact_upper_left.y);
    if (top < 2 * ch) top = 2 * ch;
    // With the numbers above, a picture filling the window shrinks to columns 32 to 607. A
    // mirrored picture must not lose rows at its bottom edge, which is the real axis: a gap would
    // open between the halves. A detail has to keep its place in the picture around it.
    if (!mirrored && !detail_mode) {  // the white margin of a full picture
        left += 2 * cw;
        right -= 2 * cw;
        top += 2 * ch;
        bottom -= 2 * ch;
    }
    // Equal edges are not empty: they still give one column or one row.
    const bool empty = left > right || top > bottom;

    if (detail_mode) {
        // Corners in the wrong order select nothing; clearing the box they span
        // would wipe part of the picture without redrawing it.
        if (!empty) kit::clear_box(k, left, top, right, bottom);
    } else {
        plat::clear_device();
    }

    if (!empty) {
        // Both edge rows count, so top 32 and bottom 240 make 209 rows.
        PictureSink sink{colour_mode, mirrored, top, bottom - top + 1, 2 * s.d.kit.view.origin_row};
        // The test looks at the whole window and not at the rectangle, so a detail is computed by
        // the same kind of raster as that window's full picture.
        if (dyn::needs_deep(exact, k.m.max_x, k.m.max_y)) {
            dyn::DeepRaster job{exact, k.m.max_x, k.m.max_y, left, right, top, bottom, r, numits};
            dyn::deep_escape_raster_kept(job, set_column, &sink);
        } else {
            dyn::EscapeRaster job{};
            // The map covers the full screen although a part of it is computed; that way a pixel
            // stands for the same c in a detail as in the picture around it.
            job.map = {w.x_min, w.x_max, w.y_min, w.y_max, k.m.max_x, k.m.max_y};
            job.col_first = left;
            job.col_last = right;
            job.row_first = top;
            job.row_last = bottom;
            job.parameter_plane = true;
            job.r = r;
            job.numits = numits;
            job.counting = dyn::Counting::test_before_step;
            dyn::escape_raster_kept(job, set_column, &sink);
        }
    }

    const int status_colour = colour_mode ? 15 : 7;
    status_line(s, w, r, numits, status_colour);
    plat::read_key();

    // The frame comes after the key, so the fresh detail is first seen without it. It is mapped
    // again from the corners because left, top, right and bottom may have been clamped, and it is
    // drawn for an empty selection too.
    if (detail_mode) {
        const int16_t c1 = column(upper_left.x, exact_upper_left.x), r1 = row(upper_left.y, exact_upper_left.y);
        const int16_t c2 = column(lower_right.x, exact_lower_right.x), r2 = row(lower_right.y, exact_lower_right.y);
        const int old = plat::get_colour();
        plat::set_colour(15);
        plat::rectangle(c1, r1, c2, r2);
        plat::set_colour(old);
    }
    return status_colour;
}

// For callers that have the corners as doubles only; corners_of() supplies the exact form.
int escape_time_picture(State& s, WorldWindow w, double r, int32_t numits, WorldPoint upper_left,
                        WorldPoint lower_right, bool mirrored, bool colour_mode, bool detail_mode) {
    return escape_time_picture(s, w, r, numits, corners_of(upper_left, lower_right), mirrored, colour_mode,
                               detail_mode);
}

// Stores one byte per pixel, row by row from the top; put_back_picture() reads in the same order,
// so the two loops must change together.
PictureCopy copy_picture() {
    PictureCopy p;
    p.pixels.reserve(static_cast<std::size_t>(plat::kWidth) * plat::kHeight);
    for (int y = 0; y < plat::kHeight; ++y)
        for (int x = 0; x < plat::kWidth; ++x) p.pixels.push_back(static_cast<uint8_t>(plat::get_pixel(x, y)));
    return p;
}

// The index is not checked against the size, so p has to hold a full screen as copy_picture()
// makes it.
void put_back_picture(const PictureCopy& p) {
    std::size_t i = 0;
    for (int y = 0; y < plat::kHeight; ++y)
        for (int x = 0; x < plat::kWidth; ++x) plat::put_pixel(x, y, p.pixels[i++]);
}

// The cells are laid out by hand: the number at cell 4 is 9 wide and fills cells 4 to 12, and the
// comma follows at 13. A changed width means moving what stands to its right.
void status_line(State& s, WorldWindow w, double r, int numits, int colour) {
    kit::Kit& k = s.d.kit;
    const int y = kit::line2_y(k);
    kit::clear_bottom_strip(k);
    kit::text_at_cell(k, "x:[", 1, y, colour);
    kit::number_at_cell(k, w.x_min, 9, 7, 4, y, colour);
    kit::text_at_cell(k, ",", 13, y, colour);
    kit::number_at_cell(k, w.x_max, 9, 7, 14, y, colour);
    kit::text_at_cell(k, "]; y:[", 23, y, colour);
    kit::number_at_cell(k, w.y_min, 9, 7, 29, y, colour);
    kit::text_at_cell(k, ",", 37, y, colour);
    kit::number_at_cell(k, w.y_max, 9, 7, 38, y, colour);
    kit::text_at_cell(k, "]; r=", 47, y, colour);
    kit::number_at_cell(k, r, 2, 0, 52, y, colour);
    kit::text_at_cell(k, "; n=", 54, y, colour);
    kit::number_at_cell(k, numits, 4, 0, 58, y, colour);
    kit::text_at_cell(k, "press any key", 65, y, colour);
}

namespace {

// Offers f on the fresh whole picture and m otherwise. After t the last choice is no longer m, so
// even the whole picture then offers m. The text is a hint: the callers accept both letters
// whichever line is shown.
void draw_option_line(kit::Kit& k, char display_choice, bool mirrored) {
    kit::clear_bottom_strip(k);
    const char* text = mirrored && display_choice == 'm'
                           ? "detail d, window w, colour t, Feigenbaum f, store s, Julia c, menu e"
                           : "detail d, window w, colour t, store s, Mandelbrot m, Julia c, menu e";
    kit::draw_text_label(k, text, 3 * k.m.char_w, kit::line2_y(k), 7);
}

}  // namespace

char option_line(State& s, char display_choice, bool mirrored) {
    draw_option_line(s.d.kit, display_choice, mirrored);
    return kit::read_choice("cdefmstw");
}

namespace {

// The option line of the display, where a drag or the wheel may answer
// instead of a key: then the key is plat::kKeyGesture.
char option_line_or_gesture(State& s, char display_choice, bool mirrored, const char* note) {
    kit::Kit& k = s.d.kit;
    draw_option_line(k, display_choice, mirrored);
    // Drawn after the option line, because that one starts by clearing the strip.
    if (note) kit::draw_text_label(k, note, k.m.char_w, kit::line3_y(k), 7);
    // The gesture code is no printable letter, so the list is built as an array and needs its own
    // closing zero.
    const char choices[] = {'c', 'd', 'e', 'f', 'm', 's', 't', 'w', static_cast<char>(plat::kKeyGesture), 0};
    // Gestures are let in just around this one read; the dialogues opened from the display run
    // outside the pair.
    plat::open_gesture_prompt();
    const char key = kit::read_choice(choices);
    plat::close_gesture_prompt();
    return key;
}

// The w zoom: the rectangle becomes the window, drawn over the whole screen.
void zoom_to(State& s, const ZoomCorners& c, bool& mirrored) {
    // The window wants x_min, x_max, y_min, y_max, so the lower right corner supplies y_min and
    // the upper left one y_max.
    set_window(s, {c.upper_left.x, c.lower_right.x, c.lower_right.y, c.upper_left.y},
               {c.exact_upper_left.x, c.exact_lower_right.x, c.exact_lower_right.y, c.exact_upper_left.y});
    // The mirror belongs to the standard window with the real axis as its centre line; a zoomed
    // window is computed in full.
    mirrored = false;
    plat::clear_device();
}

// The window a gesture zooms to: a drag's rectangle, the w zoom with its
// corners; the wheel's window half or twice as wide about the pointer. False
// with a note when there is none or it cannot be drawn.
bool gesture_window(State& s, const plat::Gesture& g, ZoomCorners& c, const char*& note) {
    const kit::Kit& k = s.d.kit;
    const dyn::ExactWindow now = exact_window(s);
    dyn::ExactWindow to;
    if (g.kind == plat::Gesture::Kind::drag) {
        // Supplies the upper left corner and the right edge; the lower edge is derived below. On
        // failure the note stays null, so the display asks again without a message.
        if (!dyn::drag_corners(now, k.m.max_x, k.m.max_y, g.col0, g.row0, g.col1, g.row1, c.exact_upper_left,
                               c.exact_lower_right.x))
            return false;
        c.exact_lower_right.y =
            dyn::lower_edge_for_shape(c.exact_upper_left.y, c.exact_upper_left.x, c.exact_lower_right.x);
        // The doubles as the typed corners give them.
        c.upper_left = {dyn::nearest_double(c.exact_upper_left.x), dyn::nearest_double(c.exact_upper_left.y)};
        c.lower_right.x = dyn::nearest_double(c.exact_lower_right.x);
        // Height is three quarters of width, whatever the drag's own height: from x = -0.2 to 0.2
        // with the upper edge at 0.5, the lower edge is 0.5 - 0.3 = 0.2.
        c.lower_right.y = c.upper_left.y - (c.lower_right.x - c.upper_left.x) * 3 / 4;
        to = {c.exact_upper_left.x, c.exact_lower_right.x, c.exact_lower_right.y, c.exact_upper_left.y};
    } else {
        to = dyn::zoom_about_pixel(now, k.m.max_x, k.m.max_y, g.col0, g.row0, g.kind == plat::Gesture::Kind::wheel_up);
        c.exact_upper_left = {to.x_min, to.y_max};
        c.exact_lower_right = {to.x_max, to.y_min};
        c.upper_left = {dyn::nearest_double(to.x_min), dyn::nearest_double(to.y_max)};
        c.lower_right = {dyn::nearest_double(to.x_max), dyn::nearest_double(to.y_min)};
    }
    // The check comes before State is touched, so a window that cannot be drawn leaves the display
    // as it is.
    note = dyn::exact_window_problem(to, k.m.max_x, k.m.max_y);
    return note == nullptr;
}

void draw_grid(State& s, bool mirrored) {
    if (mirrored)
        dyn::whole_picture_grid(s.d);
    else
        dyn::window_grid(s.d, exact_window(s));
}

}  // namespace

// r, numits and colour_mode are copies: what the zooms and t change in them lasts until the
// display is left.
void mandelbrot_display(State& s, double r, int32_t numits, bool colour_mode) {
    dyn::Dyn& d = s.d;
    kit::Kit& k = d.kit;
    dyn::window_preset(d, dyn::Preset::mandelbrot);
    // Just the upper half is selected, down to y = 0; the mirror fills the rest.
    ZoomCorners corners = corners_of({k.view.w.x_min, k.view.w.y_max}, {k.view.w.x_max, 0});
    bool mirrored = true;
    bool detail_mode = false;
    char display_choice = 'm';

    bool redraw = true;
    const char* note = nullptr;  // why the last gesture zoomed nowhere
    for (;;) {
        if (redraw) {
            title_for_window("Mandelbrot set", exact_window(s));
            if (colour_mode) {
                // The background has to be set before the screen is cleared, as clearing paints
                // with it.
                plat::set_background(0);
                plat::set_colour(7);
            } else {
                plat::set_background(15);
                plat::set_colour(1);
            }
            // A detail is drawn into the standing picture, so the screen around it must survive.
            if (!detail_mode) plat::clear_device();
            escape_time_picture(s, k.view.w, r, numits, corners, mirrored, colour_mode, detail_mode);
        }
        // Redrawing is the rule for the next pass; the branches that leave the picture standing
        // switch it off.
        redraw = true;
        // A dialogue left by Esc puts the option line back as it was.
        const char shown_choice = display_choice;
        display_choice = option_line_or_gesture(s, display_choice, mirrored, note);
        note = nullptr;
        if (display_choice == static_cast<char>(plat::kKeyGesture)) {
            // A drag or the wheel zooms with the display's r and numits, as w would.
            display_choice = shown_choice;
            plat::Gesture g{};
            // gesture_window() may fill its corners partly before it fails, so it works on a copy
            // that is adopted on success.
            ZoomCorners to = corners;
            if (!plat::take_gesture(g) || !gesture_window(s, g, to, note)) {
                redraw = false;
                continue;
            }
            corners = to;
            display_choice = 'w';
            zoom_to(s, corners, mirrored);
            continue;
        }
        switch (display_choice) {
        case 'f':
            feigenbaum_diagram(s);
            redraw = false;
            break;
        case 'd':
        case 'w':
            // Left by Esc, the zoom changes nothing: the same picture, asked again.
            if (kit::backed_out(k, [&] {
                    draw_grid(s, mirrored);
                    zoom_dialogue(s, display_choice == 'd' ? ZoomMode::detail : ZoomMode::window, corners, r,
                                  numits);
                })) {
                display_choice = shown_choice;
                redraw = false;
                break;
            }
            if (display_choice == 'd') {
                // No later choice resets this flag, which is why zoom_to() and the m branch clear
                // the screen themselves.
                detail_mode = true;
                break;
            }
            zoom_to(s, corners, mirrored);
            break;
        case 'c': {
            plat::title_activity("choice of c for a Julia set");
            // Saved before the grid is drawn over the picture, so the restored picture has no
            // grid.
            dyn::save_pixel_rectangle(d, k.m.max_x, k.m.max_y, "copymand");
            // The Julia display brings its own window and colours; the picture
            // underneath comes back exactly as it was, and so must they.
            const kit::View view = k.view;
            const int background = plat::get_background(), colour = plat::get_colour();
            if (kit::backed_out(k, [&] {
                    draw_grid(s, mirrored);
                    choose_c_on_grid(d, s.parameter_c);
                }))
                display_choice = shown_choice;
            else
                julia_display(d, r, numits, s.parameter_c, colour_mode);
            plat::set_background(background);
            plat::set_colour(colour);
            dyn::restore_pixel_rectangle(k.m.max_x, k.m.max_y, "copymand");
            // The view comes back before the title is set, since the title is made from the
            // current window.
            k.view = view;
            title_for_window("Mandelbrot set", exact_window(s));
            redraw = false;
            break;
        }
        case 'm':
            dyn::window_preset(d, dyn::Preset::mandelbrot);
            corners = corners_of({-1.5, 1.5}, {2.5, 0});
            // The standard picture returns with these fixed values, not with those typed at the
            // main menu: a display entered with r = 3 goes on with 2.
            r = 2;
            numits = 100;
            mirrored = true;
            plat::clear_device();
            break;
        case 't':
            colour_mode = !colour_mode;
            break;
        case 's':
            if (!store_screen(s, k.view.w, r, numits, colour_mode))
                display_choice = shown_choice;
            redraw = false;
            break;
        case 'e':
        default:
            dyn::window_preset(d, dyn::Preset::mandelbrot);
            plat::set_background(15);
            return;
        }
    }
}

void bounds_picture(State& s) {
    dyn::Dyn& d = s.d;
    kit::Kit& k = d.kit;
    dyn::window_preset(d, dyn::Preset::bounds);
    plat::set_colour(7);
    dyn::draw_axes(d, 7);
    // The line x = -1, one unit left of the origin.
    plat::line(2 * k.view.origin_col - k.view.unit_col, 0, 2 * k.view.origin_col - k.view.unit_col, k.m.max_y);
    // The distance from origin_col to unit_col is the length 1. With columns 200 and 300 the line
    // above stands at column 100, this radius is 200 and the small circle's below is 25.
    plat::circle(k.view.origin_col, k.view.origin_row, 2 * (k.view.unit_col - k.view.origin_col));  // |c| = 2
    // The main cardioid's boundary, the parameters with a neutral fixed point.
    for (int i = 0; i <= 1080; ++i) {
        // The angle runs from 0 to 2 pi in steps of a third of a degree; the last point falls on
        // the first.
        const double phi = i * std::numbers::pi / 540;
        // For f(z) = z*z - c the fixed point z = e^(i phi)/2 has a derivative of modulus 1, and c
        // = z*z - z gives these two lines. phi = 0 yields x = -1/4, and phi = pi yields x = 3/4,
        // where the small circle below touches the curve.
        const double x = (std::cos(2 * phi) - 2 * std::cos(phi)) / 4;
        const double y = (std::sin(2 * phi) - 2 * std::sin(phi)) / 4;
        plat::put_pixel(kit::column_in_window(k, x), kit::row_in_window(k, y), 7);
    }
    // The parameters inside this circle have an attracting cycle of period 2.
    plat::circle(k.view.unit_col, k.view.origin_row, (k.view.unit_col - k.view.origin_col) / 4);  // |c - 1| = 1/4
    kit::draw_text_label(k, "Press any key", k.m.char_w, kit::line3_y(k), 7);
}

}  // namespace selvar
