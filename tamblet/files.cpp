// The files tamblet creates in the working directory that the five programs
// share: no other program may take, replace or erase them.
#include "platform/file_names.h"

namespace tamblet {

namespace {

using plat::NameMiddle;

const plat::DeclaredFile kDeclared[] = {
    {"screen0"}, {"screen1"},                 // the level files
    {"tamblet-", NameMiddle::digits, ".png"},  // pictures written with F12
};

}  // namespace

extern const plat::ProgramFiles kFiles{"tamblet", kDeclared, sizeof kDeclared / sizeof kDeclared[0]};

}  // namespace tamblet
