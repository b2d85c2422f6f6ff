// The program under fire: hostile standard input, and strategies that submit or name points that
// do not exist. Every run that reaches a verdict prints exactly one verdict line and exits with 0.
#include "child.h"

#include <gtest/gtest.h>
#include <random>
#include <regex>
#include <string>

namespace {

const std::regex verdictLine("(Index not OK|NOT OK with [0-9]+ steps and error [-a-z0-9.]+|" +
                             std::to_string(EXPECTED_MARKER) + " [01]\\.[0-9]{10})\n");

void expectOneVerdict(const Outcome &o, const std::string &what) {
    EXPECT_EQ(o.status, 0) << what;
    EXPECT_TRUE(std::regex_match(o.out, verdictLine)) << what << ": " << o.out;
    EXPECT_EQ(o.err.find("runtime error"), std::string::npos) << what << ": " << o.err;
    EXPECT_EQ(o.err.find("Sanitizer"), std::string::npos) << what << ": " << o.err;
}

TEST(Hostile, AnyInputGetsOneVerdictLine) {
    std::vector<std::string> inputs = {
        "",
        " ",
        "\n\n",
        "garbage",
        "5 7 junk",
        "nan nan",
        "-nan 1",
        "inf -inf",
        "INF 3",
        "1e400 1e400",
        "-1e400 5",
        "1e-400 3",
        "-0 -0",
        "0x1p+10 0x1.8p1",
        "0x 5",
        "2147483647.9999999 1",
        "2147483648 0",
        "16384.99999999 16384.99999999",
        "-16384.9999999 -16384.9999999",
        "1e300 -1e300",
        "4.9e-324 -4.9e-324",
        std::string(3, '\0'),
        std::string(1 << 20, '7'),
        "5 " + std::string(100000, '9'),
        "0." + std::string(5000, '0') + "1 2",
    };
    std::mt19937 rng(99);
    const char *tokens[] = {"0",     "-",    "+", ".",  "e",  "5", "1e9",        "nan",
                            "inf",   "0x1f", " ", "\t", "\n", "x", "2147483647", "-2147483649.5",
                            "16385", "1e-7"};
    for (int i = 0; i < 300 / sweepStride + 20; ++i) {
        std::string s;
        int n = std::uniform_int_distribution<int>(0, 12)(rng);
        for (int k = 0; k < n; ++k) {
            if (rng() % 8 == 0)
                s += char(rng() % 256); // a binary byte
            else
                s += tokens[rng() % (sizeof tokens / sizeof *tokens)];
        }
        inputs.push_back(s);
    }
    for (const std::string &input : inputs)
        expectOneVerdict(runProgram(CONSTRUCT_PATH, input), "input '" + input.substr(0, 40) + "'");
}

TEST(Hostile, MisbehavingStrategiesStillGetOneVerdictLine) {
    struct Case {
        int scenario;
        std::string line; // empty: any verdict line
    } cases[] = {
        {0, "Index not OK\n"},
        {1, "Index not OK\n"},
        {2, "Index not OK\n"},
        {3, "Index not OK\n"},
        {4, ""},
        {5, std::to_string(EXPECTED_MARKER) + " 1.0000000000\n"},
        {6, std::to_string(EXPECTED_MARKER) + " 0.0000000000\n"},
        {7, ""},
    };
    for (const Case &c : cases) {
        std::string what = "scenario " + std::to_string(c.scenario);
        Outcome o = runProgram(HOSTILE_PATH, std::to_string(c.scenario) + "e-6 0");
        expectOneVerdict(o, what);
        if (!c.line.empty()) {
            EXPECT_EQ(o.out, c.line) << what;
        }
    }
    Outcome silent = runProgram(HOSTILE_PATH, "50e-6 0");
    EXPECT_EQ(silent.out, "");
    EXPECT_EQ(silent.status, 0);
}

} // namespace
