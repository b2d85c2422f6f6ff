// The plan of point reflections, run by the program that builds every target with it: the
// scaffold's digits, the backward run's length, and seeded sweeps of targets in the domain, of
// large ones and of adversarial ones, each checked against the judge's own coordinates.
#include "reflections.h"
#include "trace.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <random>

namespace {

const double sqrt3 = std::sqrt(3.0);
const double errorBound = 5e-4;

// Halvings x <- ceil(x / 2) until x is 0 or 1.
int halvingsOf(long long x) {
    int n = 0;
    for (unsigned long long m = x >= 1 ? (unsigned long long)(x - 1) : (unsigned long long)(-x); m;
         m >>= 1)
        ++n;
    return n;
}

// The backward run's length: a, a + b and c are each halved upwards (the digits' b is -1 just
// where a is odd), and the run ends when all three are 0 or 1.
int formula(long long a, long long b, long long c) {
    return std::max({halvingsOf(a), halvingsOf(a + b), halvingsOf(c)});
}

TEST(Reflections, TheBackwardRunEndsForEveryClassAtTheFormulasLength) {
    for (long long a = -40; a <= 40; ++a)
        for (long long b = -40; b <= 40; ++b)
            for (long long c = -40; c <= 40; ++c)
                ASSERT_EQ(backwardRun(a, b, c), formula(a, b, c)) << a << " " << b << " " << c;
    std::mt19937_64 rng(3);
    std::uniform_int_distribution<long long> big(-(1LL << 40), 1LL << 40);
    for (int i = 0; i < 100000; ++i) {
        long long a = big(rng), b = big(rng), c = big(rng);
        ASSERT_EQ(backwardRun(a, b, c), formula(a, b, c)) << a << " " << b << " " << c;
    }
    EXPECT_EQ(backwardRun(0, 0, 0), 0);
    EXPECT_EQ(backwardRun(1, -1, 1), 0); // g + w', a digit
    EXPECT_EQ(backwardRun(2, 0, 0), 1);  // 2 = 2 * 1 - 0
}

// The points of a trace's steps, one list a step.
std::vector<std::vector<std::pair<double, double>>> stepPoints(const std::string &trace) {
    std::vector<std::vector<std::pair<double, double>>> out;
    std::istringstream in(trace);
    for (std::string line; std::getline(in, line);) {
        std::istringstream r(line);
        std::string word;
        r >> word;
        if (word != "intersect") continue;
        out.emplace_back();
        while (r >> word)
            if (word == "point") {
                int i;
                double x, y;
                r >> i >> x >> y;
                out.back().push_back({x, y});
            }
    }
    return out;
}

bool holds(const std::vector<std::pair<double, double>> &pts, double x, double y) {
    for (auto &p : pts)
        if (std::fabs(p.first - x) < 1e-12 && std::fabs(p.second - y) < 1e-12) return true;
    return false;
}

TEST(Reflections, TheScaffoldBuildsTheEightDigitsInFiveSteps) {
    Construction run = runStrategy(0.3, 0.2); // needs g: no multiple of 1 and w lies near
    auto steps = stepPoints(run.outcome.err);
    ASSERT_GE(steps.size(), 5u);
    double px = -sqrt3 / 2, py = 1.5, ux = 1 - px, uy = -py, n = std::hypot(ux, uy);
    double gx = px + sqrt3 * ux / n, gy = py + sqrt3 * uy / n;
    EXPECT_NEAR(gx, 0.48394, 1e-5);
    EXPECT_NEAR(gy, 0.41483, 1e-5);
    EXPECT_TRUE(holds(steps[0], 0.5, sqrt3 / 2));  // w
    EXPECT_TRUE(holds(steps[0], 0.5, -sqrt3 / 2)); // w' = 1 - w
    EXPECT_TRUE(holds(steps[1], px, py));          // P
    EXPECT_TRUE(holds(steps[2], gx, gy));          // g
    EXPECT_TRUE(holds(steps[3], gx + 1, gy));      // g + 1
    EXPECT_TRUE(holds(steps[4], gx + 0.5, gy + sqrt3 / 2));
    EXPECT_TRUE(holds(steps[4], gx + 0.5, gy - sqrt3 / 2));
    EXPECT_EQ(run.verdict, "accepted");
}

TEST(Reflections, LatticeTargetsNeedOnlyTheCoarseDigitsAndSeedsNone) {
    struct Case {
        double x, y;
        int steps;
    } cases[] = {
        {0, 0, 0},  {1e-4, 0, 0},        {1, 3e-4, 0},      {2, 0, 1},
        {-5, 0, 3}, {0.5, sqrt3 / 2, 1}, {3, 3 * sqrt3, 4}, // 6 w: w, then 3 halvings
    };
    for (const Case &c : cases) {
        Construction run = runStrategy(c.x, c.y);
        EXPECT_EQ(run.verdict, "accepted") << c.x << " " << c.y;
        EXPECT_EQ(run.steps, c.steps) << c.x << " " << c.y;
    }
}

struct Sweep {
    const char *name;
    int most;
    std::function<std::pair<double, double>(std::mt19937 &)> target;
};

TEST(Reflections, EveryTargetIsAcceptedAtTheFormulasStepsWithinTheBound) {
    const double L = 2147483648.0;
    auto u = [](std::mt19937 &r, double lo, double hi) {
        return std::uniform_real_distribution<double>(lo, hi)(r);
    };
    // Adversarial magnitudes: just below 2^31, just below a multiple of 1/16384, or 0.
    auto adversarial = [&](std::mt19937 &r) {
        switch (r() % 4) {
        case 0:
            return L - u(r, 1e-6, 1000);
        case 1:
            return std::floor(u(r, 1, L)) + double(r() % 16384) / 16384 - 1e-9;
        case 2:
            return 0.0;
        default:
            return u(r, 0, L);
        }
    };
    const Sweep sweeps[] = {
        {"domain", 27,
         [&](std::mt19937 &r) {
             return std::pair{u(r, 0, 16385 - 1e-7), u(r, 0, 16385 - 1e-7)};
         }},
        {"large", 37,
         [&](std::mt19937 &r) {
             return std::pair{u(r, -L, L), u(r, -L, L)};
         }},
        {"adversarial", 37,
         [&](std::mt19937 &r) {
             double x = adversarial(r), y = adversarial(r);
             return std::pair{r() % 2 ? x : -x, r() % 2 ? y : -y};
         }},
    };
    for (const Sweep &s : sweeps) {
        std::mt19937 rng(20261224);
        std::vector<int> steps;
        double worst = 0;
        for (int i = 0; i < 1000 / sweepStride; ++i) {
            auto [x, y] = s.target(rng);
            long long a, b, c;
            int planned;
            ASSERT_TRUE(planReflections(x, y, a, b, c, planned)) << x << " " << y;
            Construction run = runStrategy(x, y);
            ASSERT_EQ(run.verdict, "accepted") << std::hexfloat << x << " " << y;
            ASSERT_EQ(run.outcome.out, std::to_string(EXPECTED_MARKER) + " 1.0000000000\n");
            // The judge's own coordinates of the submitted point.
            ASSERT_LT(std::hypot(run.x - x, run.y - y), errorBound) << x << " " << y;
            ASSERT_EQ(run.steps, planned);
            int scaffold = c != 0 ? 5 : run.steps > backwardRun(a, b, c) ? 1 : 0;
            ASSERT_EQ(run.steps, scaffold + formula(a, b, c)) << a << " " << b << " " << c;
            ASSERT_LE(run.steps, s.most) << x << " " << y;
            steps.push_back(run.steps);
            worst = std::max(worst, run.error);
        }
        std::sort(steps.begin(), steps.end());
        std::printf("%s: %zu targets, steps median %d, most %d, largest error %.3g\n", s.name,
                    steps.size(), steps[steps.size() / 2], steps.back(), worst);
    }
}

} // namespace
