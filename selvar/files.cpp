// The files selvar creates or keeps in the working directory that the five
// programs share: no other program may take, replace or erase them.
#include "platform/file_names.h"

namespace selvar {

namespace {

using plat::NameMiddle;

const plat::DeclaredFile kDeclared[] = {
    {"apar"},                                  // the catalogue
    {"newpar"},                                // its scratch copy
    {"apf", NameMiddle::digits, "dat"},        // the catalogue's pictures
    {"apf", NameMiddle::digits, "newdat"},     // a store's picture before its commit
    {"apf", NameMiddle::digits, "gonedat"},    // a dropped picture before its erase
    {"apf", NameMiddle::digits, "deep"},       // a deep picture's exact window and numits
    {"apf", NameMiddle::digits, "newdeep"},    // and its stages, beside the picture's
    {"apf", NameMiddle::digits, "gonedeep"},
    {"apfeldat"},                              // the stored overview, shipped
    {"apfelpar"},                              // its window
    {"copyscreen"},                            // scratch dumps
    {"copymand"},
    {"rand"},
    {"selvar-", NameMiddle::digits, ".png"},   // pictures written with F12
};

}  // namespace

extern const plat::ProgramFiles kFiles{"selvar", kDeclared, sizeof kDeclared / sizeof kDeclared[0]};

}  // namespace selvar
