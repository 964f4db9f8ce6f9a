// drovane in a window: the IFS workshop.
#include "drovane/drovane.h"

int main() { return drovane::run(); }
