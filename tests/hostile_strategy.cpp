// Strategies that misbehave, chosen by the target's x in millionths (so that the target stays
// within reach of the origin): the judge must still end with one verdict line and status 0.
#include "grader.h"

namespace {
int i1, i2;
double x1, y1, x2, y2;
int meet() { return intersect(i1, x1, y1, i2, x2, y2); }
} // namespace

void go(double x, double) {
    int scenario = x >= 0 && x < 1e-4 ? int(x * 1e6 + 0.5) : 0;
    switch (scenario) {
    case 0:
        done(-1);
    case 1:
        done(2147483647);
    case 2:
        define_line(0, 50), define_line(0, 1), meet();
        break;
    case 3:
        define_circle(-3, 0, 1), define_line(0, 1), meet();
        break;
    case 4:
        define_circle(0, 0, 1), define_circle(0, 1, 2), meet();
        break;
    case 5: // degenerate objects, then an honest answer
        define_line(1, 1), define_circle(0, 0, 1), meet();
        define_line(0, 1), define_circle(1, 0, 0), meet();
        define_circle(0, 1, 1), define_circle(1, 0, 1), meet();
        meet(), meet();
        done(0);
    case 6: // far past the free steps: the score is 0
        for (int k = 0; k < 500; ++k) meet();
        done(0);
    case 7: // ever larger circles, until the doubles overflow
        define_line(0, 1), define_circle(0, 0, 1), meet();
        for (int k = 0; k < 1100; ++k) {
            int far = i1 > i2 ? i1 : i2;
            define_line(0, 1), define_circle(far, 0, far), meet();
        }
        done(i1);
    default:
        return; // no verdict at all
    }
    done(0);
}
