// make_data <catalogue.txt> <outdir>: draws the data files that come with the
// suite with selvar's own renderer, in outdir: the overview "apfeldat" with
// "apfelpar", and the stored-screen catalogue "apar" with its pictures, one
// entry per line of catalogue.txt (see data/README.md for the format).
//
// Each picture is drawn and stored exactly as a user of selvar would draw and
// store it, through the same functions and a key script for their prompts, so
// the shipped files are what the program itself writes.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "kit/real48.h"
#include "platform/files.h"
#include "platform/headless.h"
#include "platform/program.h"
#include "platform/screen.h"
#include "selvar/selvar.h"

namespace {

struct Picture {
    kit::WorldWindow w;
    double r;
    int16_t numits;
    bool colour_chart;
};

std::vector<Picture> g_pictures;

bool parse(const std::string& path, std::vector<Picture>& out) {
    std::ifstream in(path);
    if (!in) {
        std::fprintf(stderr, "make_data: %s: %s\n", path.c_str(), std::strerror(errno));
        return false;
    }
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        line = line.substr(0, line.find('#'));
        std::istringstream fields(line);
        Picture p{};
        std::string type, rest;
        long numits = 0;
        if (!(fields >> p.w.x_min)) {
            if (line.find_first_not_of(" \t\r") == std::string::npos) continue;  // blank or comment
        } else if (fields >> p.w.x_max >> p.w.y_min >> p.w.y_max >> p.r >> numits >> type && !(fields >> rest) &&
                   (type == "e" || type == "f") && p.w.x_min < p.w.x_max && p.w.y_min < p.w.y_max && p.r > 0 &&
                   numits >= 0 && numits <= 32767) {
            p.numits = static_cast<int16_t>(numits);
            p.colour_chart = type == "f";
            out.push_back(p);
            continue;
        }
        std::fprintf(stderr,
                     "make_data: %s:%d: expected x_min x_max y_min y_max radius numits e|f "
                     "(x_min < x_max, y_min < y_max, radius > 0, numits 0..32767)\n",
                     path.c_str(), number);
        return false;
    }
    if (out.empty()) {
        std::fprintf(stderr, "make_data: %s: no entries\n", path.c_str());
        return false;
    }
    return true;
}

// The Mandelbrot display's start picture in blue, without its status line:
// the programs that load it put their own prompts on the bottom strip.
void draw_overview(selvar::State& s) {
    kit::Kit& k = s.d.kit;
    kit::enter_graphics(k, 1);
    dyn::window_preset(s.d, dyn::Preset::mandelbrot);
    plat::set_background(15);
    plat::set_colour(1);
    plat::clear_device();
    selvar::escape_time_picture(s, k.view.w, 2, 100, {k.view.w.x_min, k.view.w.y_max}, {k.view.w.x_max, 0}, true, false,
                                false);
    kit::clear_bottom_strip(k);
    dyn::save_pixel_rectangle(s.d, k.m.max_x, k.m.max_y, "apfeldat");
    uint8_t par[24];
    kit::real48_put(par, k.view.w.x_min);
    kit::real48_put(par + 6, k.view.w.x_max);
    kit::real48_put(par + 12, k.view.w.y_min);
    kit::real48_put(par + 18, k.view.w.y_max);
    plat::file_replace("apfelpar", par, sizeof par);
}

// As the Mandelbrot display draws a window and stores it with option s.
void draw_and_store(selvar::State& s, const Picture& p) {
    kit::Kit& k = s.d.kit;
    kit::enter_graphics(k, 1);
    plat::set_background(p.colour_chart ? 0 : 15);
    plat::set_colour(p.colour_chart ? 7 : 1);
    plat::clear_device();
    k.view.w = p.w;
    selvar::escape_time_picture(s, p.w, p.r, p.numits, {p.w.x_min, p.w.y_max}, {p.w.x_max, p.w.y_min}, false,
                                p.colour_chart, false);
    selvar::store_screen(s, p.w, p.r, p.numits, p.colour_chart);
}

void body() {
    selvar::State s;
    kit::open_graphics(s.d.kit);
    dyn::fill_gallery(s.d);
    draw_overview(s);
    for (const Picture& p : g_pictures) draw_and_store(s, p);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_data <catalogue.txt> <outdir>\n");
        return 1;
    }
    if (!parse(argv[1], g_pictures)) return 1;
    if (chdir(argv[2]) != 0) {
        std::fprintf(stderr, "make_data: %s: %s\n", argv[2], std::strerror(errno));
        return 1;
    }
    if (plat::file_exists("apar")) {
        std::fprintf(stderr, "make_data: %s already holds a catalogue\n", argv[2]);
        return 1;
    }
    // One key for the picture's "press any key", then y for "store in file k (y/n)?".
    std::string keys = " ";
    for (std::size_t i = 0; i < g_pictures.size(); ++i) keys += " y";
    plat::headless::set_keys(keys);
    const int status = plat::run_program("make_data", body);
    // The stores' lock file is no part of the shipped data.
    std::remove("apar.lock");
    if (status != 0 || plat::headless::keys_left() != 0) {
        std::fprintf(stderr, "make_data: the drawing did not run as scripted (status %d)\n", status);
        return 1;
    }
    return 0;
}
