// The operations of the construction judge that a strategy may call, and the entry that it must
// provide. Points are named by index: 0 is (0, 0), 1 is (1, 0), and each intersection appends the
// points that it finds.
#pragma once

// Puts the line through points first and second, directed from first to second, in the window.
void define_line(int first, int second);

// Puts the circle around point centre, of radius |p q|, in the window.
void define_circle(int centre, int p, int q);

// Intersects the two objects in the window and counts one step. Returns the number of points
// appended (0, 1 or 2; -1 at the edge of the tangent window) and writes their indices and
// coordinates: the first three outputs for one point, all six for two, none otherwise.
int intersect(int &firstIndex, double &firstX, double &firstY, int &secondIndex, double &secondX,
              double &secondY);

// Submits point index as the answer: prints the verdict line and ends the process with status 0.
[[noreturn]] void done(int index);

// The strategy's entry, called once with the target's coordinates.
void go(double x, double y);
