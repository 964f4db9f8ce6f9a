// The files drovane creates in the working directory that the five programs
// share. The collage files are named as their collages and are known only
// from the inventory "collages"; everything else is declared here.
#include "platform/file_names.h"

namespace drovane {

namespace {

using plat::NameMiddle;

const plat::DeclaredFile kDeclared[] = {
    {"polygons"}, {"collages"},                // the inventories; "collages.lock" guards both stores
    {"newf"}, {"cancel"},                      // the inventories' scratch names while deleting
    {"stores.journal"},                        // a change of the stores being made
    {"", NameMiddle::any, ".pol"},             // the polygons
    {"screen0"}, {"screen1"},                  // the level files
    {"drovane-", NameMiddle::digits, ".png"},  // pictures written with F12
};

}  // namespace

extern const plat::ProgramFiles kFiles{"drovane", kDeclared, sizeof kDeclared / sizeof kDeclared[0]};

}  // namespace drovane
