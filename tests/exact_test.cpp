// The intersection engine against an independent exact reference: CGAL's exact circular kernel
// (GMP rationals and their square roots) on seeded families of pairs. Outside the narrow bands
// that the engine's tolerance 1e-8 allows, the count must be the exact one (by the judge's rules
// for nearly parallel lines and nearly concentric circles), each point must lie within a few
// units in the last place of the exact one, scaled by the sine of the crossing, and the two
// points must come in the engine's order.
#include "child.h"
#include "grader.h"
#include "harness.h"

#include <CGAL/Circular_kernel_intersections.h>
#include <CGAL/Exact_circular_kernel_2.h>
#include <cfloat>
#include <cmath>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <random>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

using K = CGAL::Exact_circular_kernel_2;
using FT = K::FT;
using P = K::Point_2;
using ArcPoint = std::pair<K::Circular_arc_point_2, unsigned>;

const double band = 2e-8;   // twice the engine's tolerance
const double ulpBound = 16; // units in the last place times the crossing's sine (5.2 seen)

using Pt = std::pair<double, double>;

struct Case {
    std::vector<Pt> pts;   // seeded as points 2, 3, ...
    std::vector<int> o[2]; // indices into pts: a line [a, b] or a circle [c, p, q]
};

struct Stats {
    long cases = 0, banded = 0, points = 0;
    double worst = 0; // the largest ulps times sine seen
};

double d(const FT &v) { return CGAL::to_double(v); }

// The exact points and the crossing's sine, with the judge's count for the pair: the exact count
// but where its rules find nothing (lines within 1e-8 of parallel, centres within 5e-5 of the
// smaller radius). inBand when the engine may answer otherwise.
struct Exact {
    int count = 0;
    std::vector<Pt> pts;
    double sine = 0;
    bool inBand = false;
};

Exact exactLines(const P &a1, const P &b1, const P &a2, const P &b2) {
    Exact e;
    K::Vector_2 u = b1 - a1, v = b2 - a2;
    double sine = std::sqrt(
        d(CGAL::square(u.x() * v.y() - u.y() * v.x()) / (u.squared_length() * v.squared_length())));
    e.sine = sine;
    e.inBand = std::fabs(sine - 1e-8) <= 1e-9;
    if (sine < 1e-8) return e;
    auto x = CGAL::intersection(K::Line_2(a1, b1), K::Line_2(a2, b2));
    const P *p = x ? boost::get<P>(&*x) : nullptr;
    if (!p) return e;
    e.count = 1;
    e.pts.push_back({d(p->x()), d(p->y())});
    return e;
}

template <class A, class B> void arcPoints(const A &a, const B &b, Exact &e) {
    std::vector<typename CGAL::CK2_Intersection_traits<K, A, B>::type> out;
    CGAL::intersection(a, b, std::back_inserter(out));
    for (auto &o : out)
        if (const ArcPoint *p = boost::get<ArcPoint>(&o)) {
            e.pts.push_back({CGAL::to_double(p->first.x()), CGAL::to_double(p->first.y())});
            e.count += 1; // a tangent's point counts once: multiplicity 2, one point
        }
}

Exact exactLineCircle(const P &a, const P &b, const P &c, const FT &r2) {
    Exact e;
    K::Vector_2 u = b - a, w = c - a;
    FT cross = u.x() * w.y() - u.y() * w.x();
    // The squared half-chord relative to the squared radius.
    double gap = d((r2 * u.squared_length() - cross * cross) / (r2 * u.squared_length()));
    e.inBand = std::fabs(gap) <= band;
    e.sine = gap > 0 ? std::sqrt(gap) : 0;
    arcPoints(K::Line_2(a, b), K::Circle_2(c, r2), e);
    return e;
}

Exact exactCircles(P c0, FT r0, P c1, FT r1) {
    Exact e;
    if (r0 > r1) std::swap(c0, c1), std::swap(r0, r1);
    FT d2 = CGAL::squared_distance(c0, c1);
    double M = d(4 * d2 / r0);
    if (M < 1e-8 * 1.01) {
        e.inBand = M > 1e-8 * 0.99;
        return e; // concentric by the judge's rule
    }
    FT t = d2 + r0 - r1, N = t * t - 4 * d2 * r0;
    double gap = d(N / (r0 * r0));
    // The engine's window scales with M; where M < 1 a foot must also lie within 1e-8 of the
    // circle, so only |gap| / M near 0 is left open.
    e.inBand = std::fabs(gap) <= band * std::min(M, 1.0);
    // The sine of the angle between the circles where they cross.
    FT cosine2 = CGAL::square(r0 + r1 - d2) / (4 * r0 * r1);
    e.sine = cosine2 < 1 ? std::sqrt(d(1 - cosine2)) : 0;
    arcPoints(K::Circle_2(c0, r0), K::Circle_2(c1, r1), e);
    return e;
}

double ulp(double v) {
    return std::ldexp(DBL_EPSILON, std::ilogb(std::max(std::fabs(v), DBL_MIN)));
}

void check(const Case &c, Stats &s) {
    grader_start(0, 0);
    for (const Pt &p : c.pts) grader_seed(p.first, p.second);
    for (int k = 0; k < 2; ++k)
        c.o[k].size() == 2 ? define_line(c.o[k][0] + 2, c.o[k][1] + 2)
                           : define_circle(c.o[k][0] + 2, c.o[k][1] + 2, c.o[k][2] + 2);
    int i1, i2;
    double x1, y1, x2, y2;
    int r = intersect(i1, x1, y1, i2, x2, y2);
    ++s.cases;

    // The engine's order: a line before a circle, then the smaller circle first.
    std::vector<int> front = c.o[0], back = c.o[1];
    auto at = [&](int i) { return P(c.pts[i].first, c.pts[i].second); };
    auto radius = [&](const std::vector<int> &o) {
        return std::hypot(c.pts[o[1]].first - c.pts[o[2]].first,
                          c.pts[o[1]].second - c.pts[o[2]].second);
    };
    if (front.size() > back.size()) std::swap(front, back);
    if (front.size() == 3 && radius(front) > radius(back)) std::swap(front, back);
    auto r2 = [&](const std::vector<int> &o) { return CGAL::squared_distance(at(o[1]), at(o[2])); };
    Exact e;
    if (back.size() == 2)
        e = exactLines(at(front[0]), at(front[1]), at(back[0]), at(back[1]));
    else if (front.size() == 2)
        e = exactLineCircle(at(front[0]), at(front[1]), at(back[0]), r2(back));
    else
        e = exactCircles(at(front[0]), r2(front), at(back[0]), r2(back));
    if (e.inBand) {
        ++s.banded;
        return;
    }
    ASSERT_EQ(r, e.count) << "exact count";
    if (r <= 0) return;

    double extent = 0;
    for (const Pt &p : c.pts) extent = std::max({extent, std::fabs(p.first), std::fabs(p.second)});
    for (auto &o : {front, back})
        if (o.size() == 3) extent = std::max(extent, radius(o));
    Pt found[2] = {{x1, y1}, {x2, y2}};
    for (int k = 0; k < r; ++k) {
        ++s.points;
        double best = INFINITY;
        for (const Pt &x : e.pts)
            best = std::min(best, std::hypot(x.first - found[k].first, x.second - found[k].second));
        // Units in the last place of the largest magnitude involved, the point's own included.
        double ulps =
            best / ulp(std::max({extent, std::fabs(found[k].first), std::fabs(found[k].second)}));
        s.worst = std::max(s.worst, ulps * e.sine);
        ASSERT_LE(ulps * e.sine, ulpBound) << "point " << k << ", " << ulps << " ulps";
    }
    if (r < 2) return;
    // Which exact point comes first: further along the line's direction, or on the left of the
    // direction from the smaller circle's centre to the larger's.
    Pt a = c.pts[front[0]], b = c.pts[front.size() == 2 ? front[1] : back[0]];
    auto key = [&](const Pt &x) {
        double ux = b.first - a.first, uy = b.second - a.second;
        double vx = x.first - a.first, vy = x.second - a.second;
        return front.size() == 2 ? ux * vx + uy * vy : ux * vy - uy * vx;
    };
    const Pt &first = key(e.pts[0]) > key(e.pts[1]) ? e.pts[0] : e.pts[1];
    const Pt &second = &first == &e.pts[0] ? e.pts[1] : e.pts[0];
    EXPECT_LT(std::hypot(x1 - first.first, y1 - first.second),
              std::hypot(x1 - second.first, y1 - second.second))
        << "the order of the two points";
}

const int cases = underSanitizer ? 400 : 10000;

std::mt19937 rng(20261222);
double uniform(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); }
double logUniform(double lo, double hi) { return std::exp(uniform(std::log(lo), std::log(hi))); }

// Two random objects among six points that coordinate() chooses.
template <class F> Case randomPair(F coordinate) {
    Case c;
    for (int k = 0; k < 6; ++k) c.pts.push_back({coordinate(), coordinate()});
    std::uniform_int_distribution<int> pick(0, 5), kind(0, 1);
    for (auto &o : c.o) {
        o = {pick(rng), pick(rng)};
        if (kind(rng)) o.push_back(pick(rng));
    }
    return c;
}

// Cases that the engine refuses with a message (a line without direction, a radius below 1e-8)
// or that the reference cannot state (one circle twice) are not this test's.
bool posed(const Case &c) {
    for (auto &o : c.o) {
        const Pt &p = c.pts[o[o.size() == 2 ? 0 : 1]], &q = c.pts[o[o.size() == 2 ? 1 : 2]];
        if (std::hypot(p.first - q.first, p.second - q.second) < 1e-6) return false;
    }
    return !(c.o[0].size() == 3 && c.o[1].size() == 3 && c.pts[c.o[0][0]] == c.pts[c.o[1][0]]);
}

void run(const char *name, const std::function<Case()> &make) {
    Stats s;
    Quiet quiet;
    for (int i = 0; i < cases; ++i) {
        Case c = make();
        if (!posed(c)) continue;
        check(c, s);
        if (testing::Test::HasFatalFailure()) {
            std::fprintf(stdout, "%s: case %d failed\n", name, i);
            return;
        }
    }
    std::printf("%s: %ld pairs, %ld in the bands, %ld points, worst %.3g ulps times sine\n", name,
                s.cases, s.banded, s.points, s.worst);
    EXPECT_GT(s.points, s.cases / 4) << name;
}

Pt polar(Pt c, double r, double angle) {
    return {c.first + r * std::cos(angle), c.second + r * std::sin(angle)};
}

TEST(Exact, SmallGrids) {
    run("small grids", [] {
        return randomPair([] { return double(std::uniform_int_distribution<int>(-3, 3)(rng)); });
    });
}

TEST(Exact, DoublesOfTheDomain) {
    run("doubles of the domain", [] { return randomPair([] { return uniform(0, 16384); }); });
}

TEST(Exact, MagnitudesNearTwoToThe31WithDetailsOf16384ths) {
    run("near 2^31", [] {
        double base = std::floor(uniform(-2147483648.0, 2147483648.0));
        return randomPair([base] {
            return base + std::uniform_int_distribution<int>(-65536, 65536)(rng) / 16384.0;
        });
    });
}

// A line and a circle, or two circles, a gap of 1e-12 to 1e-6 of the radius from touching, on
// either side.
TEST(Exact, NearTangentPairs) {
    run("near tangent", [] {
        Case c;
        Pt centre = {uniform(-1000, 1000), uniform(-1000, 1000)};
        double r = logUniform(1e-2, 1e4), gap = logUniform(1e-12, 1e-6) * (rng() % 2 ? 1 : -1);
        double a = uniform(0, 2 * M_PI);
        c.pts = {centre, {centre.first + r, centre.second}};
        r = c.pts[1].first - centre.first; // the radius as the doubles give it
        if (rng() % 2) {
            // The line at distance r (1 - gap) from the centre, normal at angle a.
            Pt foot = polar(centre, r * (1 - gap), a), dir = {-std::sin(a), std::cos(a)};
            double t = uniform(-r, r);
            c.pts.push_back({foot.first + t * dir.first, foot.second + t * dir.second});
            c.pts.push_back({foot.first + (t + r) * dir.first, foot.second + (t + r) * dir.second});
            c.o[0] = {2, 3}, c.o[1] = {0, 0, 1};
        } else {
            // A second circle touching from outside or from inside, the centres a hair nearer.
            double r1 = r * logUniform(1e-2, 1e2);
            bool outside = rng() % 2;
            double dist = outside ? r + r1 : std::fabs(r - r1);
            if (dist < 1e-3 * r) dist = r + r1, outside = true;
            Pt other = polar(centre, dist - gap * std::min(r, r1) * (outside ? 1 : -1), a);
            c.pts.push_back(other);
            c.pts.push_back({other.first + r1, other.second});
            c.o[0] = {0, 0, 1}, c.o[1] = {2, 2, 3};
        }
        return c;
    });
}

// Centres 1e-6 to 1e-3 of the radius apart, across the cut-off at 5e-5, radii differing by up to
// twice that.
TEST(Exact, NearlyConcentricPairs) {
    run("nearly concentric", [] {
        Case c;
        Pt centre = {uniform(-1000, 1000), uniform(-1000, 1000)};
        double r = logUniform(1e-1, 1e4), dist = r * logUniform(1e-6, 1e-3);
        Pt other = polar(centre, dist, uniform(0, 2 * M_PI));
        double r1 = r + uniform(-2, 2) * dist;
        c.pts = {
            centre, {centre.first + r, centre.second}, other, {other.first + r1, other.second}};
        c.o[0] = {0, 0, 1}, c.o[1] = {2, 2, 3};
        return c;
    });
}

// Near-tangent pairs beyond radius 1, near 2^31: radii 2^10 to 2^30 (the other circle 1/100 to
// 100 times that), gaps of 1e-7 to 10 on either side. The engine's count must be the exact one,
// except that a foot may stand for two exact points or a near miss within 1e-4, or within the
// rounding of the squared half-chord (about 16 units of the terms that form it, taken twice here);
// then every exact point, or the objects themselves, lie that near the foot.
TEST(Exact, LargeRadiusNearTangentPairs) {
    Quiet quiet;
    Stats s;
    long feet = 0, misses = 0;
    double farthest = 0, farthestFoot = 0;
    for (int i = 0; i < cases; ++i) {
        auto near31 = [] {
            return std::floor(uniform(-2147483648.0, 2147483648.0)) +
                   std::floor(uniform(0, 16384)) / 16384;
        };
        Pt centre = {near31(), near31()};
        double r = std::floor(logUniform(1024, 1073741824.0) * 16384) / 16384;
        double gap = logUniform(1e-7, 10) * (rng() % 2 ? 1 : -1), a = uniform(0, 2 * M_PI);
        Case c;
        c.pts = {centre, {centre.first + r, centre.second}};
        double ratio = 1;
        bool line = rng() % 2;
        if (line) {
            Pt foot = polar(centre, r + gap, a), dir = {-std::sin(a), std::cos(a)};
            double t = uniform(-r, r);
            c.pts.push_back({foot.first + t * dir.first, foot.second + t * dir.second});
            c.pts.push_back({foot.first + (t + r) * dir.first, foot.second + (t + r) * dir.second});
            c.o[0] = {2, 3}, c.o[1] = {0, 0, 1};
        } else {
            double r1 = std::max(2.0, std::floor(r * logUniform(1e-2, 1e2)));
            bool outside = rng() % 2 || std::fabs(r - r1) < 1e-3 * r;
            Pt other = polar(centre, outside ? r + r1 + gap : std::fabs(r - r1) - gap, a);
            c.pts.push_back(other);
            c.pts.push_back({other.first + r1, other.second});
            c.o[0] = {0, 0, 1}, c.o[1] = {2, 2, 3};
            ratio = std::max(r, r1) / std::min(r, r1);
        }
        grader_start(0, 0);
        for (const Pt &p : c.pts) grader_seed(p.first, p.second);
        for (auto &o : c.o)
            o.size() == 2 ? define_line(o[0] + 2, o[1] + 2)
                          : define_circle(o[0] + 2, o[1] + 2, o[2] + 2);
        int i1, i2;
        double x1, y1, x2, y2;
        int got = intersect(i1, x1, y1, i2, x2, y2);
        ++s.cases;
        auto at = [&](int k) { return P(c.pts[k].first, c.pts[k].second); };
        auto r2 = [&](int p, int q) { return CGAL::squared_distance(at(p), at(q)); };
        Exact e = line ? exactLineCircle(at(2), at(3), at(0), r2(0, 1))
                       : exactCircles(at(0), r2(0, 1), at(2), r2(2, 3));
        if (got == -1) { // the edge of the window, where the line barely misses
            ++s.banded;
            continue;
        }
        double small = line ? r : std::min(r, std::floor(c.pts[3].first - c.pts[2].first));
        double allowed = std::max(1e-4, 2 * small * std::sqrt(16 * DBL_EPSILON * (3 + 2 * ratio)));
        Pt found[2] = {{x1, y1}, {x2, y2}};
        if (got == 1 && e.count != 1) {
            ++feet;
            double worst = 0;
            for (const Pt &x : e.pts)
                worst = std::max(worst, std::hypot(x.first - x1, x.second - y1));
            if (e.pts.empty()) { // a near miss: the foot lies that near each object
                ++misses;
                for (int k : {0, 2})
                    if (c.o[0].size() == 3 || k == 0) {
                        long double dx = (long double)x1 - c.pts[k].first,
                                    dy = (long double)y1 - c.pts[k].second;
                        long double rad =
                            std::hypot((long double)c.pts[k + 1].first - c.pts[k].first,
                                       (long double)c.pts[k + 1].second - c.pts[k].second);
                        worst = std::max(worst, double(std::fabs(std::hypot(dx, dy) - rad)) / 2);
                    }
            }
            farthestFoot = std::max(farthestFoot, worst);
            ASSERT_LE(worst, allowed) << "case " << i << ": a foot for " << e.count << " points";
            continue;
        }
        ASSERT_EQ(got, e.count) << "case " << i << ", gap " << gap << ", radius " << r;
        for (int k = 0; k < got; ++k) {
            ++s.points;
            double best = INFINITY;
            for (const Pt &x : e.pts)
                best = std::min(best,
                                std::hypot(x.first - found[k].first, x.second - found[k].second));
            farthest = std::max(farthest, best);
            // Near a touch the rounding of the squared half-chord, divided by the crossing's sine,
            // adds to that of the coordinates.
            double magnitude = std::max({std::fabs(found[k].first), std::fabs(found[k].second),
                                         std::fabs(centre.first), std::fabs(centre.second), r});
            ASSERT_LE(best * e.sine,
                      ulpBound * ulp(magnitude) + small * 16 * DBL_EPSILON * (3 + 2 * ratio))
                << "case " << i << " point " << k;
        }
    }
    std::printf("large radii: %ld pairs, %ld points, %ld feet (%ld for near misses), the farthest "
                "foot %.3g from the exact points, the farthest other point %.3g\n",
                s.cases, s.points, feet, misses, farthestFoot, farthest);
    EXPECT_GT(feet, 0);
    EXPECT_GT(s.points, s.cases / 4);
}

} // namespace
