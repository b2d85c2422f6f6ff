// The plan of point reflections: every point built is a + b G with a and b in Z[w], w = (1/2,
// sqrt 3 / 2), and G a point of the scaffold (far for targets beyond the domain, near 0 in it); a
// target is reached from the sixteen digits of the classes modulo 2 by reflections P' = 2P - S,
// one step each.
#pragma once

// Builds (x, y) by reflections and submits it, from the mirror (mirror.h) as go seeds it: for
// finite targets below 2^31 in magnitude (those that refuse lets through), with an error below
// 5e-4, in at most 30 steps beyond the domain and 20 in it. Ends the run through done.
[[noreturn]] void buildByReflections(double x, double y);

// True when the plans cannot reach the coordinate v, named name, after one line on standard
// error that says why (not a number, infinite, or 2^31 or more in magnitude); false when they can.
bool refuse(const char *name, double v);
