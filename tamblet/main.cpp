// tamblet in a window: the attractor gallery.
#include "tamblet/tamblet.h"

int main() { return tamblet::run(); }
