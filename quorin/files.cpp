// The files quorin creates or keeps in the working directory that the five
// programs share: no other program may take, replace or erase them.
#include "platform/file_names.h"

namespace quorin {

namespace {

using plat::NameMiddle;

const plat::DeclaredFile kDeclared[] = {
    {"bild1"}, {"bild2"}, {"bild3"}, {"bild4"},  // the saved screens
    {"oldjulia"}, {"newjulia"},                  // preimage levels
    {"screen0"}, {"screen1"},                    // inverse-iteration levels
    {"apfeldat"}, {"apfelpar"},                  // the overview it reads
    {"quorin-", NameMiddle::digits, ".png"},     // pictures written with F12
};

}  // namespace

extern const plat::ProgramFiles kFiles{"quorin", kDeclared, sizeof kDeclared / sizeof kDeclared[0]};

}  // namespace quorin
