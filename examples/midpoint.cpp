// An example strategy: the midpoint (0.5, 0) of the two seeds, from the perpendicular bisector.
// Whatever the target, it submits that point, so only the target "0.5 0" is accepted.
//   cmake --build build --target midpoint-strategy midpoint
//   echo "0.5 0" | build/construct-judge build/midpoint-strategy    judged in its own process
//   echo "0.5 0" | build/midpoint                                   the judge linked in
#include "grader.h"

void go(double, double) {
    int i1, i2, top, bottom;
    double x1, y1, x2, y2;
    define_circle(0, 0, 1);            // around (0, 0) through (1, 0)
    define_circle(1, 1, 0);            // around (1, 0) through (0, 0)
    intersect(i1, x1, y1, i2, x2, y2); // step 1: (0.5, +-sqrt 3 / 2)
    top = y1 > y2 ? i1 : i2;
    bottom = y1 > y2 ? i2 : i1;
    define_line(top, bottom);
    define_line(0, 1);
    int mid;
    double mx, my;
    intersect(mid, mx, my, i2, x2, y2); // step 2: the bisector meets the x-axis
    done(mid);
}
