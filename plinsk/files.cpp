// The files plinsk creates in the working directory that the five programs
// share: no other program may take, replace or erase them.
#include "platform/file_names.h"

namespace plinsk {

namespace {

using plat::NameMiddle;

const plat::DeclaredFile kDeclared[] = {
    {"oldnodes"}, {"newnodes"},               // curve levels
    {"oldsegs"}, {"newsegs"},
    {"oldints"}, {"newints"},                 // Cantor set and staircase levels
    {"plinsk-", NameMiddle::digits, ".png"},  // pictures written with F12
};

}  // namespace

extern const plat::ProgramFiles kFiles{"plinsk", kDeclared, sizeof kDeclared / sizeof kDeclared[0]};

}  // namespace plinsk
