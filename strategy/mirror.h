// The strategy's mirror of the judge's point table and the results of the latest intersection,
// defined in strategy.cpp beside go, and kept by both plans (reflections.cpp too): index k names
// the same point on both sides.
#pragma once

#include <utility>
#include <vector>

using point = std::pair<double, double>; // x, y

extern std::vector<point> points;
extern int id1, id2;
extern double X1, Y1, X2, Y2;

// Intersects the two objects just defined, updates the results and the mirror, and returns what
// intersect returned.
int handleIntersect();
