// The construction strategy: a ladder of powers of two on the x-axis, whole numbers from their
// binary digits, fractions as multiples of 1/16384 divided down with a parallel line, and a last
// lift of the y length onto the vertical through the x point.
#include "grader.h"

#include <cmath>
#include <cstdio>
#include <utility>
#include <vector>

namespace {

using point = std::pair<double, double>; // x, y

const int scaleBits = 14;
const int scale = 1 << scaleBits; // the ladder's top rung, also the fraction scale
const double allowance = 1e-7;    // rounding allowance, shortest length and least x distance

// The mirror of the judge's point table: index k names the same point on both sides.
std::vector<point> points;
int id1 = 0, id2 = 0;
double X1 = 0.0, Y1 = 0.0, X2 = 0.0, Y2 = 0.0;

int pow2[32], npow2[32]; // indices of (2^i, 0) and (-2^i, 0)
int up = 0;              // index of (0, 2 sqrt 3)

// Intersects the two objects just defined and keeps the mirror in step with the judge's table.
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

double dist(point a, point b) {
    double dx = a.first - b.first, dy = a.second - b.second;
    return std::sqrt(dx * dx + dy * dy);
}

[[maybe_unused]] void printPoint(const char *label, int index) {
    std::printf("%s %d %lf %lf\n", label, index, points[index].first, points[index].second);
}

int greaterX() { return X1 > X2 ? id1 : id2; }
int smallerX() { return X2 > X1 ? id1 : id2; }
int greaterY() { return Y1 > Y2 ? id1 : id2; }

void buildLadder() {
    for (int i = 0; i <= scaleBits; ++i) {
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
    up = greaterY();
}

// Moves r along the x-axis by the circle of radius |p q| around it, keeping the greater x when
// adding and the smaller when subtracting.
int stepAlongAxis(int r, int p, int q, bool adding) {
    define_line(0, 1);
    define_circle(r, p, q);
    handleIntersect();
    return adding ? greaterX() : smallerX();
}

// Builds (n, 0) for 0 <= n <= 16384, two binary digits a step: the set bits added from the origin,
// or the clear bits below 2^k taken from 2^k - 1, whichever costs fewer steps.
int genInt(int n) {
    if (n == 0) return 0;
    int b = __builtin_popcount(unsigned(n));
    int k = 0;
    if (n > 1)
        for (k = 1; k < scaleBits + 1 && (1 << k) < n;) ++k;
    if (n == 1 << k) return pow2[k];
    int addCost = (b + 1) / 2, subCost = (k - b + 1) / 2 + 1;
    bool adding = !(addCost > subCost);
    int r = adding ? 0 : stepAlongAxis(pow2[k], 0, 1, false), d = -1;
    for (int j = 0; j < k; ++j) {
        if (bool((n >> j) & 1) != adding) continue;
        if (d < 0) {
            d = j;
        } else {
            r = adding ? stepAlongAxis(r, pow2[j], npow2[d], true)
                       : stepAlongAxis(r, npow2[d], pow2[j], false);
            d = -1;
        }
    }
    if (d >= 0) r = stepAlongAxis(r, pow2[d], 0, adding);
    return r;
}

int addAlongAxis(int base, int length) {
    if (length == 0) return base;
    return stepAlongAxis(base, 0, length, true);
}

// (0, L) on the positive y-axis, L the distance of point a from the origin.
int moveUp(int a) {
    define_line(0, up);
    define_circle(0, 0, a);
    handleIntersect();
    return greaterY();
}

// (0, L / A) for L = |index| and a = (A, 0), through the parallel to the line from (0, L) to a
// that passes (1, 0); the origin when L is below the shortest length.
int divideLength(int index, int a) {
    if (dist(points[index], points[0]) < allowance) return 0;
    int u = moveUp(index);
    define_circle(u, u, 1);
    define_line(u, a);
    handleIntersect();
    int w = greaterX();
    define_circle(1, u, 1);
    define_circle(w, u, 1);
    handleIntersect();
    int z = dist(points[id1], points[u]) > dist(points[id2], points[u]) ? id1 : id2;
    define_line(1, z);
    define_line(0, up);
    handleIntersect();
    return id1;
}

// Splits v into a whole part and a count of 1/16384ths. Returns false, with a line on standard
// error, for a coordinate that these cannot build: converting it to int would be undefined.
bool split(const char *name, double v, int &whole, int &fraction) {
    double w = v + allowance;
    if (!(w > -1 && w < scale + 1)) {
        if (std::isnan(v))
            std::fprintf(stderr, "strategy: %s is not a number and cannot be built\n", name);
        else
            std::fprintf(stderr,
                         "strategy: %s = %.17g cannot be built: only coordinates from -1/16384 up "
                         "to below 16385 are\n",
                         name, v);
        return false;
    }
    whole = int(w);
    double f = (v - whole) * scale + allowance;
    if (!(f > -1 && f < scale)) {
        std::fprintf(stderr,
                     "strategy: %s = %.17g cannot be built: only coordinates from -1/16384 up to "
                     "below 16385 are\n",
                     name, v);
        return false;
    }
    fraction = int(f);
    return true;
}

// The coordinate whole + fraction / 16384 as a point of the x-axis.
int buildCoordinate(int whole, int fraction) {
    int p = genInt(whole);
    int q = genInt(fraction);
    int h = genInt(scale);
    int r = divideLength(q, h);
    return addAlongAxis(p, r);
}

} // namespace

void go(double x, double y) {
    points = {{0.0, 0.0}, {1.0, 0.0}};
    int xi, xf, yi, yf;
    if (!split("x", x, xi, xf) || !split("y", y, yi, yf)) done(0);
    buildLadder();
    buildUp();
    int p = buildCoordinate(xi, xf);
    int m = buildCoordinate(yi, yf);
    if (m == 0) done(p);
    int c = up;
    if (dist(points[p], points[0]) > allowance) {
        define_circle(p, 0, up);
        define_circle(up, 0, p);
        handleIntersect();
        c = greaterY();
    }
    define_line(p, c);
    define_circle(p, 0, m);
    handleIntersect();
    done(greaterY());
}
