// The intersection engine against exact arithmetic: seeded random pairs of objects on small
// integer grids, at the origin and translated and scaled to magnitudes near 2^31. Whether two
// objects meet is decided exactly with 128-bit integers (it depends only on differences, which the
// grid keeps small); the points found are checked in long double.
#include "child.h"
#include "grader.h"
#include "harness.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <random>
#include <unistd.h>
#include <vector>

namespace {

using i128 = __int128;

struct Exact {
    long long x, y; // grid coordinates; the point is offset + scale * (x, y)
};

i128 cross(Exact a, Exact b) { return i128(a.x) * b.y - i128(a.y) * b.x; }
i128 sq(Exact a) { return i128(a.x) * a.x + i128(a.y) * a.y; }
Exact sub(Exact a, Exact b) { return {a.x - b.x, a.y - b.y}; }

// What the engine may answer, from the exact geometry and the normalised quantity that its 1e-8
// tolerance is compared with: outside a band of twice that width only the true answer will do.
struct Expect {
    int only = -2;        // the one result allowed, or -2 for any (inside the band)
    long double foot = 0; // how far a tangent's foot may lie off the objects, in frame units * s
};

const long double band = 2e-8L;

// How far a tangent's foot may lie off the objects: within the window's reach up to radius 1,
// and beyond it within 1e-4 of the points it stands for (twice that off the farther object).
long double footReach(long double s, long double window) { return s > 1 ? 2e-4L : s * window; }

Expect lineLine(Exact a1, Exact b1, Exact a2, Exact b2) {
    Exact d1 = sub(b1, a1), d2 = sub(b2, a2);
    if (sq(d1) == 0 || sq(d2) == 0) return {0};
    i128 c = cross(d1, d2);
    if (c == 0) return {0};
    long double sine = std::fabs((long double)c) / std::sqrt((long double)sq(d1) * sq(d2));
    if (sine > band) return {1};
    if (sine < 0.5e-8L) return {0};
    return {};
}

Expect lineCircle(Exact a, Exact b, Exact c, i128 R, long double s) {
    Exact d = sub(b, a);
    if (sq(d) == 0 || R == 0) return {0};
    i128 off = cross(d, sub(c, a)), reach = R * sq(d); // dist^2 * |d|^2 against r^2 * |d|^2
    if (off * off == reach) return {1, footReach(s, 0.5e-8L)};
    long double K = ((long double)reach - (long double)(off * off)) / (long double)reach;
    if (K > band) return {2};
    if (K < -band) return {0};
    return {-2, footReach(s, 0.5e-8L)};
}

Expect circleCircle(Exact c0, i128 R0, Exact c1, i128 R1, long double s) {
    if (R0 == 0 || R1 == 0) return {0}; // a zero radius is refused with a message
    if (R0 > R1) std::swap(c0, c1), std::swap(R0, R1);
    i128 d2 = sq(sub(c1, c0));
    if (d2 == 0) return {0};
    // Centres closer than 5e-5 of the smaller radius count as one: M = 4 d^2 / r^2 < 1e-8.
    long double M = 4 * (long double)d2 / (long double)R0;
    if (M < 0.99e-8L) return {0};
    if (M < 1.01e-8L) return {-2, footReach(s, 1e-8L)};
    // In the frame of the smaller circle, delta^2 - M = N / R0^2. A tangent's foot lies within
    // 1e-8 of the circle, and nearer where M > 1.
    i128 t = d2 + R0 - R1, N = t * t - 4 * d2 * R0;
    long double foot = footReach(s, 1e-8L * std::min(0.5L / M, 1.0L));
    if (N == 0) return {1, foot};
    long double gap = (long double)N / ((long double)R0 * (long double)R0);
    // The engine's window scales with M; where M < 1 its foot must also lie within 1e-8 of the
    // circle, |gap| / M < about 2e-8, and elsewhere its answer is exact.
    bool banded = std::fabs(gap) <= band * std::min(M, 1.0L);
    if (banded) return {-2, foot};
    return {gap < 0 ? 2 : 0};
}

struct Stats {
    long pairs = 0, found = 0, banded = 0;
};

// One configuration: points e (placed at offset + scale * e), objects o[0] and o[1] among them
// (indices into e). The engine's answer is checked against the exact one.
void check(const std::vector<Exact> &e, std::vector<int> o[2], double offset, double scale,
           Stats &stats) {
    grader_start(0, 0);
    long long most = 0;
    for (const Exact &p : e) {
        grader_seed(offset + scale * p.x, offset + scale * p.y);
        most = std::max({most, std::llabs(p.x), std::llabs(p.y)});
    }
    for (int k = 0; k < 2; ++k)
        o[k].size() == 2 ? define_line(o[k][0] + 2, o[k][1] + 2)
                         : define_circle(o[k][0] + 2, o[k][1] + 2, o[k][2] + 2);
    if (o[0].size() > o[1].size()) std::swap(o[0], o[1]);
    auto R = [&](const std::vector<int> &c) { return sq(sub(e[c[1]], e[c[2]])); };
    auto radius = [&](const std::vector<int> &c) {
        return (long double)scale * std::sqrt((long double)R(c));
    };
    Expect want;
    if (o[1].size() == 2)
        want = lineLine(e[o[0][0]], e[o[0][1]], e[o[1][0]], e[o[1][1]]);
    else if (o[0].size() == 2)
        want = lineCircle(e[o[0][0]], e[o[0][1]], e[o[1][0]], R(o[1]), radius(o[1]));
    else
        want = circleCircle(e[o[0][0]], R(o[0]), e[o[1][0]], R(o[1]),
                            std::min(radius(o[0]), radius(o[1])));

    int i1, i2;
    double x1, y1, x2, y2;
    int r = intersect(i1, x1, y1, i2, x2, y2);
    ++stats.pairs;
    if (want.only == -2) ++stats.banded;
    if (want.only != -2) {
        ASSERT_EQ(r, want.only) << "offset " << offset << " scale " << scale;
    }
    // Soundness tolerance: the engine forms each coordinate as a centre or foot at the offset's
    // magnitude plus grid-sized terms, rounding a handful of times, so 256 units in the last place
    // of the largest magnitude involved cover it; a tangent's foot may also lie off by want.foot.
    long double extent = std::fabs(offset) + scale * 4 * (long double)most;
    double found[2][2] = {{x1, y1}, {x2, y2}};
    for (int k = 0; k < std::max(r, 0); ++k) {
        ++stats.found;
        long double px = found[k][0], py = found[k][1];
        long double allowed =
            256 * DBL_EPSILON * (extent + std::fabs(px) + std::fabs(py)) + (r == 1 ? want.foot : 0);
        for (int which = 0; which < 2; ++which) {
            const std::vector<int> &v = o[which];
            auto at = [&](int i) {
                return std::pair<long double, long double>{offset + scale * (long double)e[i].x,
                                                           offset + scale * (long double)e[i].y};
            };
            long double off;
            if (v.size() == 2) {
                auto [ax, ay] = at(v[0]);
                auto [bx, by] = at(v[1]);
                off =
                    ((px - ax) * (by - ay) - (py - ay) * (bx - ax)) / std::hypot(bx - ax, by - ay);
            } else {
                auto [cx, cy] = at(v[0]);
                off = std::hypot(px - cx, py - cy) - radius(v);
            }
            ASSERT_LE(std::fabs(off), allowed)
                << "result " << r << " point " << k << " offset " << offset << " scale " << scale
                << " object " << which << " points " << e[0].x << "," << e[0].y << " " << e[1].x
                << "," << e[1].y << " " << e[2].x << "," << e[2].y << " "
                << (e.size() > 3 ? std::to_string(e[3].x) + "," + std::to_string(e[3].y) : "");
        }
    }
}

// Six grid points, two random objects among them.
void checkPair(std::mt19937 &rng, int grid, double offset, double scale, Stats &stats) {
    std::uniform_int_distribution<int> coord(-grid, grid), pick(0, 5), kind(0, 1);
    std::vector<Exact> e(6);
    for (Exact &p : e) p = {coord(rng), coord(rng)};
    std::vector<int> o[2];
    for (auto &v : o) {
        v = {pick(rng), pick(rng)};
        if (kind(rng)) v.push_back(pick(rng));
    }
    check(e, o, offset, scale, stats);
}

TEST(CrossCheck, SmallGridsAgreeWithExactArithmetic) {
    std::mt19937 rng(5);
    Stats stats;
    Quiet quiet;
    for (int i = 0; i < 200000; ++i) checkPair(rng, 3, 0, 1, stats);
    std::printf("small grids: %ld pairs, %ld points checked, %ld in the tangent band\n",
                stats.pairs, stats.found, stats.banded);
    EXPECT_GT(stats.found, stats.pairs / 2);
}

TEST(CrossCheck, LargeMagnitudesAgreeWithExactArithmetic) {
    std::mt19937 rng(6);
    std::uniform_int_distribution<int> shift(0, 20);
    std::uniform_real_distribution<double> where(-2147483648.0, 2147483648.0);
    Stats stats;
    Quiet quiet;
    for (int i = 0; i < 100000; ++i) {
        double scale = std::ldexp(1.0, shift(rng)), offset = std::floor(where(rng));
        checkPair(rng, 4, offset, scale, stats);
    }
    std::printf("large magnitudes: %ld pairs, %ld points checked, %ld in the tangent band\n",
                stats.pairs, stats.found, stats.banded);
    EXPECT_GT(stats.found, stats.pairs / 2);
}

// A whole number log-uniform in [lo, hi].
long long logUniform(std::mt19937 &rng, double lo, double hi) {
    std::uniform_real_distribution<double> u(std::log(lo), std::log(hi));
    return (long long)std::llround(std::exp(u(rng)));
}

// Pairs a hair from tangency, their gap 1e-12 to 1e-6 of the radius, on either side; and nearly
// concentric circles around the judge's cut-off; at the origin, and half of them translated to
// magnitudes near 2^31. Integer points keep the exact answer exact.
TEST(CrossCheck, NearTangentAndNearlyConcentricPairsAgreeWithExactArithmetic) {
    std::mt19937 rng(8);
    std::uniform_int_distribution<int> sign(0, 1), turn(0, 3);
    std::uniform_real_distribution<double> where(-2147483648.0, 2147483648.0);
    auto offset = [&] { return sign(rng) ? 0.0 : std::floor(where(rng)); };
    // A quarter turn now and then, so that no axis is favoured.
    auto rotate = [&](std::vector<Exact> &e) {
        int q = turn(rng);
        for (Exact &p : e)
            for (int k = 0; k < q; ++k) p = {-p.y, p.x};
    };
    Stats lines, outer, inner, concentric;
    Quiet quiet;
    for (int i = 0; i < 20000; ++i) {
        // The line x = k against the circle around the origin through (a, b), a^2 + b^2 near k^2:
        // (k, b) with b small lies just outside the line's reach, (k - 1, b) with b^2 near 2k
        // just inside or outside.
        long long k = logUniform(rng, 1e3, 1e6), a, b;
        if (sign(rng)) {
            a = k, b = logUniform(rng, 1, 3);
        } else {
            a = k - 1;
            b = (long long)std::llround(std::sqrt(2.0 * double(k) - 1)) +
                std::uniform_int_distribution<int>(-2, 2)(rng);
        }
        std::vector<Exact> e = {{0, 0}, {a, b}, {k, 0}, {k, 1}};
        rotate(e);
        std::vector<int> o[2] = {{2, 3}, {0, 0, 1}};
        check(e, o, offset(), 1, lines);
    }
    for (int i = 0; i < 20000; ++i) {
        // Circles of radii r0 and r1 around the origin and (s, b): touching from outside when
        // s = r0 + r1 and b is small; from inside when s = r1 - r0. With s - 1 and b near
        // sqrt(2 s), the centres lie a hair nearer or farther.
        long long r0 = logUniform(rng, 1e3, 1e7), r1 = r0 + logUniform(rng, 1, 1e7);
        bool outside = sign(rng);
        long long s = outside ? r0 + r1 : r1 - r0, b;
        if (sign(rng)) {
            b = logUniform(rng, 1, 3);
        } else {
            s -= 1;
            b = (long long)std::llround(std::sqrt(2.0 * double(s) + 1)) +
                std::uniform_int_distribution<int>(-2, 2)(rng);
        }
        std::vector<Exact> e = {{0, 0}, {r0, 0}, {s, b}, {s + r1, b}};
        rotate(e);
        std::vector<int> o[2] = {{0, 0, 1}, {2, 2, 3}};
        if (sign(rng)) std::swap(o[0], o[1]);
        check(e, o, offset(), 1, outside ? outer : inner);
    }
    for (int i = 0; i < 20000; ++i) {
        // Centres d apart, d from 1e-6 to 1e-3 of the radius, across the cut-off at 5e-5; radii
        // differing by up to 2 d, so that they cross, touch or miss.
        long long r0 = logUniform(rng, 1e4, 1e8),
                  d = std::max(1LL,
                               (long long)std::llround(
                                   double(r0) * std::exp(std::uniform_real_distribution<double>(
                                                    std::log(1e-6), std::log(1e-3))(rng))));
        long long r1 = r0 + std::uniform_int_distribution<long long>(-2 * d, 2 * d)(rng);
        std::vector<Exact> e = {{0, 0}, {r0, 0}, {d, 0}, {d + r1, 0}};
        rotate(e);
        std::vector<int> o[2] = {{0, 0, 1}, {2, 2, 3}};
        check(e, o, offset(), 1, concentric);
    }
    for (auto [name, st] :
         {std::pair{"line and circle", &lines}, std::pair{"outside", &outer},
          std::pair{"inside", &inner}, std::pair{"nearly concentric", &concentric}}) {
        std::printf("%s: %ld pairs, %ld points checked, %ld in the tangent band\n", name, st->pairs,
                    st->found, st->banded);
        EXPECT_GT(st->banded, 0) << name;
        EXPECT_GT(st->found, st->pairs / 4) << name;
        EXPECT_LT(st->banded, st->pairs) << name;
    }
}

} // namespace
