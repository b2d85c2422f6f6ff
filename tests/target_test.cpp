// The two readings of a target: the judge's, which never refuses its input, and a contest's,
// which takes one line of two decimal reals below 2^31 and nothing else; and the target line a
// strategy is given, which reads back as the same doubles.
#include "target.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <string>

namespace {

// x and y as the judge reads text, from 0 before the read.
void judgeReads(const std::string &text, double &x, double &y) {
    x = y = 0;
    std::FILE *in = fmemopen(const_cast<char *>(text.data()), text.size(), "r");
    if (!in) in = std::fopen("/dev/null", "r"); // fmemopen refuses an empty buffer
    ASSERT_NE(in, nullptr);
    scanTarget(in, x, y);
    std::fclose(in);
}

bool same(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST(Target, TheJudgeReadsWhatScanfReadsAndAContestOnlyItsOwnForm) {
    const double below = std::nextafter(targetReach, 0);
    struct Case {
        std::string text;
        double x, y;  // as the judge reads it
        bool contest; // a contest's input
    } cases[] = {
        {"5 7\n", 5, 7, true},
        {"-0.5 2147483647.9999998\n", -0.5, below, true},
        {"", 0, 0, false},
        {"5", 5, 0, false},
        {"x 5\n", 0, 0, false},
        {"5 7 8\n", 5, 7, false},
        {"  5\n\t7", 5, 7, false},
        {"5 7\r\n", 5, 7, false},
        {"1e5 0\n", 1e5, 0, false},
        {"0x10 1\n", 16, 1, false},
        {"2147483648 0\n", targetReach, 0, false},
        {"0 -2147483648\n", 0, -targetReach, false},
        {"inf 0\n", INFINITY, 0, false},
        {".5 1\n", 0.5, 1, false},
        {"5. 1\n", 5, 1, false},
        {std::string(300, '1') + " 0\n", 1.1111111111111111e299, 0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        double x, y;
        judgeReads(c.text, x, y);
        EXPECT_DOUBLE_EQ(x, c.x);
        EXPECT_TRUE(same(y, c.y)) << y;
        double cx = 0, cy = 0;
        std::string why = readTarget(c.text, cx, cy);
        EXPECT_EQ(why.empty(), c.contest) << why;
        if (c.contest) {
            EXPECT_TRUE(same(cx, c.x) && same(cy, c.y));
        }
    }
    double x, y;
    judgeReads("nan -nan\n", x, y);
    EXPECT_TRUE(std::isnan(x) && std::isnan(y));
}

TEST(Target, TheTargetLineReadsBackAsTheSameDoubles) {
    const double values[] = {
        0.0,      -0.0,    0.1,     -DBL_MIN,     DBL_TRUE_MIN,
        -DBL_MAX, 1.0 / 3, 16384.5, -targetReach, std::nextafter(targetReach, 0),
        INFINITY, NAN};
    for (double x : values)
        for (double y : {-2.2250738585072014e-308, 1.7320508075688772}) {
            std::string line = targetLine(x, y);
            SCOPED_TRACE(line);
            ASSERT_EQ(line.back(), '\n');
            double sx, sy;
            judgeReads(line, sx, sy);
            EXPECT_TRUE(same(sx, x) || (std::isnan(x) && std::isnan(sx)));
            EXPECT_TRUE(same(sy, y));
            const char *s = line.c_str();
            double rx, ry;
            ASSERT_TRUE(readNumber(s, rx) && readNumber(s, ry));
            EXPECT_TRUE(same(rx, sx) || std::isnan(x));
            EXPECT_STREQ(s, "\n");
        }
}

} // namespace
