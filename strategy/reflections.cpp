// The plan of point reflections in a lattice of rank 4. Every point built is a + b G with a and b
// in Z[w], w = (1/2, sqrt 3 / 2) = e^(i pi / 3): in the basis e = (w, w', w G, w' G), w' = 1 - w,
// an integer vector z. G is a far point J, from one crossing of two nearly parallel lines, for
// targets beyond the domain, and a point B near 0 within it. Sixteen digits, one for each class of
// z modulo 2, come from a scaffold of circle steps, two digits a step as the equilateral apexes
// over a pair; halving towards the digit of its class takes z down to a digit, and the
// reflections P' = 2P - S retrace the halvings, one step each, each a line through the circle's
// centre. Where the plain plan needs one reflection too many, a skew last step finishes it.
#include "reflections.h"

#include "grader.h"
#include "mirror.h"
#include "target.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>
#include <vector>

namespace {

const double planThreshold = 4e-4;  // how far the planned point may lie from the target
const double domainReach = 16385.0; // within it the domain's scaffold
const int maxHalvings = 80;         // far more than any vector planned here can need

double span(point a, point b) { return std::hypot(a.first - b.first, a.second - b.second); }

int keepHigher() { return Y1 > Y2 ? id1 : id2; }
int other(int kept) { return kept == id1 ? id2 : id1; }
int keepNearer(point p) { return span(points[id1], p) < span(points[id2], p) ? id1 : id2; }

// a1 w + a2 w' + (b1 w + b2 w') G as (a1, a2, b1, b2).
struct Z4 {
    long long c[4];
};

Z4 plus(Z4 p, Z4 q) {
    return {{p.c[0] + q.c[0], p.c[1] + q.c[1], p.c[2] + q.c[2], p.c[3] + q.c[3]}};
}
Z4 minus(Z4 p, Z4 q) {
    return {{p.c[0] - q.c[0], p.c[1] - q.c[1], p.c[2] - q.c[2], p.c[3] - q.c[3]}};
}
bool same(Z4 p, Z4 q) {
    return p.c[0] == q.c[0] && p.c[1] == q.c[1] && p.c[2] == q.c[2] && p.c[3] == q.c[3];
}
// Times w: w w = -w' and w w' = 1 = w + w', on each half.
Z4 timesW(Z4 p) { return {{p.c[1], p.c[1] - p.c[0], p.c[3], p.c[3] - p.c[2]}}; }
Z4 timesW1(Z4 p) { return minus(p, timesW(p)); } // times w' = 1 - w
int classOf(Z4 z) {
    return int(z.c[0] & 1) | int(z.c[1] & 1) << 1 | int(z.c[2] & 1) << 2 | int(z.c[3] & 1) << 3;
}

const Z4 zero = {{0, 0, 0, 0}}, one = {{1, 1, 0, 0}}, wOf = {{1, 0, 0, 0}}, w1Of = {{0, 1, 0, 0}},
         gOf = {{0, 0, 1, 1}};

// A scaffold: one digit a class, every point it built (for the skew step), and the basis, each
// where the judge placed it, or where it will, before it is built.
struct Digit {
    bool known = false;
    int index = -1; // -1 before it is built
    Z4 z;
    point at;
};
struct Scaffold {
    Digit digits[16];
    std::vector<std::pair<int, point>> points;
    point basis[4]; // w, w', w G, w' G
};
Scaffold plan; // the one that the planning uses

void offer(Scaffold &s, int index, Z4 z, point at) {
    s.points.push_back({index, at});
    Digit &d = s.digits[classOf(z)];
    if (!d.known) d = {true, index, z, at};
}

// p + w (q - p) and p + w' (q - p), the apexes of the equilateral triangles over p and q.
point apexW(point p, point q) {
    double dx = q.first - p.first, dy = q.second - p.second, h = std::sqrt(3.0) / 2;
    return {p.first + dx / 2 - h * dy, p.second + dy / 2 + h * dx};
}
point apexW1(point p, point q) {
    double dx = q.first - p.first, dy = q.second - p.second, h = std::sqrt(3.0) / 2;
    return {p.first + dx / 2 + h * dy, p.second + dy / 2 - h * dx};
}

// The apexes over p and q: the circles of radius |p q| around both meet at both, told apart by
// where they lie; both are offered as digits. Returns the first, p + w (q - p).
int apexes(Scaffold &s, int p, Z4 zp, int q, Z4 zq) {
    define_circle(p, p, q);
    define_circle(q, p, q);
    handleIntersect();
    int first = keepNearer(apexW(points[p], points[q]));
    offer(s, first, plus(zp, timesW(minus(zq, zp))), points[first]);
    offer(s, other(first), plus(zp, timesW1(minus(zq, zp))), points[other(first)]);
    return first;
}

void startScaffold(Scaffold &s, int &w, int &w1) {
    s = {};
    offer(s, 0, zero, points[0]);
    offer(s, 1, one, points[1]);
    define_circle(0, 0, 1);
    define_circle(1, 0, 1);
    handleIntersect();
    w = keepHigher(), w1 = other(w);
    offer(s, w, wOf, points[w]);
    offer(s, w1, w1Of, points[w1]);
}

void finishBasis(Scaffold &s) {
    for (int i = 0; i < 4; ++i) {
        Z4 z = zero;
        z.c[i] = 1;
        s.basis[i] = s.digits[classOf(z)].at;
    }
}

// Beyond the domain, four steps first: w and w'; p4 and p5 at distance sqrt 3 from 0 and w';
// p7 on the line 1 - w' at |1 p5| from p4; and the far crossing J of the lines w' - p4 and
// p5 - p7 (at a sine of 2.9e-4). What the rest builds depends on J, as the judge placed it.
struct Far {
    int w, w1, j;
    std::vector<int> extra; // p4, p5, p7
};
Far buildFarStart(Scaffold &s) {
    Far f;
    startScaffold(s, f.w, f.w1);
    define_circle(0, f.w, f.w1);
    define_circle(f.w1, f.w, f.w1);
    handleIntersect();
    int p4 = X1 > 0 ? id1 : id2, p5 = other(p4);
    define_line(1, f.w1);
    define_circle(p4, 1, p5);
    handleIntersect();
    int p7 = keepHigher();
    define_line(f.w1, p4);
    define_line(p5, p7);
    handleIntersect();
    f.j = id1;
    f.extra = {p4, p5, p7};
    return f;
}

// The rest, six steps, in one of 19 variants, each the lattice Z[w] + Z[w] G in coordinates of
// its own: the same points, but other vectors z within a given number of halvings, and so other
// chances of one near the target, and for a G turned by 60 degrees, other directions in which the
// halvings reach farthest.
//   Variant 0: G = J; J + 1 from the parallelogram on 0, 1 and J; the apexes over (J, J + 1),
//   (0, J), (1, J + 1), (w, J + w) and (w', J + w'), whose digits are all binary.
//   Variants 1 to 6: G = J - u for the units u = 1, w, w', -1, -w, -w' (from the parallelogram on
//   0, u and J), so that J = G + u; the apexes over (G, J) complete G's row G + {0, u, w u, w' u},
//   and the apexes over (0, X) for X in that row give w X and w' X.
//   Variants 7 to 18: first the apexes over (0, J), w J and w' J; then the same with H = w J
//   (7 to 12) or H = w' J (13 to 18) in J's place, G = H - u, where the apexes over (0, H) are
//   known already (they are J and the other apex).
// When build is false, it only predicts where each point will lie, for the planning.
const int farVariants = 19;
void farRest(Scaffold &s, const Far &f, int variant, bool build) {
    for (int k : f.extra) s.points.push_back({k, points[k]});
    struct Built {
        int index;
        point at;
        Z4 z;
    };
    auto apex = [&](const Built &p, const Built &q) {
        Z4 d = minus(q.z, p.z);
        Built first = {-1, apexW(p.at, q.at), plus(p.z, timesW(d))};
        Built second = {-1, apexW1(p.at, q.at), plus(p.z, timesW1(d))};
        if (build) {
            first.index = apexes(s, p.index, p.z, q.index, q.z), second.index = other(first.index);
            first.at = points[first.index], second.at = points[second.index];
        } else {
            offer(s, -1, first.z, first.at);
            offer(s, -1, second.z, second.at);
        }
        return std::pair{first, second};
    };
    // The parallelogram's fourth corner c + sign t: the circle around c of radius |0 t|, and
    // around t of radius |0 c| (sign 1) or around 0 of radius |t c| (sign -1).
    auto corner = [&](const Built &c, int t, int sign, Z4 z) {
        Built k = {
            -1, {c.at.first + sign * points[t].first, c.at.second + sign * points[t].second}, z};
        if (build) {
            define_circle(c.index, 0, t);
            sign > 0 ? define_circle(t, 0, c.index) : define_circle(0, t, c.index);
            handleIntersect();
            k.index = keepNearer(k.at);
            k.at = points[k.index];
        }
        offer(s, k.index, k.z, k.at);
        return k;
    };
    const Built origin = {0, points[0], zero}, unit = {1, points[1], one},
                w = {f.w, points[f.w], wOf}, w1 = {f.w1, points[f.w1], w1Of};
    if (variant == 0) {
        Built j = {f.j, points[f.j], gOf};
        offer(s, j.index, j.z, j.at);
        Built j1 = corner(j, 1, 1, plus(gOf, one));
        auto [jw, jw1] = apex(j, j1);
        apex(origin, j);
        apex(unit, j1);
        apex(w, jw);
        apex(w1, jw1);
        return finishBasis(s);
    }
    int turn = (variant - 1) / 6, k = (variant - 1) % 6, sign = k < 3 ? -1 : 1;
    int t = k % 3 == 0 ? 1 : k % 3 == 1 ? f.w : f.w1;
    Z4 zu = k % 3 == 0 ? one : k % 3 == 1 ? wOf : w1Of; // H = G + u, u = t or -t
    if (sign > 0) zu = minus(zero, zu);
    Z4 zh = plus(gOf, zu);
    // J in G's coordinates: J = H, or H = w J (J = w' H), or H = w' J (J = w H).
    Built h, j = {f.j, points[f.j], turn == 0 ? zh : turn == 1 ? timesW1(zh) : timesW(zh)};
    offer(s, j.index, j.z, j.at);
    if (turn == 0) {
        h = j;
    } else {
        auto [wj, w1j] = apex(origin, j);
        h = turn == 1 ? wj : w1j;
    }
    Built g = corner(h, t, sign, gOf);
    auto [a, b] = apex(g, h);
    apex(origin, g);
    if (turn == 0) apex(origin, h);
    apex(origin, a);
    apex(origin, b);
    finishBasis(s);
}

// Within the domain, 7 steps: w and w'; B and B' = 1 + w - B at distance sqrt 3 from 1 and w;
// the apexes over (B, B'), (0, B), then (1, X1), (w, X2) and (w', B') with X1, X2 the first.
void buildNearScaffold(Scaffold &s) {
    int w, w1;
    startScaffold(s, w, w1);
    define_circle(1, w, w1);
    define_circle(w, w, w1);
    handleIntersect();
    int b = X1 < 0 ? id1 : id2, b1 = other(b);
    Z4 zb1 = minus(plus(one, wOf), gOf);
    offer(s, b, gOf, points[b]);
    offer(s, b1, zb1, points[b1]);
    int x1 = apexes(s, b, gOf, b1, zb1), x2 = other(x1);
    Z4 zx1 = plus(gOf, timesW(minus(zb1, gOf))), zx2 = plus(gOf, timesW1(minus(zb1, gOf)));
    apexes(s, 0, zero, b, gOf);
    apexes(s, 1, one, x1, zx1);
    apexes(s, w, wOf, x2, zx2);
    apexes(s, w1, w1Of, b1, zb1);
    finishBasis(s);
}

// The halvings from z down to a digit: each step's class, in order, and the digit reached.
// False when a class has no digit or they do not end within maxHalvings.
bool halvings(Z4 z, std::vector<int> &classes, int &last) {
    classes.clear();
    for (int k = 0; k <= maxHalvings; ++k) {
        int p = classOf(z);
        if (!plan.digits[p].known) return false;
        if (same(z, plan.digits[p].z)) {
            last = p;
            return true;
        }
        classes.push_back(p);
        for (int i = 0; i < 4; ++i) z.c[i] = (z.c[i] + plan.digits[p].z.c[i]) / 2; // same parities
    }
    return false;
}

// Where the reflections put the result, from the digits' own coordinates: P <- 2P - S from the
// last digit back.
point forward(const std::vector<int> &classes, int last) {
    long double x = plan.digits[last].at.first, y = plan.digits[last].at.second;
    for (size_t k = classes.size(); k-- > 0;) {
        point s = plan.digits[classes[k]].at;
        x = 2 * x - s.first, y = 2 * y - s.second;
    }
    return {double(x), double(y)};
}

// Every z with |t - sum z_i e_i| / tolerance and |z_i - 1/2| / 2^(n + 1) giving a squared norm
// of at most 2 (which holds for every z whose halvings are at most n within the tolerance): the
// lattice of the rows (e_i / tolerance, unit_i / 2^(n + 1)), LLL-reduced, then enumerated level
// by level in its Gram-Schmidt frame (Fincke and Pohst).
// The reduced lattice for a basis, a tolerance and a level, which the skew step's many targets
// share: computed once.
struct Reduced {
    point basis[4];
    double tolerance;
    int n;
    long double bs[4][6], mu[4][4], norm[4];
    long long u[4][4];
};
std::vector<Reduced> reducedCache;

// Coordinates of z beyond this take more halvings than any plan and would overflow in them.
const long double zLimit = 4611686018427387904.0L; // 2^62

// v as a coordinate: false when it lies beyond zLimit.
bool fits(__int128 v, long long &out) {
    if (!(v < (__int128)zLimit && v > -(__int128)zLimit)) return false;
    out = (long long)v;
    return true;
}

long double dot6(const long double *p, const long double *q) {
    long double s = 0;
    for (int k = 0; k < 6; ++k) s += p[k] * q[k];
    return s;
}

const Reduced &reduced(double tolerance, int n) {
    for (const Reduced &r : reducedCache)
        if (r.tolerance == tolerance && r.n == n && std::equal(r.basis, r.basis + 4, plan.basis))
            return r;
    const int d = 4, m = 6;
    Reduced r;
    std::copy(plan.basis, plan.basis + 4, r.basis);
    r.tolerance = tolerance, r.n = n;
    long double lambda = std::ldexp(1.0L, -(n + 1));
    long double b[d][m] = {};
    auto &u = r.u;
    auto &bs = r.bs;
    auto &mu = r.mu;
    auto &norm = r.norm;
    long double rows[d][m] = {};
    for (int i = 0; i < d; ++i) {
        for (int j = 0; j < d; ++j) u[i][j] = i == j;
        rows[i][0] = plan.basis[i].first / tolerance, rows[i][1] = plan.basis[i].second / tolerance;
        rows[i][2 + i] = lambda;
    }
    for (int i = 0; i < d; ++i)
        for (int k = 0; k < m; ++k)
            for (int j = 0; j < d; ++j) b[i][k] += (long double)u[i][j] * rows[j][k];
    auto gramSchmidt = [&] {
        for (int i = 0; i < d; ++i) {
            for (int k = 0; k < m; ++k) bs[i][k] = b[i][k];
            for (int j = 0; j < i; ++j) {
                mu[i][j] = dot6(b[i], bs[j]) / norm[j];
                for (int k = 0; k < m; ++k) bs[i][k] -= mu[i][j] * bs[j][k];
            }
            norm[i] = dot6(bs[i], bs[i]);
        }
    };
    // LLL with delta 3/4, Gram-Schmidt recomputed at every step: four rows only. A reduction
    // whose multipliers would not fit stops it: the enumeration is exact on any basis, only
    // slower on a less reduced one.
    bool stuck = false;
    for (int k = 1, rounds = 0; k < d && rounds < 2000 && !stuck; ++rounds) {
        gramSchmidt();
        bool changed = false;
        for (int j = k - 1; j >= 0 && !stuck; --j) {
            if (std::fabs(mu[k][j]) <= 0.5L) continue;
            long long q = 0, next[d];
            stuck = !(std::fabs(mu[k][j]) < zLimit);
            if (!stuck) q = std::llround(mu[k][j]);
            for (int i = 0; i < d && !stuck; ++i)
                stuck = !fits(u[k][i] - (__int128)q * u[j][i], next[i]);
            if (stuck) break;
            for (int i = 0; i < m; ++i) b[k][i] -= q * b[j][i];
            for (int i = 0; i < d; ++i) u[k][i] = next[i];
            for (int i = 0; i < j; ++i) mu[k][i] -= q * mu[j][i];
            mu[k][j] -= q;
            changed = true;
        }
        if (changed || stuck) continue;
        if (norm[k] < (0.75L - mu[k][k - 1] * mu[k][k - 1]) * norm[k - 1]) {
            for (int i = 0; i < m; ++i) std::swap(b[k][i], b[k - 1][i]);
            for (int i = 0; i < d; ++i) std::swap(u[k][i], u[k - 1][i]);
            k = k > 1 ? k - 1 : 1;
        } else {
            ++k;
        }
    }
    gramSchmidt();
    reducedCache.push_back(r);
    return reducedCache.back();
}

void nearVectors(point t, double tolerance, int n, std::vector<Z4> &out) {
    const int d = 4, m = 6;
    const Reduced &r = reduced(tolerance, n);
    auto &u = r.u;
    auto &bs = r.bs;
    auto &mu = r.mu;
    auto &norm = r.norm;
    long double lambda = std::ldexp(1.0L, -(n + 1)), target[m];
    target[0] = t.first / tolerance, target[1] = t.second / tolerance;
    for (int i = 2; i < m; ++i) target[i] = lambda / 2;
    long double tau[d];
    for (int i = 0; i < d; ++i) tau[i] = dot6(target, bs[i]) / norm[i];
    long long k[d];
    const long double R2 = 2;
    // Level i with what is left of the radius, the levels above it fixed.
    auto level = [&](auto &&self, int i, long double left) -> void {
        long double centre = tau[i];
        for (int j = i + 1; j < d; ++j) centre -= k[j] * mu[j][i];
        long double half = std::sqrt(std::max(left, 0.0L) / norm[i]);
        if (!(std::fabs(centre) + half < zLimit)) return; // coefficients past 64 bits: left out
        long long lo = (long long)std::ceil(centre - half),
                  hi = (long long)std::floor(centre + half);
        for (k[i] = lo; k[i] <= hi; ++k[i]) {
            long double rest = left - (k[i] - centre) * (k[i] - centre) * norm[i];
            if (i > 0) {
                self(self, i - 1, rest);
                continue;
            }
            // The products cancel to small coordinates but may pass 2^63 on the way.
            Z4 z = zero;
            bool inRange = true;
            for (int c = 0; c < d; ++c) {
                __int128 sum = 0;
                for (int j = 0; j < d; ++j) sum += (__int128)k[j] * u[j][c];
                inRange = inRange && fits(sum, z.c[c]);
            }
            if (inRange) out.push_back(z);
        }
    };
    level(level, d - 1, R2);
}

struct Plan {
    std::vector<int> classes;
    int last = 0, chain = 0;
    double error = 0;
    bool skew = false; // a last step from p along the line c - p, by |p s|
    int c = 0, s = 0;  // positions in the scaffold's points
};

// The vector with the fewest reflections, and of those the nearest, whose result lies within
// tolerance of t, with at most most reflections.
bool planPlain(point t, double tolerance, int most, Plan &best) {
    // Below this many halvings the lattice cannot reach t's magnitude, and well below the next
    // bound hardly ever a point within the tolerance: the vectors of level n fall on about
    // 4^(n + 1) points of G's cell, of area sqrt 3 / 2 |G|^2.
    double g = std::max(span(plan.basis[2], {0, 0}), 1.0);
    int from = std::max(0, int(std::floor(std::log2(std::hypot(t.first, t.second) / g + 1))) - 2);
    double cell = std::sqrt(3.0) / 2 * g * g / (M_PI * tolerance * tolerance);
    from = std::max(from, int(std::floor(std::log(cell) / std::log(4.0))) - 4);
    bool any = false;
    std::vector<int> classes;
    // Digits that are not binary (a coefficient of -1) may take one halving more than the box
    // of z's level: one level more is searched.
    for (int n = from; n <= most + 1 && !any; ++n) {
        std::vector<Z4> found;
        nearVectors(t, tolerance, n, found);
        for (const Z4 &z : found) {
            int last;
            if (!halvings(z, classes, last) || int(classes.size()) > most) continue;
            point r = forward(classes, last);
            double error = span(r, t);
            if (!(error < tolerance)) continue;
            int chain = int(classes.size());
            if (!any || chain < best.chain || (chain == best.chain && error < best.error))
                best.classes = classes, best.last = last, best.chain = chain, best.error = error,
                best.skew = false, any = true;
        }
    }
    return any;
}

// Where a skew last step from p goes: along the line c - p, away from c, by |p s|.
point skewStep(point p, point c, point s) {
    double r = span(p, s), d = span(p, c);
    return {p.first + r * (p.first - c.first) / d, p.second + r * (p.second - c.second) / d};
}

// A skew last step after a plan of fewer reflections, most in all at most: for a pair c, s of
// the scaffold's points, the point p* from which the step lands on t exactly, planned with half
// the tolerance; the first whose step from the plan's own result lands within the threshold.
bool planSkew(point t, int most, Plan &best) {
    for (size_t ci = 0; ci < plan.points.size(); ++ci)
        for (size_t si = 0; si < plan.points.size(); ++si) {
            if (ci == si) continue;
            point pc = plan.points[ci].second, ps = plan.points[si].second;
            double ux = t.first - pc.first, uy = t.second - pc.second, d = std::hypot(ux, uy);
            if (!(d > 1)) continue;
            ux /= d, uy /= d;
            double along = 2 * (ux * (t.first - ps.first) + uy * (t.second - ps.second));
            double sx = t.first - ps.first, sy = t.second - ps.second;
            double rho = (sx * sx + sy * sy) / along;
            if (!(along > 0 && rho > 0 && rho < d)) continue;
            Plan p;
            if (!planPlain({t.first - rho * ux, t.second - rho * uy}, planThreshold / 2, most - 1,
                           p))
                continue;
            double error = span(skewStep(forward(p.classes, p.last), pc, ps), t);
            if (!(error < planThreshold)) continue;
            best = p, best.chain = p.chain + 1, best.error = error, best.skew = true,
            best.c = int(ci), best.s = int(si);
            return true;
        }
    return false;
}

// 2p - s: the line through s and p meets the circle around p through s there and at s itself.
int reflect(int s, int p) {
    define_line(s, p);
    define_circle(p, p, s);
    handleIntersect();
    return span(points[id1], points[s]) > span(points[id2], points[s]) ? id1 : id2;
}

} // namespace

bool refuse(const char *name, double v) {
    if (std::isnan(v))
        std::fprintf(stderr, "%s is not a number and cannot be built\n", name);
    else if (std::isinf(v))
        std::fprintf(stderr, "%s is infinite and cannot be built\n", name);
    else if (!(std::fabs(v) < targetReach))
        std::fprintf(stderr, "%s = %.17g cannot be built: its magnitude must be below 2^31\n", name,
                     v);
    else
        return false;
    return true;
}

void buildByReflections(double x, double y) {
    point t = {x, y};
    for (int seed : {0, 1})
        if (span(points[seed], t) < planThreshold) done(seed);
    // The reflections (the skew step included) a plan may take before a longer one is sought.
    bool near = std::fabs(x) < domainReach && std::fabs(y) < domainReach;
    const int most = near ? 13 : 20;
    auto planned = [&](Plan &p, bool skew) {
        return planPlain(t, planThreshold, most, p) || (skew && planSkew(t, most, p));
    };
    Plan p;
    if (near) {
        buildNearScaffold(plan);
        if (!planned(p, true) && !planPlain(t, planThreshold, maxHalvings, p)) done(0);
    } else {
        // The variants are planned from where the judge placed J, and the first that is short
        // enough is built.
        Scaffold base;
        Far f = buildFarStart(base);
        int chosen = -1;
        for (int v = 0; v < farVariants && chosen < 0; ++v) {
            plan = base;
            farRest(plan, f, v, false);
            if (planned(p, true)) chosen = v;
        }
        plan = base;
        farRest(plan, f, chosen < 0 ? 0 : chosen, true);
        // The points as built lie within rounding of where they were foreseen: the plan stands
        // where its result, from them, is still within the threshold.
        bool stands = chosen >= 0;
        if (stands) {
            point r = forward(p.classes, p.last);
            if (p.skew)
                r = skewStep(r, plan.points[size_t(p.c)].second, plan.points[size_t(p.s)].second);
            stands = span(r, t) < planThreshold;
        }
        if (!stands && !planned(p, true) && !planPlain(t, planThreshold, maxHalvings, p)) done(0);
    }
    int at = plan.digits[p.last].index;
    for (size_t k = p.classes.size(); k-- > 0;) at = reflect(plan.digits[p.classes[k]].index, at);
    if (p.skew) {
        int c = plan.points[size_t(p.c)].first, s = plan.points[size_t(p.s)].first;
        define_line(c, at);
        define_circle(at, at, s);
        handleIntersect();
        at = span(points[id1], points[c]) > span(points[id2], points[c]) ? id1 : id2;
    }
    done(at);
}
