// The start of the preimage benchmarks: quorin's Julia window, gallery
// parameter 2 (a connected Julia set; z1 repels) and level 0 from z1.
#pragma once

#include "quorin/quorin.h"

namespace bench_quorin {

inline bool preimage_start(quorin::State& s, plat::LevelFiles& files) {
    kit::Kit& k = s.d.kit;
    kit::open_graphics(k);
    kit::enter_graphics(k, 1);
    dyn::window_preset(s.d, dyn::Preset::julia);
    dyn::fill_gallery(s.d);
    s.parameter_c = s.d.gallery_parameters[2];
    s.periodic_points = dyn::fixed_points(s.parameter_c);
    if (!quorin::take_preimage_files(files)) return false;
    quorin::first_preimages(s, files, s.periodic_points.z1);
    return true;
}

}  // namespace bench_quorin
