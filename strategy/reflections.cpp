// The plan of point reflections in a plane lattice. Every point built is a + b w + c g with
// integers a, b, c; w = (1/2, sqrt 3 / 2), so that 1 and w span a triangular lattice, and g a
// generic point whose multiples fill each cell of it finely. The eight digits 0, 1, w, w' = 1 - w,
// g, g + 1, g + w, g + w' cover the parity classes of (a, b, c); halving towards the digit of its
// class takes any (a, b, c) down to a digit, and the reflections P' = 2P - S retrace the halvings,
// one step each, each a line through the circle's centre, well conditioned at any magnitude.
#include "reflections.h"

#include "grader.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>
#include <vector>

namespace {

using point = std::pair<double, double>; // x, y

const double planThreshold = 4e-4; // how far the planned lattice point may lie from the target
const double reach = 2147483648.0; // 2^31: larger magnitudes are refused
const int maxHalvings = 80;        // far more than a 64-bit triple can need

// The mirror of the judge's point table, as in the built-in strategy (under names of its own, so
// that both fit in one source): index k is the judge's k.
std::vector<point> mirror;
int hit1 = 0, hit2 = 0;
double hitX1 = 0.0, hitY1 = 0.0, hitX2 = 0.0, hitY2 = 0.0;

int meet() {
    int r = intersect(hit1, hitX1, hitY1, hit2, hitX2, hitY2);
    if (r == 1) mirror.push_back({hitX1, hitY1});
    if (r == 2) {
        // The point whose index is the mirror's size was appended first.
        if (hit1 == int(mirror.size())) {
            mirror.push_back({hitX1, hitY1});
            mirror.push_back({hitX2, hitY2});
        } else {
            mirror.push_back({hitX2, hitY2});
            mirror.push_back({hitX1, hitY1});
        }
    }
    return r;
}

double span(point a, point b) { return std::hypot(a.first - b.first, a.second - b.second); }

struct Triple {
    long long a, b, c;
};

bool same(const Triple &p, const Triple &q) { return p.a == q.a && p.b == q.b && p.c == q.c; }

// The digit of each parity class (a & 1) | (b & 1) << 1 | (c & 1) << 2: 0, 1, w, w' = 1 - w, g,
// g + 1, g + w, g + w'.
const Triple digits[8] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, -1, 0},
                          {0, 0, 1}, {1, 0, 1}, {0, 1, 1}, {1, -1, 1}};
int digitIndex[8]; // the digits' mirror, once built

int parity(const Triple &z) { return int(z.a & 1) | int(z.b & 1) << 1 | int(z.c & 1) << 2; }

// The halvings from z down to a digit: the class of each step's digit S, in order, and the digit
// reached. False when they do not end within maxHalvings.
bool halvings(Triple z, std::vector<int> &classes, int &last) {
    classes.clear();
    for (int k = 0; k <= maxHalvings; ++k) {
        int p = parity(z);
        if (same(z, digits[p])) {
            last = p;
            return true;
        }
        classes.push_back(p);
        const Triple &s = digits[p];
        z = {(z.a + s.a) / 2, (z.b + s.b) / 2, (z.c + s.c) / 2}; // exact: z and s share parities
    }
    return false;
}

// The scaffold's values of w and g, as the judge computes them from 0 and 1: w from the circles
// of radius 1 around both, P = (-sqrt 3 / 2, 3 / 2) at distance sqrt 3 from 0 along 0 - w', and g
// at distance sqrt 3 from P towards 1.
point planW() { return {0.5, std::sqrt(3.0) / 2}; }
point planG() {
    double r3 = std::sqrt(3.0), px = -r3 / 2, py = 1.5;
    double ux = 1 - px, uy = -py, n = std::hypot(ux, uy);
    return {px + r3 * ux / n, py + r3 * uy / n};
}

// t - (a + b w + c g), for targets up to 2^31: the large parts cancel first, each product
// rounded once.
point residual(point t, const Triple &z, point w, point g) {
    double x = t.first - double(z.a);
    x = std::fma(-double(z.b), w.first, x);
    x = std::fma(-double(z.c), g.first, x);
    double y = std::fma(-double(z.b), w.second, t.second);
    y = std::fma(-double(z.c), g.second, y);
    return {x, y};
}

// Every integer triple with |t - (a + b w + c g)|^2 + (lambda c)^2 <= R^2: the lattice spanned
// by the rows (1, 0, 0), (wx, wy, 0) and (gx, gy, lambda), LLL-reduced, then enumerated level by
// level in its Gram-Schmidt frame (Fincke and Pohst). Its volume, sqrt 3 / 2 lambda, makes the
// count about 4.8 R^3 / lambda.
void nearTriples(point t, point w, point g, long double lambda, long double R,
                 std::vector<Triple> &out) {
    long double b[3][3] = {{1, 0, 0}, {w.first, w.second, 0}, {g.first, g.second, lambda}};
    long long u[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}; // rows of b in the first basis
    long double bs[3][3], mu[3][3], norm[3];
    auto dot = [](const long double *p, const long double *q) {
        return p[0] * q[0] + p[1] * q[1] + p[2] * q[2];
    };
    auto gramSchmidt = [&] {
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j) bs[i][j] = b[i][j], mu[i][j] = 0;
            for (int j = 0; j < i; ++j) {
                mu[i][j] = dot(b[i], bs[j]) / norm[j];
                for (int m = 0; m < 3; ++m) bs[i][m] -= mu[i][j] * bs[j][m];
            }
            norm[i] = dot(bs[i], bs[i]);
        }
    };
    // LLL with delta 3/4, Gram-Schmidt recomputed at every step: three rows only.
    for (int k = 1, rounds = 0; k < 3 && rounds < 1000; ++rounds) {
        gramSchmidt();
        bool changed = false;
        for (int j = k - 1; j >= 0; --j) {
            if (std::fabs(mu[k][j]) <= 0.5L) continue; // size-reduced already
            long long q = std::llround(mu[k][j]);
            for (int m = 0; m < 3; ++m) b[k][m] -= q * b[j][m], u[k][m] -= q * u[j][m];
            for (int i = 0; i < j; ++i) mu[k][i] -= q * mu[j][i];
            mu[k][j] -= q;
            changed = true;
        }
        if (changed) continue; // recompute with the reduced row
        if (norm[k] < (0.75L - mu[k][k - 1] * mu[k][k - 1]) * norm[k - 1]) {
            for (int m = 0; m < 3; ++m)
                std::swap(b[k][m], b[k - 1][m]), std::swap(u[k][m], u[k - 1][m]);
            k = k > 1 ? k - 1 : 1;
        } else {
            ++k;
        }
    }
    gramSchmidt();
    // t in the Gram-Schmidt frame; a lattice point sum k_i b_i lies at squared distance
    // sum_i (k_i + sum_{j > i} k_j mu_ji - tau_i)^2 norm_i.
    long double target[3] = {t.first, t.second, 0}, tau[3];
    for (int i = 0; i < 3; ++i) tau[i] = dot(target, bs[i]) / norm[i];
    long long k[3];
    auto span = [&](int i, long double centre, long double left) {
        long double half = std::sqrt(std::max(left, 0.0L) / norm[i]);
        return std::pair<long long, long long>{(long long)std::ceil(centre - half),
                                               (long long)std::floor(centre + half)};
    };
    auto [lo2, hi2] = span(2, tau[2], R * R);
    for (k[2] = lo2; k[2] <= hi2; ++k[2]) {
        long double left2 = R * R - (k[2] - tau[2]) * (k[2] - tau[2]) * norm[2];
        long double c1 = tau[1] - k[2] * mu[2][1];
        auto [lo1, hi1] = span(1, c1, left2);
        for (k[1] = lo1; k[1] <= hi1; ++k[1]) {
            long double left1 = left2 - (k[1] - c1) * (k[1] - c1) * norm[1];
            long double c0 = tau[0] - k[1] * mu[1][0] - k[2] * mu[2][0];
            auto [lo0, hi0] = span(0, c0, left1);
            for (k[0] = lo0; k[0] <= hi0; ++k[0]) {
                Triple z{0, 0, 0};
                long long *zc[3] = {&z.a, &z.b, &z.c};
                for (int j = 0; j < 3; ++j)
                    for (int i = 0; i < 3; ++i) *zc[j] += k[i] * u[i][j];
                out.push_back(z);
            }
        }
    }
}

// What of the scaffold a run of halvings needs: 0 for the seeds alone, 1 for w and w' too (one
// step), 2 for all eight digits (five steps).
int scaffoldNeeded(const std::vector<int> &classes, int last) {
    int need = 0;
    for (int p : classes) need = std::max(need, p >= 4 ? 2 : p >= 2 ? 1 : 0);
    return std::max(need, last >= 4 ? 2 : last >= 2 ? 1 : 0);
}
const int scaffoldSteps[3] = {0, 1, 5};

struct Plan {
    Triple z;
    int scaffold; // what of the scaffold it needs
    int steps;    // the scaffold's and the reflections'
    double error; // how far the planned point lies from the target
};

// The triple with the fewest steps, and of those the nearest, for the target (x, y).
bool plan(double x, double y, Plan &best) {
    point w = planW(), g = planG(), t = {x, y};
    // The lattice point next to the target absorbs its magnitude; the search works near 0.
    long long b0 = std::llround(y / w.second), a0 = std::llround(x - 0.5 * double(b0));
    point near = residual(t, {a0, b0, 0}, w, g);
    std::vector<Triple> found;
    for (int da = -1; da <= 1; ++da)
        for (int db = -1; db <= 1; ++db) found.push_back({da, db, 0}); // the coarse lattice
    // All triples within the threshold with |c| up to 2^24 (by the lattice's volume about 37 are
    // to be expected); a wider search where none is found (by the same reckoning, some 3e-9 of
    // targets).
    for (int bits = 24; found.size() <= 9 && bits <= 32; bits += 4)
        nearTriples(near, w, g, std::ldexp(planThreshold, -bits), std::sqrt(2.0L) * planThreshold,
                    found);
    bool any = false;
    for (Triple z : found) {
        z.a += a0, z.b += b0;
        point r = residual(t, z, w, g);
        double error = std::hypot(r.first, r.second);
        if (!(error < planThreshold)) continue;
        std::vector<int> classes;
        int last;
        if (!halvings(z, classes, last)) continue;
        int need = scaffoldNeeded(classes, last), steps = int(classes.size()) + scaffoldSteps[need];
        if (!any || steps < best.steps || (steps == best.steps && error < best.error))
            best = {z, need, steps, error}, any = true;
    }
    return any;
}

// The result with the greater y; equal values give hit2.
int keepHigher() { return hitY1 > hitY2 ? hit1 : hit2; }

// The result nearer to p.
int keepNearer(point p) { return span(mirror[hit1], p) < span(mirror[hit2], p) ? hit1 : hit2; }

// The digits that a run needs: the seeds; then w and w' (one step); then P, g, g + 1, and g + w
// with g + w' (four more).
void buildScaffold(int need) {
    digitIndex[0] = 0, digitIndex[1] = 1;
    if (need == 0) return;
    define_circle(0, 0, 1);
    define_circle(1, 0, 1);
    meet();
    int w = keepHigher(), w1 = w == hit1 ? hit2 : hit1;
    digitIndex[2] = w, digitIndex[3] = w1;
    if (need == 1) return;
    define_line(0, w1);
    define_circle(0, w, w1);
    meet();
    int p = keepHigher(); // (-sqrt 3 / 2, 3 / 2)
    define_line(1, p);
    define_circle(p, w, w1);
    meet();
    int g = keepNearer(mirror[1]);
    define_circle(g, 0, 1);
    define_circle(1, 0, g);
    meet();
    int g1 = keepNearer({mirror[g].first + 1, mirror[g].second});
    define_circle(g, 0, 1);
    define_circle(g1, 0, 1);
    meet();
    int gw = keepHigher(), gw1 = gw == hit1 ? hit2 : hit1;
    digitIndex[4] = g, digitIndex[5] = g1, digitIndex[6] = gw, digitIndex[7] = gw1;
}

// 2p - s: the line through s and p meets the circle around p through s there and at s itself.
int reflect(int s, int p) {
    define_line(s, p);
    define_circle(p, p, s);
    meet();
    return span(mirror[hit1], mirror[s]) > span(mirror[hit2], mirror[s]) ? hit1 : hit2;
}

} // namespace

bool refuse(const char *name, double v) {
    if (std::isnan(v))
        std::fprintf(stderr, "%s is not a number and cannot be built\n", name);
    else if (std::isinf(v))
        std::fprintf(stderr, "%s is infinite and cannot be built\n", name);
    else if (!(std::fabs(v) < reach))
        std::fprintf(stderr, "%s = %.17g cannot be built: its magnitude must be below 2^31\n", name,
                     v);
    else
        return false;
    return true;
}

bool planReflections(double x, double y, long long &a, long long &b, long long &c, int &steps) {
    Plan p;
    if (!(std::fabs(x) < reach && std::fabs(y) < reach) || !plan(x, y, p)) return false;
    a = p.z.a, b = p.z.b, c = p.z.c, steps = p.steps;
    return true;
}

int backwardRun(long long a, long long b, long long c) {
    std::vector<int> classes;
    int last;
    return halvings({a, b, c}, classes, last) ? int(classes.size()) : -1;
}

void buildByReflections(double x, double y) {
    mirror = {{0.0, 0.0}, {1.0, 0.0}};
    Plan p;
    if (refuse("x", x) || refuse("y", y) || !plan(x, y, p)) done(0);
    std::vector<int> classes;
    int last;
    halvings(p.z, classes, last);
    buildScaffold(p.scaffold);
    int at = digitIndex[last];
    for (size_t k = classes.size(); k-- > 0;) at = reflect(digitIndex[classes[k]], at);
    done(at);
}
