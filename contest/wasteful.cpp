// A strategy that makes WASTED_STEPS intersections of nothing before the real one: a correct
// construction with too many steps, for a package's partially accepted submission.
#undef go
void strategyGo(double x, double y);

void go(double x, double y) {
    int i1, i2;
    double x1, y1, x2, y2;
    for (int k = 0; k < WASTED_STEPS; ++k) intersect(i1, x1, y1, i2, x2, y2); // an empty window
    strategyGo(x, y);
}
