// The engine against a line-by-line transcription of the judge's formulas, on seeded walks that
// build lines and circles through the points found so far, as a strategy does: every result,
// output, point and verdict error must agree bit for bit. A peer judge or a strategy that replays
// the formulas must see the same points as this judge.
#include "child.h"
#include "grader.h"
#include "harness.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <random>
#include <sstream>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

// The formulas as written, on state of their own. In the tangent window the judge takes the foot
// only where it stands for the touching point, so window marks the steps where it may differ;
// unusual marks a half-chord whose square root would not be a number.
namespace reference {

using Pt = std::pair<double, double>;
std::vector<Pt> points;
std::deque<std::vector<int>> objects;
bool window = false, unusual = false;

void start() {
    points = {{0.0, 0.0}, {1.0, 0.0}};
    objects.clear();
}

void define(std::vector<int> o) {
    objects.push_back(o);
    while (objects.size() > 2) objects.pop_front();
}

void get_line_coef(const std::vector<int> &l, double &a, double &b, double &c) {
    Pt P = points[l[0]], Q = points[l[1]];
    a = P.second - Q.second;
    b = Q.first - P.first;
    c = a * P.first + b * P.second;
    double n = std::sqrt(a * a + b * b);
    a /= n, b /= n, c /= n;
}

int append(double x, double y) {
    points.push_back({x, y});
    return int(points.size()) - 1;
}

int circle_line_intersect(double rho, double alpha, double beta, double delta, Pt c, double s,
                          int &i1, double &x1, double &y1, int &i2, double &x2, double &y2) {
    double M = alpha * alpha + beta * beta;
    if (std::fabs(M) < 1e-8) return 0;
    if (delta * delta > rho * rho * M + 1e-8) return 0;
    double X0 = -alpha * delta / M, Y0 = -beta * delta / M;
    if (std::fabs(delta * delta - rho * rho * M) < 1e-8) {
        window = true;
        x1 = c.first + s * X0, y1 = c.second + s * Y0;
        i1 = append(x1, y1);
        return 1;
    }
    double K = rho * rho - delta * delta / M;
    if (K < -1e-8) return -1;
    if (K < 0) {
        unusual = true;
        return -1;
    }
    double h = std::sqrt(K / M);
    x1 = c.first + s * (X0 + beta * h), y1 = c.second + s * (Y0 - alpha * h);
    x2 = c.first + s * (X0 - beta * h), y2 = c.second + s * (Y0 + alpha * h);
    i1 = append(x1, y1);
    i2 = append(x2, y2);
    return 2;
}

int intersect(int &i1, double &x1, double &y1, int &i2, double &x2, double &y2) {
    if (objects.size() != 2) {
        objects.clear();
        return 0;
    }
    if (objects[0].size() > objects[1].size()) std::swap(objects[0], objects[1]);
    if (objects[0].size() == 2 && objects[1].size() == 2) {
        double a1, b1, c1, a2, b2, c2;
        get_line_coef(objects[0], a1, b1, c1);
        get_line_coef(objects[1], a2, b2, c2);
        double det = a1 * b2 - a2 * b1;
        if (std::fabs(det) < 1e-8) return 0;
        x1 = (b2 * c1 - b1 * c2) / det, y1 = (a1 * c2 - a2 * c1) / det;
        i1 = append(x1, y1);
        return 1;
    }
    if (objects[0].size() == 2) {
        double a, b, c;
        get_line_coef(objects[0], a, b, c);
        const std::vector<int> &o = objects[1];
        Pt centre = points[o[0]], P = points[objects[0][0]];
        double delta = -a * (P.first - centre.first) - b * (P.second - centre.second);
        double dx = points[o[1]].first - points[o[2]].first;
        double dy = points[o[1]].second - points[o[2]].second;
        double s = std::sqrt(dx * dx + dy * dy);
        return circle_line_intersect(1, a, b, delta / s, centre, s, i1, x1, y1, i2, x2, y2);
    }
    auto r2 = [](const std::vector<int> &o) {
        double dx = points[o[1]].first - points[o[2]].first;
        double dy = points[o[1]].second - points[o[2]].second;
        return dx * dx + dy * dy;
    };
    double rF2 = r2(objects[0]), rG2 = r2(objects[1]);
    if (rF2 > rG2) std::swap(objects[0], objects[1]), std::swap(rF2, rG2);
    double s = std::sqrt(rF2);
    if (s < 1e-8) return 0;
    Pt c0 = points[objects[0][0]], c1 = points[objects[1][0]];
    double u = (c1.first - c0.first) / s, v = (c1.second - c0.second) / s;
    double t = rG2 / (s * s);
    double rho = s / s, alpha = -2 * u, beta = -2 * v, delta = u * u + v * v + rho * rho - t;
    return circle_line_intersect(rho, alpha, beta, delta, c0, s, i1, x1, y1, i2, x2, y2);
}

double error(Pt p, double tx, double ty) {
    double dx = p.first - tx, dy = p.second - ty;
    return std::sqrt(dx * dx + dy * dy);
}

} // namespace reference

bool same(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Degenerate objects (a line through one position, a radius 0, two circles on one centre) are
// the judge's own choices, not the formulas': a walk never builds them.
bool posed(const std::vector<int> &a, const std::vector<int> &b) {
    auto &p = reference::points;
    for (auto *o : {&a, &b}) {
        const std::vector<int> &v = *o;
        if (p[v[v.size() - 2]] == p[v[v.size() - 1]]) return false;
    }
    return !(a.size() == 3 && b.size() == 3 && p[a[0]] == p[b[0]]);
}

struct Walks {
    long intersections = 0, points = 0, touching = 0, stopped = 0;
};

// One walk of up to length intersections from the seeds; the objects use the seeds and the
// points of the last few steps, so that magnitudes stay those of real constructions.
void walk(std::mt19937 &rng, int length, Walks &w) {
    grader_start(0, 0);
    reference::start();
    std::uniform_int_distribution<int> coin(0, 1), sometimes(0, 9);
    for (int step = 0; step < length; ++step) {
        int n = int(reference::points.size()), low = std::max(0, n - 8);
        auto pick = [&] {
            return coin(rng) ? std::uniform_int_distribution<int>(low, n - 1)(rng)
                             : std::uniform_int_distribution<int>(0, 1)(rng);
        };
        auto object = [&] {
            std::vector<int> o = {pick(), pick()};
            if (coin(rng)) o.push_back(pick());
            return o;
        };
        // Mostly two fresh objects; now and then one or three, so that the window's trimming
        // and its persisting exchanges take part.
        int count = sometimes(rng) == 0 ? 1 + 2 * coin(rng) : 2;
        std::vector<std::vector<int>> defs;
        for (int k = 0; k < count; ++k) defs.push_back(object());
        std::deque<std::vector<int>> window = reference::objects;
        for (auto &o : defs) {
            window.push_back(o);
            while (window.size() > 2) window.pop_front();
        }
        if (window.size() == 2 && !posed(window[0], window[1])) continue;
        for (auto &o : defs) {
            reference::define(o);
            o.size() == 2 ? define_line(o[0], o[1]) : define_circle(o[0], o[1], o[2]);
        }
        int ri1 = -7, ri2 = -7, ei1 = -7, ei2 = -7;
        double rx1 = -7, ry1 = -7, rx2 = -7, ry2 = -7, ex1 = -7, ey1 = -7, ex2 = -7, ey2 = -7;
        reference::window = reference::unusual = false;
        int want = reference::intersect(ri1, rx1, ry1, ri2, rx2, ry2);
        int got = intersect(ei1, ex1, ey1, ei2, ex2, ey2);
        if (reference::unusual || (reference::window && got != want)) {
            ++w.stopped; // the walks part here
            return;
        }
        ++w.intersections;
        w.touching += reference::window;
        ASSERT_EQ(got, want) << "step " << step;
        ASSERT_EQ(grader_window_size(), int(reference::objects.size()));
        ASSERT_EQ(grader_point_count(), int(reference::points.size())) << "step " << step;
        EXPECT_TRUE(ei1 == ri1 && ei2 == ri2 && same(ex1, rx1) && same(ey1, ry1) &&
                    same(ex2, rx2) && same(ey2, ry2))
            << "step " << step << ": (" << ex1 << ", " << ey1 << ") (" << ex2 << ", " << ey2
            << ") against (" << rx1 << ", " << ry1 << ") (" << rx2 << ", " << ry2 << ")";
        for (int i = n; i < grader_point_count(); ++i) {
            double x, y;
            ASSERT_TRUE(grader_point(i, x, y));
            ASSERT_TRUE(same(x, reference::points[i].first) && same(y, reference::points[i].second))
                << "point " << i;
            ++w.points;
        }
        // Far or not finite: the walk has left the constructions a strategy makes.
        for (int i = n; i < int(reference::points.size()); ++i) {
            auto [x, y] = reference::points[i];
            if (!(std::fabs(x) < 1e6 && std::fabs(y) < 1e6)) return;
        }
        if (testing::Test::HasFailure()) return;
    }
}

TEST(Walk, EveryIntersectionIsTheFormulasBitForBit) {
    std::mt19937 rng(16);
    Walks w;
    {
        Quiet quiet;
        for (int k = 0; k < 400 && !testing::Test::HasFailure(); ++k) walk(rng, 300, w);
    }
    std::printf("%ld intersections (%ld touching), %ld points, %ld walks ended at the tangent "
                "window\n",
                w.intersections, w.touching, w.points, w.stopped);
    EXPECT_GT(w.intersections, 40000);
}

// The verdict's error from the trace's record, written with 17 digits.
double tracedError(int index, double tx, double ty) {
    Outcome o = inChild([&] {
        grader_start(tx, ty);
        done(index);
    });
    std::istringstream err(o.err);
    for (std::string line; std::getline(err, line);) {
        std::istringstream in(line);
        std::string word, px, py, e;
        int i;
        if (in >> word && word == "verdict" && in >> i >> px >> py >> e) return std::stod(e);
    }
    return NAN;
}

TEST(Walk, TheVerdictsErrorIsTheSquareRootOfTheSumOfSquares) {
    // Differences whose lengths by hypot and by the square root differ in the last place, and
    // seeded ones.
    std::vector<std::pair<double, double>> targets = {{1 - 1.7142857142857142, -5.666666666666667},
                                                      {5.2857142857142856, 2.6666666666666665}};
    std::mt19937 rng(17);
    std::uniform_real_distribution<double> u(-10, 10);
    for (int k = 0; k < (underSanitizer ? 20 : 200); ++k) targets.push_back({u(rng), u(rng)});
    int differ = 0;
    for (auto [tx, ty] : targets) {
        double want = reference::error({1.0, 0.0}, tx, ty);
        double got = tracedError(1, tx, ty);
        EXPECT_TRUE(same(got, want)) << tx << " " << ty << ": " << got << " against " << want;
        differ += !same(std::hypot(1 - tx, -ty), want);
    }
    EXPECT_GT(differ, 0); // the cases tell the two apart
}

} // namespace
