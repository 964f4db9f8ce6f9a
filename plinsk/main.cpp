// plinsk in a window: the curve workshop.
#include "plinsk/plinsk.h"

int main() { return plinsk::run(); }
