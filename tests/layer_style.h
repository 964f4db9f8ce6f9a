// The kit's style records of the tests of the shared layers (platform/, kit/),
// which link no program: every field spelled out here, so that a field the
// kit gains or loses is seen in the tests too.
#pragma once

#include "kit/kit.h"

namespace test {

// Plain forms: the question at the right of the bottom line in the drawing
// colour and left standing, top-left entries that clear the corner, an echo of
// at most 9 cells.
extern const kit::KitStyle kKitStyle;
// The other ways of the shared forms: the question one column further left,
// light grey, erased once answered; top-left entries at the cursor; no limit
// on the echo.
extern const kit::KitStyle kKitStyleAtCursor;

}  // namespace test
