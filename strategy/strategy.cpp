// The construction strategy: a ladder of powers of two on the x-axis, whole numbers from their
// binary digits, fractions as multiples of 1/16384 divided down with a parallel line, and a last
// lift of the y length onto the vertical through the x point. Negative coordinates mirror this;
// coordinates beyond 16384 in magnitude take a longer ladder and a placement whose circles keep
// double precision at 2^31.
#include "grader.h"

#include <cmath>
#include <cstdio>
#include <utility>
#include <vector>

namespace {

using point = std::pair<double, double>; // x, y

const int scaleBits = 14;
const int scale = 1 << scaleBits;         // the ladder's top rung, also the fraction scale
const double allowance = 1e-7;            // rounding allowance, shortest length, least x distance
const double largeLimit = 2147483648.0;   // 2^31: larger magnitudes are refused
const double largeTolerance = 1.0 / 4096; // large targets: how far each coordinate may be off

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

// Steps of building n >= 0 by the adding or the subtracting plan, and the top rung it reads.
int intSteps(long long n, bool subtracting) {
    if (n == 0 || isPowerOfTwo(n)) return 0;
    return subtracting ? subCost(n) : addCost(n);
}
int topRung(long long n, bool subtracting) {
    if (n == 0) return 0;
    int k = bitLength(n);
    return isPowerOfTwo(n) || subtracting ? k : k - 1;
}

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

// A large target's coordinate as sign * (whole + count / 2^bits), whole built by the subtracting
// plan or not, with the steps that its own part of the construction costs.
struct Representation {
    int sign;
    long long whole;
    bool subtracting;
    int bits, count; // count may be negative: the fraction is then taken away
    int steps, rung;
};

// Candidates for the magnitude a, for each whole part next to it and each plan: the fraction that
// lies within the tolerance at the fewest steps (genInt, 4 to divide, 1 to add), over every
// divisor 2^1 to 2^14.
std::vector<Representation> representations(double v) {
    std::vector<Representation> out;
    double a = std::fabs(v);
    for (long long whole : {(long long)a, (long long)a + 1}) {
        double g = a - double(whole); // exact: both lie within a unit of each other
        int bits = 0, count = 0, fractionSteps = 0;
        if (!(std::fabs(g) <= largeTolerance)) {
            fractionSteps = 1 << 30;
            for (int s = 1; s <= scaleBits; ++s) {
                double t = std::ldexp(g, s);
                for (double c : {std::floor(t), std::ceil(t)}) {
                    if (!(std::fabs(g - std::ldexp(c, -s)) <= largeTolerance)) continue;
                    int n = int(std::fabs(c));
                    int cost = n == 0 ? 0 : intSteps(n, addCost(n) > subCost(n)) + 5;
                    if (cost < fractionSteps) fractionSteps = cost, bits = s, count = int(c);
                }
            }
        }
        for (bool subtracting : {false, true})
            out.push_back({v < 0 ? -1 : 1, whole, subtracting, bits, count,
                           intSteps(whole, subtracting) + fractionSteps,
                           topRung(whole, subtracting)});
    }
    return out;
}

bool isZero(const Representation &r) { return r.whole == 0 && r.count == 0; }

// Steps of a large target:
//   steps = 16 + E + Gx + Fx + Gy + Fy + P
// with 16 for the ladder to 2^14 and the raised point; E = max(0, top rung - 14) for the rungs
// beyond, at most 17 (2^31); Gx, Gy the steps of the whole parts, at most 8 each for 31 bits;
// Fx = 0 for no fraction, else G(count) + 5 (divide 4, then add 1 along the x-axis); Fy likewise
// with the add along the y-axis, 1 less when the whole part of y is 0; P = 0 when y is 0, else 1
// for the corner when x is not 0, plus 1 to lift a y without fraction onto the y-axis. Both
// coordinates share the rungs E <= 17, G <= 8 for a 31-bit whole part, and every fraction within
// 2^-12 has a count of G <= 3: at most 16 + 17 + 8 + 8 + 8 + 8 + 1 = 66.
int largeSteps(const Representation &x, const Representation &y) {
    int top = std::max(std::max(x.rung, y.rung), scaleBits);
    int steps = 16 + top - scaleBits + x.steps + y.steps;
    if (isZero(y)) return steps;
    if (y.count != 0 && y.whole == 0) --steps;
    return steps + (y.count == 0 ? 1 : 0) + (isZero(x) ? 0 : 1);
}

// Large targets: whole numbers up to 2^31 stay exact on the axis; the fraction is added with a
// circle on the axis; y is built on the y-axis, and the point is the corner of the rectangle on
// the origin, (x', 0) and (0, y'), from two circles of radii |y'| and |x'| that cross at a right
// angle, so no short segment is met far away.
void buildLarge(double x, double y) {
    std::vector<Representation> xs = representations(x), ys = representations(y);
    Representation bx = xs[0], by = ys[0];
    for (const Representation &cx : xs)
        for (const Representation &cy : ys)
            if (largeSteps(cx, cy) < largeSteps(bx, by)) bx = cx, by = cy;

    buildLadder(std::max(std::max(bx.rung, by.rung), scaleBits));
    buildUp();
    int p = genIntBy(bx.whole, bx.sign, bx.subtracting);
    if (bx.count != 0) {
        int r = divideLength(genInt(std::abs(bx.count)), pow2[bx.bits]);
        p = addAlongAxis(p, r, bx.count > 0 ? bx.sign : -bx.sign);
    }
    if (isZero(by)) done(p);
    int m = genIntBy(by.whole, 1, by.subtracting), q;
    if (by.count == 0) {
        q = moveUp(m, by.sign);
    } else {
        q = divideLength(genInt(std::abs(by.count)), pow2[by.bits],
                         by.count > 0 ? by.sign : -by.sign);
        if (m != 0) {
            define_line(0, up);
            define_circle(q, 0, m);
            handleIntersect();
            q = keepY(by.sign > 0);
        }
    }
    if (isZero(bx)) done(q);
    define_circle(p, 0, q);
    define_circle(q, 0, p);
    handleIntersect();
    // The other result mirrors the corner in the line through the two centres, at least
    // 2 |x' y'| / |(x', y')| away from it: keep the one nearer to (x', y').
    point corner = {points[p].first, points[q].second};
    done(dist(points[id1], corner) < dist(points[id2], corner) ? id1 : id2);
}

// The sign and parts of a coordinate below 16385 - 1e-7 in magnitude; false for any other.
bool splitSmall(double v, int &sign, int &whole, int &fraction) {
    sign = 1;
    if (split(v, whole, fraction)) return true;
    sign = -1;
    return v < 0 && split(-v, whole, fraction);
}

// A coordinate that no plan builds: not a number, infinite, or 2^31 or more in magnitude.
bool refuse(const char *name, double v) {
    if (std::isnan(v))
        std::fprintf(stderr, "strategy: %s is not a number and cannot be built\n", name);
    else if (std::isinf(v))
        std::fprintf(stderr, "strategy: %s is infinite and cannot be built\n", name);
    else if (!(std::fabs(v) < largeLimit))
        std::fprintf(stderr,
                     "strategy: %s = %.17g cannot be built: its magnitude must be below 2^31\n",
                     name, v);
    else
        return false;
    return true;
}

} // namespace

void go(double x, double y) {
    points = {{0.0, 0.0}, {1.0, 0.0}};
    if (refuse("x", x) || refuse("y", y)) done(0);
    int sx, xi, xf, sy, yi, yf;
    if (splitSmall(x, sx, xi, xf) && splitSmall(y, sy, yi, yf)) buildSmall(xi, xf, sx, yi, yf, sy);
    buildLarge(x, y);
}
