// selvar in a window: the Mandelbrot-set explorer.
#include "selvar/selvar.h"

int main() { return selvar::run(); }
