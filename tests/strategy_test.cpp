// The strategy run against the judge: the calls it makes, the steps they cost and the verdict.
#include "reflections.h"
#include "trace.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <random>

namespace {

// Steps of genInt(n): the cheaper of adding the set bits two at a time, or building 2^k - 1 and
// taking the clear bits away two at a time; nothing for 0 and for powers of two.
int intCost(int n) {
    if (n == 0 || (n & (n - 1)) == 0) return 0;
    int b = __builtin_popcount(n), k = 32 - __builtin_clz(n);
    return std::min((b + 1) / 2, (k - b + 1) / 2 + 1);
}

int fractionCost(int n) { return n == 0 ? 0 : intCost(n) + 5; }

void split(double v, int &whole, int &fraction) {
    whole = int(v + 1e-7);
    fraction = int((v - whole) * 16384 + 1e-7);
}

// The ladder and the raised point, both coordinates, and the final placement.
int expectedSteps(double x, double y) {
    int xi, xf, yi, yf;
    split(x, xi, xf);
    split(y, yi, yf);
    int place = yi == 0 && yf == 0 ? 0 : xi == 0 && xf == 0 ? 1 : 2;
    return 16 + intCost(xi) + fractionCost(xf) + intCost(yi) + fractionCost(yf) + place;
}

TEST(Strategy, EveryWholeNumberIsBuiltExactlyAtItsCost) {
    int most = 0;
    for (int n = 0; n <= 16384; n += n < 64 ? 1 : sweepStride) {
        Construction run = runStrategy(n, 0);
        ASSERT_EQ(run.verdict, "accepted") << n;
        ASSERT_EQ(run.x, n);
        ASSERT_EQ(run.y, 0);
        ASSERT_EQ(run.steps, 16 + intCost(n)) << n;
        most = std::max(most, run.steps - 16);
    }
    EXPECT_LE(most, 4);
    EXPECT_EQ(runStrategy(2048 + 64 - 1, 0).steps, 20);
}

TEST(Strategy, IntegerPlansMakeTheirCalls) {
    // After the ladder (pow2[i] = 2 + 2i, npow2[i] = 3 + 2i) and the raised point (32, 33), the
    // first construction of a run starts at index 34.
    struct Case {
        int n;
        std::vector<std::string> calls;
    } cases[] = {
        {3, {"line 0 1", "circle 0 4 3", "intersect"}},
        {5, {"line 0 1", "circle 0 6 3", "intersect"}},
        {7, {"line 0 1", "circle 8 0 1", "intersect"}},
        {11, {"line 0 1", "circle 0 4 3", "intersect", "line 0 1", "circle 34 8 0", "intersect"}},
        {16380,
         {"line 0 1", "circle 30 0 1", "intersect", "line 0 1", "circle 35 3 4", "intersect"}},
        {12287,
         {"line 0 1", "circle 30 0 1", "intersect", "line 0 1", "circle 35 26 0", "intersect"}},
    };
    for (const Case &c : cases) {
        Construction run = runStrategy(c.n, 0);
        std::vector<std::string> after(run.calls.begin() + 48, run.calls.end());
        EXPECT_EQ(after, c.calls) << c.n;
        EXPECT_EQ(run.x, c.n);
    }
}

TEST(Strategy, ExamplesTakeTheirSteps) {
    const double n = 2048 + 64 - 1, worst = n + n / 16384;
    struct Case {
        double x, y;
        int steps;
    } cases[] = {
        {0, 0, 16},
        {1, 0, 16},
        {5, 0, 17},
        {0, 1, 17},
        {0.5, 0, 21},
        {0, 0.25, 22},
        {3, 4, 19},
        {0.5, 0.5, 28},
        {16384, 16384, 18},
        {3 - 1e-8, 1, 19},
        {12.5, 6.75, 31},
        {5, 7, 20},
        {worst, worst, 44},
        {-1.0 / 32768, 0, 16},
        {0, -1.0 / 16384, 16},
    };
    for (const Case &c : cases) {
        Construction run = runStrategy(c.x, c.y);
        EXPECT_EQ(run.steps, c.steps) << c.x << " " << c.y;
        EXPECT_EQ(run.verdict, "accepted") << c.x << " " << c.y;
        EXPECT_EQ(run.outcome.out, std::to_string(EXPECTED_MARKER) + " 1.0000000000\n");
        EXPECT_EQ(run.outcome.status, 0);
    }
    EXPECT_EQ(runStrategy(0, 0).submitted, 0);
    EXPECT_EQ(runStrategy(1, 0).submitted, 2); // pow2[0]
}

TEST(Strategy, HalfIsDividedDownFromTheTopRung) {
    Construction run = runStrategy(0.5, 0);
    // u = 34 = (0, 8192); w = 36, ahead of u towards (16384, 0); z = 39, the rhombus corner away
    // from u; the parallel meets the y-axis at 40 = (0, 0.5), which is swung onto the x-axis.
    std::vector<std::string> expected = {
        "line 0 32", "circle 0 0 28", "intersect",      "circle 34 34 1", "line 34 30",
        "intersect", "circle 1 34 1", "circle 36 34 1", "intersect",      "line 1 39",
        "line 0 32", "intersect",     "line 0 1",       "circle 0 0 40",  "intersect"};
    std::vector<std::string> after(run.calls.begin() + 48, run.calls.end());
    EXPECT_EQ(after, expected);
    EXPECT_EQ(run.submitted, 41);
    EXPECT_EQ(run.steps, 21);
}

TEST(Strategy, TheDomainIsCoveredWithinFortyFourSteps) {
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> whole(0, 16384), count(0, 16383), pick(0, 5);
    auto coordinate = [&]() -> double {
        int w = whole(rng), c = count(rng);
        switch (pick(rng)) {
        case 0:
            return w;
        case 1:
            return w + c / 16384.0;
        case 2:
            return w + c / 16384.0 - 5e-12; // within the allowance: counts as the multiple
        case 3:
            return w + c / 16384.0 - 1e-9; // below it: the multiple under
        case 4:
            return std::uniform_real_distribution<double>(-1.0 / 16384, 0)(rng);
        // The upper edge; closer than half a unit in the last place, v + 1e-7 rounds to 16385.
        default:
            return 16385 - 1e-7 - 1e-10 * (c + 1);
        }
    };
    int most = 0;
    for (int i = 0; i < 3000; i += sweepStride) {
        double x = coordinate(), y = coordinate();
        Construction run = runStrategy(x, y);
        ASSERT_EQ(run.verdict, "accepted") << std::hexfloat << x << " " << y;
        ASSERT_EQ(run.steps, expectedSteps(x, y)) << std::hexfloat << x << " " << y;
        most = std::max(most, run.steps);
    }
    EXPECT_LE(most, 44);
    const double n = 2048 + 64 - 1, worst = n + n / 16384;
    EXPECT_EQ(runStrategy(worst, worst).steps, 44);
}

// Coordinates below -1/16384 are built from their magnitudes, at the same cost.
int signedSteps(double x, double y) {
    auto magnitude = [](double v) {
        int whole, fraction;
        split(v, whole, fraction);
        return whole < 0 || fraction < 0 ? -v : v;
    };
    return expectedSteps(magnitude(x), magnitude(y));
}

TEST(Strategy, NegativeTargetsCostWhatTheirMagnitudesCost) {
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> coordinate(-(16385 - 1e-7), 16385 - 1e-7);
    std::uniform_int_distribution<int> count(0, 16383), small(0, 3);
    int most = 0;
    for (int i = 0; i < 2000; i += sweepStride) {
        double v[2];
        for (double &c : v) {
            c = coordinate(rng);
            if (small(rng) == 0) c = -count(rng) / 16384.0; // an exact negative fraction
        }
        Construction run = runStrategy(v[0], v[1]);
        ASSERT_EQ(run.verdict, "accepted") << std::hexfloat << v[0] << " " << v[1];
        ASSERT_EQ(run.steps, signedSteps(v[0], v[1])) << std::hexfloat << v[0] << " " << v[1];
        most = std::max(most, run.steps);
    }
    EXPECT_LE(most, 44);
    const double n = 2048 + 64 - 1, worst = n + n / 16384;
    for (double sx : {-1, 1})
        for (double sy : {-1, 1}) {
            Construction run = runStrategy(sx * worst, sy * worst);
            EXPECT_EQ(run.steps, 44);
            EXPECT_EQ(run.x, sx * worst);
            EXPECT_NEAR(run.y, sy * worst, 1e-9);
        }
    EXPECT_EQ(runStrategy(-5, -7).steps, 20);
}

// Targets beyond the small plans' reach are built by point reflections: at most 30 steps, and an
// error below 5e-4 from the judge's own coordinates, so that each scores 1.
TEST(Strategy, LargeTargetsAreBuiltByReflections) {
    std::mt19937 rng(13);
    std::uniform_real_distribution<double> exponent(std::log2(16385.0), 31), unit(0, 1);
    std::uniform_int_distribution<int> kind(0, 5), count(0, 16383);
    auto magnitude = [&]() -> double {
        switch (kind(rng)) {
        case 0:
            return std::floor(std::exp2(exponent(rng))); // whole
        case 1:
            return std::exp2(exponent(rng));
        case 2:
            return 2147483648.0 - 1e-6 - unit(rng) * 1000; // near 2^31
        case 3:                                            // just below a multiple of 1/16384
            return std::floor(std::exp2(exponent(rng))) + count(rng) / 16384.0 - 1e-9;
        case 4:
            return unit(rng) * 16385; // a small coordinate beside a large one
        default:
            return 0;
        }
    };
    double worstError = 0;
    int most = 0;
    for (int i = 0; i < 3000; i += sweepStride) {
        double x = magnitude(), y = magnitude();
        if (std::max(x, y) < 16385) x = 16385 + unit(rng);
        if (kind(rng) < 3) x = -x;
        if (kind(rng) < 3) y = -y;
        if (kind(rng) == 0) std::swap(x, y);
        Construction run = runStrategy(x, y);
        ASSERT_EQ(run.outcome.out, std::to_string(EXPECTED_MARKER) + " 1.0000000000\n")
            << std::hexfloat << x << " " << y;
        ASSERT_LE(run.steps, 30) << std::hexfloat << x << " " << y;
        ASSERT_LT(std::hypot(run.x - x, run.y - y), 5e-4);
        worstError = std::max(worstError, run.error);
        most = std::max(most, run.steps);
    }
    std::printf("large targets: most steps %d, largest error %.3g\n", most, worstError);
    // The one that an earlier plan took 66 steps for, and the next one 37.
    EXPECT_LE(runStrategy(1332929873.4107213, -2132854690.4769826).steps, 30);
}

TEST(Strategy, TargetsThatCannotBeBuiltGetTheOriginAndAReason) {
    struct Case {
        double x, y;
        const char *reason;
    } cases[] = {
        {2147483648.0, 0, "x = 2147483648 cannot be built: its magnitude must be below 2^31"},
        {0, -2147483648.0, "y = -2147483648 cannot be built"},
        {NAN, 3, "x is not a number"},
        {2, -INFINITY, "y is infinite"},
        {1e300, NAN, "x = 1.0000000000000001e+300 cannot be built"},
    };
    for (const Case &c : cases) {
        Construction run = runStrategy(c.x, c.y);
        EXPECT_EQ(run.submitted, 0) << c.reason;
        EXPECT_EQ(run.steps, 0);
        EXPECT_EQ(run.outcome.status, 0);
        EXPECT_EQ(run.outcome.out.rfind("NOT OK with 0 steps", 0), 0u) << run.outcome.out;
        EXPECT_NE(run.outcome.err.find(c.reason), std::string::npos) << run.outcome.err;
        std::istringstream err(run.outcome.err);
        int reasons = 0;
        for (std::string line; std::getline(err, line);)
            reasons += line.find("cannot be built") != std::string::npos;
        EXPECT_EQ(reasons, 1);
    }
}

} // namespace
