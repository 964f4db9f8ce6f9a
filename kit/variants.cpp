// What each program's kit does differently, fixed when the program is built.
#include "kit/kit.h"

namespace kit {

const KitVariant kSelvarVariant{"selvar", CrossStyle::thin, LabelStyle::dynamics,
                                YesNoStyle::selvar, TopEntryStyle::selvar, 1};
const KitVariant kQuorinVariant{"quorin", CrossStyle::thin, LabelStyle::dynamics,
                                YesNoStyle::quorin, TopEntryStyle::quorin, 1};
// tamblet, drovane and plinsk never ask a yes/no question on a picture; the
// common question is there should one of them call it.
const KitVariant kTambletVariant{"tamblet", CrossStyle::thin, LabelStyle::ifs,
                                 YesNoStyle::selvar, TopEntryStyle::none, 7};
const KitVariant kDrovaneVariant{"drovane", CrossStyle::thin, LabelStyle::ifs,
                                 YesNoStyle::selvar, TopEntryStyle::drovane, -1};
const KitVariant kPlinskVariant{"plinsk", CrossStyle::bold, LabelStyle::ifs,
                                YesNoStyle::selvar, TopEntryStyle::none, 1};

}  // namespace kit
