// The judge through its public operations: results, point order, outputs, the window, steps,
// messages, verdicts and the program's entry.
#include "child.h"
#include "grader.h"
#include "harness.h"

#include <cfloat>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

const std::string marker = std::to_string(EXPECTED_MARKER);
const double sqrt3 = std::sqrt(3.0);

// The six outputs of one intersection, preset to a sentinel so that untouched ones show.
struct Result {
    int r, i1 = -7, i2 = -7;
    double x1 = -7, y1 = -7, x2 = -7, y2 = -7;
};

Result meet() {
    Result o;
    o.r = intersect(o.i1, o.x1, o.y1, o.i2, o.x2, o.y2);
    return o;
}

// A fresh construction with the seeds appended as points 2, 3, ... and the objects defined
// (two indices a line, three a circle).
void lay(const std::vector<std::vector<double>> &seeds,
         const std::vector<std::vector<int>> &objects) {
    grader_start(0, 0);
    for (auto &s : seeds) grader_seed(s[0], s[1]);
    for (auto &o : objects)
        o.size() == 2 ? define_line(o[0], o[1]) : define_circle(o[0], o[1], o[2]);
}

class Judge : public ::testing::Test {
  protected:
    void SetUp() override { grader_start(0, 0); }
};

TEST_F(Judge, LineThenCircleGivesPointsAlongTheLine) {
    define_line(0, 1);
    define_circle(0, 0, 1);
    Result o = meet();
    EXPECT_EQ(o.r, 2);
    EXPECT_EQ(o.i1, 2);
    EXPECT_EQ(o.i2, 3);
    EXPECT_EQ(o.x1, 1.0);
    EXPECT_EQ(o.x2, -1.0);
    EXPECT_EQ(o.y1, 0.0);
    EXPECT_EQ(o.y2, 0.0);
    EXPECT_EQ(grader_steps(), 1);
    double x, y;
    ASSERT_TRUE(grader_point(3, x, y));
    EXPECT_EQ(x, o.x2);
    EXPECT_EQ(y, o.y2);
}

TEST_F(Judge, CircleThenLineIsExchangedAndTheNextDefinitionDropsTheLine) {
    define_circle(0, 0, 1);
    define_line(0, 1);
    Result o = meet();
    EXPECT_EQ(o.r, 2);
    EXPECT_EQ(o.x1, 1.0);
    EXPECT_EQ(o.x2, -1.0);
    // The window is now [line, circle]: a new circle pairs with the unit circle, not the axis.
    define_circle(1, 0, 1);
    o = meet();
    ASSERT_EQ(o.r, 2);
    EXPECT_DOUBLE_EQ(o.x1, 0.5);
    EXPECT_DOUBLE_EQ(std::fabs(o.y1), sqrt3 / 2);
}

TEST_F(Judge, EqualCirclesKeepTheirOrderAndTheFirstPointIsOnTheLeft) {
    define_circle(0, 0, 1);
    define_circle(1, 0, 1);
    Result o = meet();
    ASSERT_EQ(o.r, 2);
    EXPECT_DOUBLE_EQ(o.x1, 0.5);
    EXPECT_DOUBLE_EQ(o.y1, sqrt3 / 2);
    EXPECT_DOUBLE_EQ(o.x2, 0.5);
    EXPECT_DOUBLE_EQ(o.y2, -sqrt3 / 2);
    define_circle(1, 0, 1);
    define_circle(0, 0, 1);
    o = meet();
    ASSERT_EQ(o.r, 2);
    EXPECT_DOUBLE_EQ(o.y1, -sqrt3 / 2);
    EXPECT_DOUBLE_EQ(o.y2, sqrt3 / 2);
}

TEST_F(Judge, TheSmallerCircleGoesFirstInEitherOrder) {
    int two = grader_seed(2, 0);
    for (bool bigFirst : {true, false}) {
        if (bigFirst) {
            define_circle(0, 0, two);
            define_circle(two, 0, 1);
        } else {
            define_circle(two, 0, 1);
            define_circle(0, 0, two);
        }
        Result o = meet();
        ASSERT_EQ(o.r, 2);
        EXPECT_DOUBLE_EQ(o.x1, 1.75);
        EXPECT_DOUBLE_EQ(o.y1, -std::sqrt(15.0) / 4);
        EXPECT_DOUBLE_EQ(o.x2, 1.75);
        EXPECT_DOUBLE_EQ(o.y2, std::sqrt(15.0) / 4);
    }
    // The radius-1 circle stands in front, so a new line pairs with the radius-2 circle.
    define_line(0, 1);
    Result o = meet();
    ASSERT_EQ(o.r, 2);
    EXPECT_DOUBLE_EQ(o.x1, 2.0);
    EXPECT_DOUBLE_EQ(o.x2, -2.0);
}

TEST_F(Judge, OnePointResultsWriteOnlyTheFirstOutputs) {
    int p = grader_seed(0, 2), q = grader_seed(1, 2), two = grader_seed(2, 0);
    define_circle(0, 0, two);
    define_line(p, q);
    Result o = meet();
    EXPECT_EQ(o.r, 1);
    EXPECT_EQ(o.i1, 5);
    EXPECT_NEAR(o.x1, 0, 1e-12);
    EXPECT_DOUBLE_EQ(o.y1, 2);
    EXPECT_EQ(o.i2, -7);
    EXPECT_EQ(o.x2, -7);
    EXPECT_EQ(o.y2, -7);

    define_line(0, q); // y = 2 x
    define_line(p, 1); // y = 2 - 2 x
    o = meet();
    EXPECT_EQ(o.r, 1);
    EXPECT_EQ(o.i1, 6);
    EXPECT_DOUBLE_EQ(o.x1, 0.5);
    EXPECT_DOUBLE_EQ(o.y1, 1);
    EXPECT_EQ(o.i2, -7);
    EXPECT_EQ(o.x2, -7);
    EXPECT_EQ(grader_point_count(), 7);
}

// Cases that find nothing: no output is written, nothing appended, the step counts.
struct Miss {
    const char *name;
    std::vector<std::vector<double>> seeds; // appended as points 2, 3, ...
    std::vector<std::vector<int>> objects;
    const char *message; // what standard error must hold, or "" for silence
};

const Miss misses[] = {
    {"parallel lines", {{0, 1}, {1, 1}}, {{0, 1}, {2, 3}}, ""},
    {"coincident lines", {{2, 0}}, {{0, 1}, {1, 2}}, ""},
    {"line misses circle", {{0, 3}, {1, 3}}, {{2, 3}, {0, 0, 1}}, ""},
    {"concentric circles", {{2, 0}}, {{0, 0, 1}, {0, 0, 2}}, ""},
    {"far circles", {{5, 0}}, {{0, 0, 1}, {2, 0, 1}}, ""},
    {"circle too small", {{3, 0}}, {{0, 1, 1}, {2, 0, 1}}, "Circle too small radius!\n"},
    {"degenerate line with line", {{1, 0}}, {{1, 2}, {0, 1}}, "Line [1, 2] has no direction"},
    {"degenerate line with circle", {}, {{1, 1}, {0, 0, 1}}, "Line [1, 1] has no direction"},
    {"zero circle on the line", {}, {{0, 1}, {1, 0, 0}}, "Circle [1, 0, 0] has radius 0"},
    {"zero circle off the line", {{0, 1}}, {{0, 1}, {2, 0, 0}}, ""},
    {"beyond the doubles", {{1e308, 0}, {-1e308, 0}}, {{0, 1}, {2, 2, 3}}, "beyond the range"},
};

TEST_F(Judge, DegenerateCasesFindNothing) {
    for (const Miss &m : misses) {
        SCOPED_TRACE(m.name);
        lay(m.seeds, m.objects);
        int count = grader_point_count();
        testing::internal::CaptureStderr();
        Result o = meet();
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(o.r, 0);
        EXPECT_EQ(o.i1, -7);
        EXPECT_EQ(o.x1, -7);
        EXPECT_EQ(o.y2, -7);
        EXPECT_EQ(grader_point_count(), count);
        EXPECT_EQ(grader_steps(), 1);
        EXPECT_EQ(grader_window_size(), 2);
        if (*m.message == 0) {
            EXPECT_EQ(err, "");
        } else {
            EXPECT_NE(err.find(m.message), std::string::npos) << err;
            EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        }
    }
}

// Circle pairs of radii 1 and R whose squared offset lands on M + 1e-8 with M = 4 D^2 > 1: the
// squared half-chord is then just below 0, where its square root would not be a number. The scan
// walks R through the doubles around that band.
TEST_F(Judge, TheEdgeOfTheTangentWindowGivesMinusOne) {
    // D = 1.5 touches inside (R near 2.5), D = 3 outside (R near 2).
    for (auto [D, side] : {std::pair{1.5, 1.0}, std::pair{3.0, -1.0}}) {
        int edges = 0;
        double r = std::sqrt(D * D + 1 + side * std::sqrt(4 * D * D + 1e-8));
        for (int k = 0; k < 2000; ++k) r = std::nextafter(r, 0.0);
        for (int k = 0; k < 4000; ++k, r = std::nextafter(r, 10.0)) {
            grader_start(0, 0);
            int c = grader_seed(D, 0), g = grader_seed(r, 0);
            define_circle(0, 0, 1);
            define_circle(c, 0, g);
            Result o = meet();
            double x, y;
            for (int i = 4; i < grader_point_count(); ++i) {
                ASSERT_TRUE(grader_point(i, x, y));
                ASSERT_TRUE(std::isfinite(x) && std::isfinite(y)) << "R = " << r;
            }
            if (o.r != -1) continue;
            ++edges;
            EXPECT_EQ(o.i1, -7);
            EXPECT_EQ(grader_point_count(), 4);
        }
        EXPECT_GT(edges, 0) << "D = " << D;
    }
}

// Lengths far beyond 2^512 or below 2^-512, whose squares would leave the doubles.
TEST_F(Judge, LengthsWhoseSquaresOverflowOrUnderflowStillCount) {
    struct Case {
        const char *name;
        std::vector<std::vector<double>> seeds; // points 2, 3, ...
        std::vector<std::vector<int>> objects;
        std::vector<double> expected; // x1, y1, x2, y2
    } cases[] = {
        {"line to 2^512", {{std::ldexp(1.0, 512), 0}}, {{0, 2}, {1, 0, 1}}, {2, 0, 0, 0}},
        {"line of length 1e-162", {{1e-162, 0}}, {{0, 2}, {0, 0, 1}}, {1, 0, -1, 0}},
        {"circles of radius 2^600",
         {{std::ldexp(1.0, 600), 0}},
         {{0, 0, 2}, {2, 0, 2}},
         {std::ldexp(1.0, 599), std::ldexp(std::sqrt(3.0), 599), std::ldexp(1.0, 599),
          -std::ldexp(std::sqrt(3.0), 599)}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        lay(c.seeds, c.objects);
        testing::internal::CaptureStderr();
        Result o = meet();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        ASSERT_EQ(o.r, 2);
        double got[] = {o.x1, o.y1, o.x2, o.y2}, scale = std::fabs(c.expected[0]);
        for (int k = 0; k < 4; ++k) EXPECT_NEAR(got[k], c.expected[k], 1e-15 * scale) << k;
    }
}

// A circle against one whose centre lies a little off its own: the radical line's normal is not a
// unit vector there, so the tangent window alone would take a foot that lies on neither circle.
TEST_F(Judge, NearlyConcentricCirclesGiveOnlyPointsOnBoth) {
    int c = grader_seed(1.25 / 4096, 0), q = grader_seed(-3, 4), r = grader_seed(5, 0);
    define_circle(0, 0, r);
    define_circle(c, c, q);
    Result o = meet();
    ASSERT_EQ(o.r, 2);
    EXPECT_NEAR(o.x1, -3, 1e-9);
    EXPECT_NEAR(o.y1, 4, 1e-9);
    EXPECT_NEAR(o.x2, -3, 1e-9);
    EXPECT_NEAR(o.y2, -4, 1e-9);

    // Closer than 5e-5 of the smaller radius, centres count as one: nothing, although these cross.
    grader_start(0, 0);
    int near = grader_seed(std::ldexp(1.0, -16), 0), top = grader_seed(0, 1);
    define_circle(0, 0, 1);
    define_circle(near, near, top);
    EXPECT_EQ(meet().r, 0);

    std::mt19937 rng(7);
    std::uniform_real_distribution<double> unit(0, 1);
    int found = 0;
    for (int round = 0; round < 20000; ++round) {
        double rF = 1 + 9 * unit(rng), D = rF * std::pow(10.0, -4.3 + 2.3 * unit(rng));
        double angle = 2 * M_PI * unit(rng), rG = rF + D * (2.4 * unit(rng) - 1.2);
        grader_start(0, 0);
        double gx = D * std::cos(angle), gy = D * std::sin(angle);
        int f = grader_seed(rF, 0), g = grader_seed(gx, gy), h = grader_seed(gx + rG, gy);
        define_circle(0, 0, f);
        define_circle(g, g, h);
        Result res = meet();
        std::pair<double, double> pts[] = {{res.x1, res.y1}, {res.x2, res.y2}};
        for (int k = 0; k < res.r; ++k) {
            ++found;
            double offF = std::hypot(pts[k].first, pts[k].second) - rF;
            double offG = std::hypot(pts[k].first - gx, pts[k].second - gy) - ((gx + rG) - gx);
            ASSERT_LT(std::fabs(offF), 2e-8 * rF) << "round " << round;
            ASSERT_LT(std::fabs(offG), 2e-8 * rF) << "round " << round;
        }
    }
    EXPECT_GT(found, 10000);
}

// Beyond radius 1 the tangent window spans far more than a touch: there the foot stands for the
// touching point only where the true points (or the closest approach) lie within 1e-4 of it, or
// within the computation's rounding.
TEST_F(Judge, BeyondRadiusOneAFootStandsOnlyForPointsNearIt) {
    const double r28 = std::ldexp(1.0, 28), big = std::ldexp(1.0, 31);
    struct Case {
        const char *name;
        std::vector<std::vector<double>> seeds; // points 2, 3, ...
        std::vector<std::vector<int>> objects;
        int result;
        std::vector<double> expected; // x1, y1 (and x2, y2)
    } cases[] = {
        // The line misses the circle of radius 2^28 by 0.992; its foot once passed for a point.
        {"a miss by 0.99", {{r28, 0}, {r28 + 1, 0}, {r28, 131072}}, {{3, 4}, {0, 0, 2}}, 0, {}},
        // A chord of half-length 1000 on the circle of radius 2^28: two points, not its midpoint.
        {"a chord of 2000",
         {{r28, 0}, {std::sqrt(r28 * r28 - 1e6), -1}, {std::sqrt(r28 * r28 - 1e6), 1}},
         {{3, 4}, {0, 0, 2}},
         2,
         {std::sqrt(r28 * r28 - 1e6), 1000, std::sqrt(r28 * r28 - 1e6), -1000}},
        // Exact tangencies near 2^31 of radius 5 * 2^24, a line and a circle from outside.
        {"a tangent line near 2^31",
         {{big, big},
          {big + 3 * 16777216.0, big + 4 * 16777216.0},
          {big + 3 * 16777216.0 - 4, big + 4 * 16777216.0 + 3}},
         {{3, 4}, {2, 2, 3}},
         1,
         {big + 3 * 16777216.0, big + 4 * 16777216.0}},
        {"circles touching near 2^31",
         {{big, big},
          {big + 3 * 16777216.0, big + 4 * 16777216.0},
          {big + 6 * 16777216.0, big + 8 * 16777216.0}},
         {{2, 2, 3}, {4, 3, 4}},
         1,
         {big + 3 * 16777216.0, big + 4 * 16777216.0}},
        // At radius 1 nothing changes: a line 1e-9 inside the unit circle touches it.
        {"radius 1", {{1 - 1e-9, 0}, {1 - 1e-9, 1}}, {{2, 3}, {0, 0, 1}}, 1, {1 - 1e-9, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        lay(c.seeds, c.objects);
        Result o = meet();
        ASSERT_EQ(o.r, c.result);
        double got[] = {o.x1, o.y1, o.x2, o.y2};
        for (size_t k = 0; k < c.expected.size(); ++k)
            EXPECT_NEAR(got[k], c.expected[k], 1e-6) << k;
    }
}

TEST(Verdict, TheStepCountStopsAtItsLargestValue) {
    Outcome o = inChild([] {
        grader_start(1, 0);
        grader_set_steps(std::numeric_limits<int>::max() - 1);
        Result r;
        for (int k = 0; k < 3; ++k) intersect(r.i1, r.x1, r.y1, r.i2, r.x2, r.y2);
        std::fprintf(stderr, "%d\n", grader_steps());
        done(1);
    });
    EXPECT_EQ(o.err, std::to_string(std::numeric_limits<int>::max()) + "\n");
    EXPECT_EQ(o.out, marker + " 0.0000000000\n");
}

TEST_F(Judge, TheWindowKeepsTheLastTwoObjects) {
    int far = grader_seed(5, 0);
    define_circle(far, 0, 1); // dropped by the third definition
    define_line(0, 1);
    define_circle(0, 0, 1);
    Result o = meet();
    ASSERT_EQ(o.r, 2);
    EXPECT_EQ(o.x1, 1.0);
    // A second call meets the same pair again under new indices.
    Result again = meet();
    EXPECT_EQ(again.r, 2);
    EXPECT_EQ(again.i1, o.i1 + 2);
    EXPECT_EQ(again.x1, o.x1);
    EXPECT_EQ(again.y2, o.y2);
    EXPECT_EQ(grader_steps(), 2);
}

TEST_F(Judge, ShortWindowsAreEmptiedAndStillCostAStep) {
    EXPECT_EQ(meet().r, 0);
    define_line(0, 1);
    EXPECT_EQ(grader_window_size(), 1);
    Result o = meet();
    EXPECT_EQ(o.r, 0);
    EXPECT_EQ(o.i1, -7);
    EXPECT_EQ(grader_window_size(), 0);
    define_circle(0, 0, 1);
    EXPECT_EQ(meet().r, 0);
    EXPECT_EQ(grader_steps(), 3);
    EXPECT_EQ(grader_point_count(), 2);
}

TEST_F(Judge, DefinitionsStoreAnyIndicesUntested) {
    define_line(3, 3);
    define_circle(-4, 100, 7);
    EXPECT_EQ(grader_window_size(), 2);
    EXPECT_EQ(grader_steps(), 0);
}

// Seeded random pairs on a small grid, so that tangent, parallel and concentric pairs come often:
// every reported point lies on both objects and is stored as reported.
TEST(JudgeStress, EveryReportedPointLiesOnBothObjects) {
    std::mt19937 rng(20261222);
    std::uniform_int_distribution<int> coord(-3, 3), kind(0, 1);
    int counts[4] = {};
    for (int round = 0; round < 20000; ++round) {
        grader_start(0, 0);
        std::vector<std::pair<double, double>> pts = {{0, 0}, {1, 0}};
        for (int i = 0; i < 6; ++i) {
            pts.push_back({double(coord(rng)), double(coord(rng))});
            grader_seed(pts.back().first, pts.back().second);
        }
        std::uniform_int_distribution<int> index(0, int(pts.size()) - 1);
        std::vector<int> objs[2];
        for (auto &o : objs) {
            o = {index(rng), index(rng)};
            if (kind(rng)) o.push_back(index(rng));
            o.size() == 2 ? define_line(o[0], o[1]) : define_circle(o[0], o[1], o[2]);
        }
        testing::internal::CaptureStderr();
        Result res = meet();
        testing::internal::GetCapturedStderr();
        ASSERT_GE(res.r, -1);
        ASSERT_LE(res.r, 2);
        ++counts[res.r + 1];
        ASSERT_EQ(grader_point_count(), 8 + std::max(res.r, 0));
        if (res.r == 2) {
            ASSERT_EQ(res.i2, 9);
        }
        std::pair<double, double> found[2] = {{res.x1, res.y1}, {res.x2, res.y2}};
        for (int k = 0; k < res.r; ++k) {
            double x, y;
            ASSERT_TRUE(grader_point(8 + k, x, y));
            ASSERT_EQ(x, found[k].first);
            ASSERT_EQ(y, found[k].second);
            for (auto &o : objs) {
                auto a = pts[o[0]], b = pts[o[1]];
                double off;
                if (o.size() == 2) {
                    double dx = b.first - a.first, dy = b.second - a.second;
                    off = ((x - a.first) * dy - (y - a.second) * dx) / std::hypot(dx, dy);
                } else {
                    auto p = pts[o[1]], q = pts[o[2]];
                    off = std::hypot(x - a.first, y - a.second) -
                          std::hypot(p.first - q.first, p.second - q.second);
                }
                ASSERT_LT(std::fabs(off), 1e-6) << "round " << round << " point " << k;
            }
        }
    }
    // The grid must actually produce each outcome.
    EXPECT_GT(counts[1], 0);
    EXPECT_GT(counts[2], 0);
    EXPECT_GT(counts[3], 0);
}

// Verdicts end the process, so each runs in a child.
Outcome verdict(double tx, double ty, int index, int extraSteps = 0,
                const std::vector<double> &seed = {}) {
    return inChild([=] {
        grader_start(tx, ty);
        if (!seed.empty()) grader_seed(seed[0], seed[1]);
        Result o;
        for (int i = 0; i < extraSteps; ++i) intersect(o.i1, o.x1, o.y1, o.i2, o.x2, o.y2);
        done(index);
    });
}

TEST(Verdict, Lines) {
    struct Case {
        double tx, ty;
        int index, steps;
        std::string line;
    } cases[] = {
        {1, 0, 1, 0, marker + " 1.0000000000\n"},
        {0, 0, 0, 45, marker + " 1.0000000000\n"},
        {0, 0, 0, 46, marker + " 0.9915000000\n"},
        {0, 0, 0, 162, marker + " 0.0055000000\n"},
        {0, 0, 0, 163, marker + " 0.0000000000\n"},
        {0, 0, 0, 400, marker + " 0.0000000000\n"},
        {2, 0, 0, 7, "NOT OK with 7 steps and error 2.0000000000\n"},
        {0.001, 0, 0, 3, "NOT OK with 3 steps and error 0.0010000000\n"},
        {std::nextafter(0.001, 0.0), 0, 0, 3, marker + " 1.0000000000\n"},
        {0, 0, -1, 0, "Index not OK\n"},
        {0, 0, 2, 5, "Index not OK\n"},
    };
    for (const Case &c : cases) {
        Outcome o = verdict(c.tx, c.ty, c.index, c.steps);
        EXPECT_EQ(o.out, c.line) << c.tx << " " << c.index << " " << c.steps;
        EXPECT_EQ(o.status, 0);
    }
}

TEST(Verdict, AnErrorThatIsNotANumberIsAMiss) {
    for (auto o : {verdict(NAN, 0, 1), verdict(0, 0, 2, 0, {NAN, 1}), verdict(-NAN, 0, 1)}) {
        EXPECT_EQ(o.out, "NOT OK with 0 steps and error nan\n"); // never "-nan"
        EXPECT_EQ(o.status, 0);
    }
}

// The longest miss: the largest step count and an error of DBL_MAX, all 309 of its whole digits.
TEST(Verdict, TheLongestMissIsPrintedWhole) {
    Outcome o = inChild([] {
        grader_start(-DBL_MAX, 0);
        grader_set_steps(std::numeric_limits<int>::max());
        done(1);
    });
    EXPECT_EQ(o.out, "NOT OK with 2147483647 steps and error "
                     "17976931348623157081452742373170435679807056752584499659891747680315726078002"
                     "85387605895586327668781715404589535143824642343213268894641827684675467035375"
                     "16986049910576551282076245490090389328944075868508455133942304583236903222948"
                     "16580855933212334827479782620414472316873817718091929988125040402618412485836"
                     "8.0000000000\n");
}

TEST(Verdict, AnObjectNamingNoPointEndsTheRun) {
    for (std::vector<int> bad : {std::vector<int>{0, 9}, {-1, 0, 1}}) {
        Outcome o = inChild([&] {
            grader_start(0, 0);
            define_line(0, 1);
            bad.size() == 2 ? define_line(bad[0], bad[1]) : define_circle(bad[0], bad[1], bad[2]);
            meet();
            std::puts("not reached");
        });
        EXPECT_EQ(o.out, "Index not OK\n");
        EXPECT_EQ(o.status, 0);
        EXPECT_NE(o.err.find("names point " + std::to_string(bad[0] < 0 ? -1 : 9)),
                  std::string::npos)
            << o.err;
        EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1);
    }
}

// The program's entry, with a strategy that echoes its target and submits the origin.
TEST(Entry, ReadsTheTargetAndSeedsTheConstruction) {
    struct Case {
        std::string input, target, line;
    } cases[] = {
        {"", "0 0\n", marker + " 1.0000000000\n"},
        {"5", "5 0\n", "NOT OK with 0 steps and error 5.0000000000\n"},
        {"abc 3", "0 0\n", marker + " 1.0000000000\n"},
        {"3 4 5\n", "3 4\n", "NOT OK with 0 steps and error 5.0000000000\n"},
        {"  \n0.0005\t-0.0002 junk", "0.00050000000000000001 -0.00020000000000000001\n",
         marker + " 1.0000000000\n"},
        {"42 1", "42 1\n", ""},
    };
    for (const Case &c : cases) {
        Outcome o = runProgram(PROBE_PATH, c.input);
        EXPECT_EQ(o.err, c.target) << "input '" << c.input << "'";
        EXPECT_EQ(o.out, c.line) << "input '" << c.input << "'";
        EXPECT_EQ(o.status, 0);
    }
}

} // namespace
