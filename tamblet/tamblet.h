// The attractor gallery: seventeen collages of affine contractions, iterated
// level by level on an initial set, with the data of their mappings and their
// similarity dimension.
#pragma once

#include <cstdint>

#include "ifs/ifs.h"
#include "tamblet/style.h"

namespace tamblet {

constexpr int kAttractorCount = 17;

enum class Parameter : uint8_t { none, t, phi };

struct AttractorEntry {
    const char* name;
    const char* menu_line;
    int map_count;
    Parameter parameter;
    bool dimension_offered;
};

// g from 1 to 17.
const AttractorEntry& attractor_entry(int g);
int map_count(int g);
bool dimension_offered(int g);

// The parameters of attractors 15 to 17 and the count the last look-up reported.
struct Catalogue {
    double t = 1;
    double phi = 0;  // radians
    int16_t phi_degrees = 0;
    int count = 0;
};

// Mapping k of attractor g with the current t and phi; sets the count to the
// attractor's. A k outside 1..count leaves f as it was.
void attractor_map(Catalogue& c, int g, int k, ifs::CollageMapping& f);

// The collage of attractor g as the IFS core reads it. The catalogue and the
// returned source's context (held by the caller) must outlive its use.
struct AttractorCollage {
    Catalogue* catalogue;
    int g;
};
ifs::MappingSource attractor_source(AttractorCollage& a);

struct State {
    kit::Kit kit{kStyle.kit};
    ifs::Ifs ifs{kit, kStyle.ifs};
    Catalogue catalogue;
    int16_t g = 1;        // attractor
    int16_t nr = 1;       // initial set
    int16_t density = 2;  // of the random set, 1/n
    int16_t mapping_number = 1;
    char option = ' ';
    bool attractor_menu_due = true;
    bool colour_mode = true;  // each mapping in its colour ("screen0"), else all blue ("screen1")
    bool picture_marked = false;
    int16_t level = 0;
    ifs::FixedPoints fixed{};
    double tolerance = 0.001;
};

// The parameter entry after attractor 15, 16 or 17 is chosen.
void parameter_entry(State& s);
// parameter_entry, which the user may leave by Esc on an empty reply: true
// when left, the screen and the catalogue as they were.
bool parameter_left(State& s);

void gallery_menu(State& s);
void gallery_window(State& s);
void gallery_status_line(State& s, int level);
void iteration(State& s);
void data_display(State& s);
void dimension(State& s);

// The program: start-up, banner, main loop. Runs inside plat::run_program.
void program();
int run();

}  // namespace tamblet
