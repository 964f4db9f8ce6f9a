// quorin in a window: the Julia-set explorer.
#include "quorin/quorin.h"

int main() { return quorin::run(); }
