// The plan of point reflections, run by the program that builds every target with it: the
// scaffolds' points against their closed forms, and seeded sets of targets in the domain, large
// ones and adversarial ones, each judged, with the steps, the error from the judge's own
// coordinates and the time a run takes.
#include "reflections.h"
#include "trace.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <gtest/gtest.h>
#include <random>

namespace {

const double sqrt3 = std::sqrt(3.0), sqrt11 = std::sqrt(11.0);
const double errorBound = 5e-4;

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

bool holds(const std::vector<std::pair<double, double>> &pts, double x, double y, double within) {
    for (auto &p : pts)
        if (std::fabs(p.first - x) < within && std::fabs(p.second - y) < within) return true;
    return false;
}

// Beyond the domain: w and w'; p4 and p5 = w'/2 -+ (sqrt 11 / 2) n, n the unit normal of w'; p7;
// the far crossing J; then six steps more, ten in all.
TEST(Reflections, TheFarScaffoldsPointsAreTheirClosedForms) {
    Construction run = runStrategy(1e9, 1.2e9);
    auto steps = stepPoints(run.outcome.err);
    ASSERT_GE(steps.size(), 10u);
    EXPECT_TRUE(holds(steps[0], 0.5, sqrt3 / 2, 1e-15));
    EXPECT_TRUE(holds(steps[0], 0.5, -sqrt3 / 2, 1e-15));
    double p4x = 0.25 + sqrt3 * sqrt11 / 4, p4y = -sqrt3 / 4 + sqrt11 / 4;
    EXPECT_TRUE(holds(steps[1], p4x, p4y, 1e-14));
    EXPECT_TRUE(holds(steps[1], 0.5 - p4x, -sqrt3 / 2 - p4y, 1e-14)); // p5 = w' - p4
    EXPECT_NEAR(p4x, 1.686140661634507, 1e-15);
    EXPECT_TRUE(holds(steps[2], 2.589600680837488, 2.753269142956607, 1e-12)); // p7
    ASSERT_EQ(steps[3].size(), 1u);
    EXPECT_NEAR(steps[3][0].first, 2276.534155868, 1e-8); // J, at a crossing's sine of 2.9e-4
    EXPECT_NEAR(steps[3][0].second, 2421.055436874, 1e-8);
    EXPECT_EQ(run.verdict, "accepted");
    EXPECT_LE(run.steps, 30);
}

// Within it: w and w'; B = (1 + w) / 2 - (sqrt 11 / 2) n, n the unit normal of w - 1, and
// B' = 1 + w - B; then the apexes over (B, B'), (0, B) and three more, seven in all.
TEST(Reflections, TheNearScaffoldsPointsAreTheirClosedForms) {
    Construction run = runStrategy(1234.5, 6789.25);
    auto steps = stepPoints(run.outcome.err);
    ASSERT_GE(steps.size(), 7u);
    double bx = 0.75 - sqrt11 * sqrt3 / 4, by = sqrt3 / 4 - sqrt11 / 4;
    EXPECT_NEAR(bx, -0.686140661634507, 1e-15);
    EXPECT_TRUE(holds(steps[1], bx, by, 1e-14));
    EXPECT_TRUE(holds(steps[1], 1.5 - bx, sqrt3 / 2 - by, 1e-14)); // B'
    // The apexes over (0, B): w B and w' B.
    EXPECT_TRUE(holds(steps[3], bx / 2 - sqrt3 / 2 * by, by / 2 + sqrt3 / 2 * bx, 1e-14));
    EXPECT_TRUE(holds(steps[3], bx / 2 + sqrt3 / 2 * by, by / 2 - sqrt3 / 2 * bx, 1e-14));
    EXPECT_EQ(run.verdict, "accepted");
    EXPECT_LE(run.steps, 20);
}

TEST(Reflections, SeedsTakeNoStep) {
    for (auto [x, y] : {std::pair{0.0, 0.0}, {1e-4, 0.0}, {1.0, 3e-4}}) {
        Construction run = runStrategy(x, y);
        EXPECT_EQ(run.verdict, "accepted");
        EXPECT_EQ(run.steps, 0);
    }
}

struct Sweep {
    const char *name;
    int most;
    std::function<std::pair<double, double>(std::mt19937 &)> target;
};

TEST(Reflections, EveryTargetIsAcceptedWithinTheBound) {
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
        {"domain", 20,
         [&](std::mt19937 &r) {
             return std::pair{u(r, 0, 16385 - 1e-7), u(r, 0, 16385 - 1e-7)};
         }},
        {"large", 30,
         [&](std::mt19937 &r) {
             return std::pair{u(r, -L, L), u(r, -L, L)};
         }},
        {"adversarial", 30,
         [&](std::mt19937 &r) {
             double x = adversarial(r), y = adversarial(r);
             if (std::fabs(x) < 16385 && std::fabs(y) < 16385) x = L - 1; // beyond the domain
             return std::pair{r() % 2 ? x : -x, r() % 2 ? y : -y};
         }},
    };
    for (const Sweep &s : sweeps) {
        std::mt19937 rng(20261224);
        std::vector<int> steps;
        double worst = 0, slowest = 0;
        for (int i = 0; i < 1000 / sweepStride; ++i) {
            auto [x, y] = s.target(rng);
            auto start = std::chrono::steady_clock::now();
            Construction run = runStrategy(x, y);
            slowest = std::max(
                slowest,
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
            ASSERT_EQ(run.verdict, "accepted") << std::hexfloat << x << " " << y;
            ASSERT_EQ(run.outcome.out, std::to_string(EXPECTED_MARKER) + " 1.0000000000\n");
            // The judge's own coordinates of the submitted point.
            ASSERT_LT(std::hypot(run.x - x, run.y - y), errorBound) << x << " " << y;
            ASSERT_LE(run.steps, s.most) << std::hexfloat << x << " " << y;
            steps.push_back(run.steps);
            worst = std::max(worst, run.error);
        }
        std::sort(steps.begin(), steps.end());
        std::printf("%s: %zu targets, steps median %d, most %d, largest error %.3g, slowest run "
                    "%.1f ms\n",
                    s.name, steps.size(), steps[steps.size() / 2], steps.back(), worst,
                    1e3 * slowest);
    }
}

} // namespace
