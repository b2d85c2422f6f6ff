// A strategy that builds every target by point reflections in a plane lattice.
#include "grader.h"
#include "reflections.h"

void go(double x, double y) { buildByReflections(x, y); }
