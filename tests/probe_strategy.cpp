// A strategy that reports the target it was given and submits the origin, or returns without a
// verdict when x is 42.
#include "grader.h"

#include <cstdio>

void go(double x, double y) {
    std::fprintf(stderr, "%.17g %.17g\n", x, y);
    if (x == 42) return;
    done(0);
}
