// The plan of point reflections: every point built is a + b w + c g for integers a, b, c, with
// w = (1/2, sqrt 3 / 2) and g a generic point of the scaffold; a target is reached from the eight
// digits of the parity classes of (a, b, c) by reflections P' = 2P - S, one step each.
#pragma once

// Builds (x, y) by reflections and submits it: for finite targets below 2^31 in magnitude, with
// an error below 5e-4. Ends the run through done.
[[noreturn]] void buildByReflections(double x, double y);

// Whether the plan reaches the coordinate v; otherwise writes one line on standard error that
// says why (not a number, infinite, or 2^31 or more in magnitude).
bool refuse(const char *name, double v);

// The triple (a, b, c) that the plan builds (x, y) from, and the steps that it takes: the
// scaffold's (5, or 1 when c is 0 throughout, none for a seed itself) and one a halving. False
// for a target that it does not reach.
bool planReflections(double x, double y, long long &a, long long &b, long long &c, int &steps);

// The backward run from (a, b, c): Z <- (Z + S) / 2 with S the digit of Z's parity class, until Z
// is a digit; returns its length, the number of reflections that build (a, b, c) from the
// digits, or -1 when it does not end within 80 halvings.
int backwardRun(long long a, long long b, long long c);
