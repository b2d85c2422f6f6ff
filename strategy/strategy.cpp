// The construction strategy: a ladder of powers of two on the x-axis, whole numbers from their
// binary digits, fractions as multiples of 1/16384 divided down with a parallel line, and a last
// lift of the y length onto the vertical through the x point. Negative coordinates mirror this;
// coordinates beyond 16384 in magnitude are built by point reflections in a plane lattice.
#include "grader.h"
#include "mirror.h"
#include "reflections.h"

#include <cmath>
#include <cstdio>
#include <utility>
#include <vector>

// The mirror of the judge's point table (mirror.h): index k names the same point on both sides.
std::vector<point> points;
int id1 = 0, id2 = 0;
double X1 = 0.0, Y1 = 0.0, X2 = 0.0, Y2 = 0.0;

int handleIntersect() {
    int r = intersect(id1, X1, Y1, id2, X2, Y2);
    if (r == 1) points.push_back({X1, Y1});
    if (r == 2) {
        // The point whose index is the mirror's size was appended first.
        if (id1 == int(points.size())) {
            points.push_back({X1, Y1});
            points.push_back({X2, Y2});
        } else {
            points.push_back({X2, Y2});
            points.push_back({X1, Y1});
        }
    }
    return r;
}

namespace {

// The reflect programs are built with REFLECTIONS_ONLY: every target by reflections, the domain's
// too, so that the plan is measured there.
#ifdef REFLECTIONS_ONLY
const bool reflectionsOnly = true;
#else
const bool reflectionsOnly = false;
#endif

const int scaleBits = 14;
const int scale = 1 << scaleBits; // the ladder's top rung, also the fraction scale
const double allowance = 1e-7;    // rounding allowance, shortest length, least x distance

int pow2[32], npow2[32]; // indices of (2^i, 0) and (-2^i, 0)
int up = 0;              // index of (0, 2 sqrt 3)

double dist(point a, point b) {
    double dx = a.first - b.first, dy = a.second - b.second;
    return std::sqrt(dx * dx + dy * dy);
}

[[maybe_unused]] void printPoint(const char *label, int index) {
    std::printf("%s %d %lf %lf\n", label, index, points[index].first, points[index].second);
}

// The result with the greater (or smaller) coordinate; equal values give id2.
int keepX(bool greater) { return (greater ? X1 > X2 : X2 > X1) ? id1 : id2; }
int keepY(bool greater) { return (greater ? Y1 > Y2 : Y2 > Y1) ? id1 : id2; }

// Rungs 0 to top: (2^i, 0) and (-2^i, 0), each from the circle around the origin through the
// rung below and its mirror image.
void buildLadder(int top) {
    for (int i = 0; i <= top; ++i) {
        define_line(0, 1);
        if (i == 0)
            define_circle(0, 0, 1);
        else
            define_circle(0, pow2[i - 1], npow2[i - 1]);
        handleIntersect();
        npow2[i] = X2 > X1 ? id1 : id2;
        pow2[i] = X2 > X1 ? id2 : id1;
    }
}

void buildUp() {
    define_circle(npow2[1], npow2[1], pow2[1]);
    define_circle(pow2[1], npow2[1], pow2[1]);
    handleIntersect();
    up = keepY(true);
}

// Moves r along the x-axis by the circle of radius |p q| around it, keeping the greater x when
// right is set and the smaller otherwise.
int stepAlongAxis(int r, int p, int q, bool right) {
    define_line(0, 1);
    define_circle(r, p, q);
    handleIntersect();
    return keepX(right);
}

int popCount(long long n) { return __builtin_popcountll((unsigned long long)n); }

// The smallest k with 2^k >= n (0 for n <= 1).
int bitLength(long long n) {
    int k = 0;
    while (k < 62 && (1LL << k) < n) ++k;
    return k;
}

bool isPowerOfTwo(long long n) { return n > 0 && (n & (n - 1)) == 0; }
int addCost(long long n) { return (popCount(n) + 1) / 2; }
int subCost(long long n) { return (bitLength(n) - popCount(n) + 1) / 2 + 1; }

// Builds (sign * n, 0), two binary digits a step: the set bits added from the origin, or the clear
// bits below 2^k taken from 2^k - 1. For a negative sign every step keeps the other result.
int genIntBy(long long n, int sign, bool subtracting) {
    if (n == 0) return 0;
    int k = bitLength(n);
    if (isPowerOfTwo(n)) return sign > 0 ? pow2[k] : npow2[k];
    bool out = sign > 0; // away from the origin, in the direction of the result
    int r = subtracting ? stepAlongAxis(sign > 0 ? pow2[k] : npow2[k], 0, 1, !out) : 0, d = -1;
    for (int j = 0; j < k; ++j) {
        if (bool((n >> j) & 1) == subtracting) continue;
        if (d < 0) {
            d = j;
        } else {
            r = subtracting ? stepAlongAxis(r, npow2[d], pow2[j], !out)
                            : stepAlongAxis(r, pow2[j], npow2[d], out);
            d = -1;
        }
    }
    if (d >= 0) r = stepAlongAxis(r, pow2[d], 0, subtracting ? !out : out);
    return r;
}

// The plan with fewer steps; the adding plan when they tie.
int genInt(long long n, int sign = 1) { return genIntBy(n, sign, addCost(n) > subCost(n)); }

// Moves base along the x-axis by the distance of point length from the origin, to the right for a
// positive sign; nothing for the origin.
int addAlongAxis(int base, int length, int sign = 1) {
    if (length == 0) return base;
    return stepAlongAxis(base, 0, length, sign > 0);
}

// (0, sign * L) on the y-axis, L the distance of point a from the origin.
int moveUp(int a, int sign = 1) {
    define_line(0, up);
    define_circle(0, 0, a);
    handleIntersect();
    return keepY(sign > 0);
}

// (0, sign * L / A) for L = |index| and a = (A, 0), A > 0, through the parallel to the line from
// (0, sign * L) to a that passes (1, 0); the origin when L is below the shortest length.
int divideLength(int index, int a, int sign = 1) {
    if (dist(points[index], points[0]) < allowance) return 0;
    int u = moveUp(index, sign);
    define_circle(u, u, 1);
    define_line(u, a);
    handleIntersect();
    int w = keepX(true);
    define_circle(1, u, 1);
    define_circle(w, u, 1);
    handleIntersect();
    int z = dist(points[id1], points[u]) > dist(points[id2], points[u]) ? id1 : id2;
    define_line(1, z);
    define_line(0, up);
    handleIntersect();
    return id1;
}

// Splits v into a whole part and a count of 1/16384ths, each truncated after the allowance.
// Returns false when v lies outside -1/16384 up to below 16385 (converting it would not fit).
bool split(double v, int &whole, int &fraction) {
    double w = v + allowance;
    if (!(w > -1 && w < scale + 1)) return false;
    whole = int(w);
    double f = (v - whole) * scale + allowance;
    if (!(f > -1 && f < scale)) return false;
    fraction = int(f);
    return true;
}

// sign * (whole + fraction / 16384) as a point of the x-axis.
int buildCoordinate(int whole, int fraction, int sign) {
    int p = genInt(whole, sign);
    int q = genInt(fraction);
    int h = genInt(scale);
    int r = divideLength(q, h);
    return addAlongAxis(p, r, sign);
}

// Targets with both magnitudes below 16385 - 1e-7, within at most 44 steps:
//   steps = 16 + G(xi) + F(xf) + G(yi) + F(yf) + P
// for |x| and |y| split into xi, xf, yi, yf; G(n) the steps of genInt(n), at most 4; F(0) = 0 and
// F(n) = G(n) + 5; P = 0 when y is built as 0, 1 when only x is, 2 otherwise.
void buildSmall(int xi, int xf, int sx, int yi, int yf, int sy) {
    buildLadder(scaleBits);
    buildUp();
    int p = buildCoordinate(xi, xf, sx);
    int m = buildCoordinate(yi, yf, 1); // only its distance from the origin is used
    if (m == 0) done(p);
    int c = up;
    if (dist(points[p], points[0]) > allowance) {
        // (x', 2 sqrt 3), the corner of the rectangle on the origin, p and up: the top of the
        // first circle.
        define_circle(p, 0, up);
        define_circle(up, 0, p);
        handleIntersect();
        c = keepY(true);
    }
    define_line(p, c);
    define_circle(p, 0, m);
    handleIntersect();
    done(keepY(sy > 0));
}

// The sign and parts of a coordinate below 16385 - 1e-7 in magnitude; false for any other.
bool splitSmall(double v, int &sign, int &whole, int &fraction) {
    sign = 1;
    if (split(v, whole, fraction)) return true;
    sign = -1;
    return v < 0 && split(-v, whole, fraction);
}

} // namespace

void go(double x, double y) {
    points = {{0.0, 0.0}, {1.0, 0.0}};
    if (refuse("x", x) || refuse("y", y)) done(0);
    int sx, xi, xf, sy, yi, yf;
    if (!reflectionsOnly && splitSmall(x, sx, xi, xf) && splitSmall(y, sy, yi, yf))
        buildSmall(xi, xf, sx, yi, yf, sy);
    buildByReflections(x, y);
}
