// construct-judge as a contest runs it: the verdicts of construct for every target, and, however
// the strategy misbehaves, one verdict line and status 0 within the wall limit, with no process of
// the strategy's left behind.
#include "child.h"
#include "trace_records.h"
#include "last_replies.h"

#include <algorithm>
#include <cerrno>
#include <cfloat>
#include <chrono>
#include <cmath>
#include <csignal>
#include <dirent.h>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace {

const std::string marker = std::to_string(EXPECTED_MARKER);
const std::string python = PYTHON_PATH, examples = SOURCE_DIR "/examples/";
// What a Python strategy of this repository reads besides the system's files.
const std::vector<std::string> pythonReads = {"--allow-read", SOURCE_DIR "/examples",
                                              "--allow-read", SOURCE_DIR "/clients/python",
                                              "--allow-read", SOURCE_DIR "/tests"};

std::vector<std::string> allTargets() {
    std::vector<std::string> out;
    DIR *dir = opendir(SOURCE_DIR "/targets");
    std::vector<std::string> files;
    while (dirent *e = dir ? readdir(dir) : nullptr) {
        std::string name = e->d_name;
        if (name.size() > 4 && name.substr(name.size() - 4) == ".txt") files.push_back(name);
    }
    if (dir) closedir(dir);
    for (const std::string &f : files) {
        std::ifstream in(SOURCE_DIR "/targets/" + f);
        for (std::string line; std::getline(in, line);)
            if (!line.empty() && line[0] != '#') out.push_back(line);
    }
    return out;
}

Outcome judge(std::vector<std::string> command, const std::string &target) {
    if (std::find(command.begin(), command.end(), python) != command.end())
        command.insert(command.begin(), pythonReads.begin(), pythonReads.end());
    return runProgram(JUDGE_PATH, target + "\n", command);
}

TEST(Relay, TheBuiltInStrategyGetsTheVerdictsOfConstruct) {
    std::vector<std::string> targets = allTargets();
    ASSERT_GT(targets.size(), 400u);
    for (size_t k = 0; k < targets.size(); k += sweepStride) {
        Outcome in = runProgram(CONSTRUCT_PATH, targets[k] + "\n");
        Outcome out = judge({STRATEGY_PATH}, targets[k]);
        ASSERT_EQ(out.out, in.out) << targets[k];
        ASSERT_EQ(out.status, 0) << targets[k];
    }
}

TEST(Relay, TheMidpointsAgreeWithTheirInProcessCounterpart) {
    for (std::string t : {"0.5 0", "0 0", "1 2", "nan 1"}) {
        std::string expected = runProgram(MIDPOINT_PATH, t + "\n").out;
        EXPECT_EQ(judge({MIDPOINT_STRATEGY_PATH}, t).out, expected) << t;
        EXPECT_EQ(judge({python, examples + "midpoint.py"}, t).out, expected) << t;
    }
    EXPECT_EQ(judge({python, examples + "midpoint.py"}, "0.5 0").out, marker + " 1.0000000000\n");
    for (std::string t : {"13 0", "-13 0", "0 0", "1048576 0"})
        EXPECT_EQ(judge({python, examples + "whole_numbers.py"}, t).out, marker + " 1.0000000000\n")
            << t;
}

TEST(Relay, TheTraceIsTheOneOfConstructTrace) {
    std::string file = testing::TempDir() + "relay-trace.txt";
    for (std::string t : {"5 7", "-3.25 16000.5", "inf 0"}) {
        Outcome o = judge({"--trace", file, STRATEGY_PATH}, t);
        std::ifstream in(file);
        std::stringstream trace;
        trace << in.rdbuf();
        std::string expected;
        std::istringstream err(runProgram(TRACE_PATH, t + "\n").err);
        for (std::string line; std::getline(err, line);)
            if (recordOfLine(line.c_str())) expected += line + "\n";
        EXPECT_EQ(trace.str(), expected) << t;
    }
}

bool gone(int pid) { return kill(pid, 0) != 0 && errno == ESRCH; }

struct Case {
    std::vector<std::string> command;
    std::string target, verdict;
    double wall = 1; // seconds
    // The judge's options: the cases that start processes run in the box and unconfined, where
    // the judge's own cleaning up is what they test.
    std::vector<std::string> options = {};
};
const std::vector<std::string> unconfined = {"--unconfined"};

const std::string broken = "NOT OK: protocol broken at message 1: ";
const std::string timeLimit = "NOT OK: time limit: no answer within 1 s\n",
                  silent = "NOT OK: time limit: no answer within 1 s; no message came: is each "
                           "line flushed?\n";

TEST(Relay, EveryMisbehaviourEndsInOneVerdictWithNothingLeft) {
    const std::string cpp = MISBEHAVING_PATH, py = SOURCE_DIR "/tests/misbehaving_strategy.py";
    const Case cases[] = {
        {{cpp, "unknown"}, "0 0", broken + "an unknown word in \"jump 1 2\"\n"},
        {{cpp, "missing"}, "0 0", broken + "a missing field in \"line 0\"\n"},
        {{cpp, "extra"}, "0 0", broken + "an extra field in \"done 1 2\"\n"},
        {{cpp, "not-number"},
         "0 0",
         broken + "a field that is not a decimal integer in \"line 0 x\"\n"},
        {{cpp, "out-of-range"},
         "0 0",
         broken + "an index outside the signed 32-bit range in \"done 2147483648\"\n"},
        {{cpp, "spacing"},
         "0 0",
         broken + "fields not separated by single spaces in \"line  0 1\"\n"},
        {{cpp, "empty"}, "0 0", broken + "an empty line in \"\"\n"},
        {{cpp, "unterminated"},
         "0 0",
         broken + "a last line without its line feed in \"done 1\"\n"},
        {{cpp, "carriage-return"},
         "0 0",
         broken + "a carriage return (a line ends with a line feed alone) in \"line 0 1\\r\"\n"},
        {{cpp, "nul"}, "0 0", broken + "a NUL byte in \"line 0\\x00\"\n"},
        {{cpp, "long"},
         "0 0",
         broken + "a line longer than 128 bytes in \"" + std::string(40, '7') + "...\"\n"},
        {{cpp, "huge-line"},
         "0 0",
         broken + "a line longer than 128 bytes in \"" + std::string(40, 'x') + "...\"\n"},
        {{cpp, "silence"}, "0 0", silent},
        {{cpp, "sleep"}, "0 0", silent},
        {{cpp, "spin"}, "0 0", silent},
        {{cpp, "no-read"}, "0 0", timeLimit},
        {{cpp, "group"}, "0 0", silent},
        {{cpp, "group"}, "0 0", silent, 1, unconfined},
        {{cpp, "flood-out"},
         "0 0",
         "NOT OK: flood: more than 64 MiB on the strategy's standard output\n",
         30},
        {{cpp, "flood-err"},
         "0 0",
         "NOT OK: flood: more than 16 MiB on the strategy's standard error\n"},
        {{cpp, "exit"}, "0 0", "NOT OK: no answer: the strategy exited with status 3\n"},
        {{cpp, "signal"},
         "0 0",
         "NOT OK: no answer: the strategy was killed by signal 11 (Segmentation fault)\n"},
        {{cpp, "million"}, "1 0", marker + " 1.0000000000\n", 30},
        {{cpp, "linger"}, "0 0", "NOT OK: no answer: the strategy closed its standard output\n"},
        {{cpp, "orphan"}, "0 0", "NOT OK: no answer: the strategy exited with status 0\n"},
        {{cpp, "orphan"},
         "0 0",
         "NOT OK: no answer: the strategy exited with status 0\n",
         1,
         unconfined},
        {{cpp, "orphan-done"}, "0 0", marker + " 1.0000000000\n"},
        {{cpp, "orphan-done"}, "0 0", marker + " 1.0000000000\n", 1, unconfined},
        {{python, py, "unknown"}, "0 0", broken + "an unknown word in \"jump 1 2\"\n"},
        {{python, py, "missing"}, "0 0", broken + "a missing field in \"circle 0 1\"\n"},
        {{python, py, "not-number"},
         "0 0",
         broken + "a field that is not a decimal integer in \"done one\"\n"},
        {{python, py, "huge-line"},
         "0 0",
         broken + "a line longer than 128 bytes in \"" + std::string(40, 'x') + "...\"\n"},
        {{python, py, "sleep"}, "0 0", silent},
        {{python, py, "spin"}, "0 0", silent},
        {{python, py, "flood-err"},
         "0 0",
         "NOT OK: flood: more than 16 MiB on the strategy's standard error\n"},
        {{python, py, "exit"}, "0 0", "NOT OK: no answer: the strategy exited with status 3\n"},
        {{python, py, "signal"},
         "0 0",
         "NOT OK: no answer: the strategy was killed by signal 9 (Killed)\n"},
        {{python, py, "linger"},
         "0 0",
         "NOT OK: no answer: the strategy closed its standard output\n"},
        {{python, py, "orphan"}, "0 0", "NOT OK: no answer: the strategy exited with status 0\n"},
        {{python, py, "orphan"},
         "0 0",
         "NOT OK: no answer: the strategy exited with status 0\n",
         1,
         unconfined},
    };
    int run = 0;
    for (const Case &c : cases) {
        std::string what = c.command[c.command.size() - 1] +
                           (c.command[0] == python ? " (Python)" : "") +
                           (c.options.empty() ? "" : " " + c.options[0]);
        SCOPED_TRACE(what);
        std::vector<std::string> args = c.options;
        args.insert(args.end(), {"--wall-seconds", std::to_string(c.wall)});
        args.insert(args.end(), c.command.begin(), c.command.end());
        // An argument that the strategy ignores and its processes keep: none may hold it after.
        std::string token = "relay-run-" + std::to_string(getpid()) + "-" + std::to_string(++run);
        args.push_back(token);
        auto start = std::chrono::steady_clock::now();
        Outcome o = judge(args, c.target);
        double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_EQ(o.out, c.verdict);
        EXPECT_EQ(o.status, 0);
        EXPECT_LT(seconds, c.wall + 2);
        std::istringstream err(o.err);
        int pids = 0;
        for (std::string line; std::getline(err, line);) {
            EXPECT_TRUE(line.rfind("strategy: ", 0) == 0 || line.rfind("judge: ", 0) == 0 ||
                        line.rfind("client: ", 0) == 0)
                << line.substr(0, 80);
            int pid;
            if (std::sscanf(line.c_str(), "strategy: pid %d", &pid) == 1) {
                ++pids;
                // Unconfined, the pids are the machine's; in a box, the box's own.
                if (!c.options.empty()) {
                    EXPECT_TRUE(gone(pid)) << "pid " << pid << " outlived the judge";
                }
            }
        }
        EXPECT_FALSE(processWith(token)) << "a process of the strategy's outlived the judge";
        EXPECT_GE(pids, 1);
        if (what.rfind("orphan", 0) == 0 || what == "group") {
            EXPECT_GE(pids, 2);
        }
        // At most 64 KiB of the child's standard error, then one line for the rest.
        EXPECT_LT(o.err.size(), 80000u);
        if (what.rfind("flood-err", 0) == 0) {
            EXPECT_NE(o.err.find("more bytes dropped"), std::string::npos);
        }
    }
}

// A miss by the largest errors: the line as its format prints it, every digit, from the judge
// in process and from construct-judge.
TEST(Relay, AMissByTheLargestErrorIsPrintedWhole) {
    const struct {
        std::string target;
        double error;
    } cases[] = {{"1e300 5", 1e300},
                 {"5 -1e300", 1e300},
                 {"1.7976931348623157e308 0", DBL_MAX},
                 {"-1.7976931348623157e308 -1.7976931348623157e308", INFINITY}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.target);
        std::vector<char> line(1024);
        std::snprintf(line.data(), line.size(), "NOT OK with 0 steps and error %.10lf\n", c.error);
        EXPECT_EQ(runProgram(CONSTRUCT_PATH, c.target + "\n").out, line.data());
        EXPECT_EQ(runProgram(TRACE_PATH, c.target + "\n").out, line.data());
        EXPECT_EQ(judge({STRATEGY_PATH}, c.target).out, line.data());
    }
    // DBL_MAX has 309 whole digits.
    EXPECT_EQ(runProgram(CONSTRUCT_PATH, "1.7976931348623157e308 0\n").out.size(), 351u);
}

// The judge's standard output as a stream: when the verdict line came and when the judge ended,
// in seconds from its start.
struct Timed {
    std::string out, err;
    double verdictAt = -1, endedAt = -1;
};

Timed timedJudge(std::vector<std::string> args, const std::string &target) {
    if (std::find(args.begin(), args.end(), python) != args.end())
        args.insert(args.begin(), pythonReads.begin(), pythonReads.end());
    args.insert(args.begin(), JUDGE_PATH);
    std::FILE *in = std::tmpfile(), *err = std::tmpfile();
    std::fputs((target + "\n").c_str(), in);
    std::fflush(in);
    std::rewind(in);
    int out[2];
    if (pipe(out) != 0) return {};
    auto start = std::chrono::steady_clock::now();
    auto since = [&] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    pid_t pid = fork();
    if (pid == 0) {
        dup2(fileno(in), 0), dup2(out[1], 1), dup2(fileno(err), 2);
        close(out[0]), close(out[1]);
        std::vector<char *> argv;
        for (std::string &a : args) argv.push_back(&a[0]);
        argv.push_back(nullptr);
        execv(JUDGE_PATH, argv.data());
        _exit(127);
    }
    close(out[1]);
    Timed t;
    char buf[4096];
    for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) {
        t.out.append(buf, size_t(n));
        if (t.verdictAt < 0 && t.out.find('\n') != std::string::npos) t.verdictAt = since();
    }
    close(out[0]);
    waitpid(pid, nullptr, 0);
    t.endedAt = since();
    std::fclose(in);
    t.err = readAll(err);
    return t;
}

TEST(Relay, AStrategysLastWordsAfterTheVerdictArePassedOn) {
    const std::string cpp = MISBEHAVING_PATH, py = SOURCE_DIR "/tests/misbehaving_strategy.py";
    // A line written a moment after done, and one that Python holds in its buffer until it ends
    // at the end of its input.
    for (auto command : {std::vector<std::string>{cpp, "last-words"},
                         std::vector<std::string>{python, py, "last-words"}}) {
        SCOPED_TRACE(command[0]);
        Timed t = timedJudge(command, "1 0");
        EXPECT_EQ(t.out, marker + " 1.0000000000\n");
        EXPECT_NE(t.err.find("strategy: last words\n"), std::string::npos) << t.err;
    }
    // One that never ends gets its verdict at once and is ended a tenth of a second later.
    Timed t = timedJudge({cpp, "done-forever"}, "1 0");
    EXPECT_EQ(t.out, marker + " 1.0000000000\n");
    EXPECT_GE(t.endedAt - t.verdictAt, 0.05);
    EXPECT_LT(t.endedAt - t.verdictAt, 0.4);
}

TEST(Relay, RepliesBeforeTheMessageThatEndsTheRunReachTheStrategyFirst) {
    for (const LastRepliesCase &c : lastRepliesCases) {
        SCOPED_TRACE(c.line);
        std::vector<std::string> command = {"--wall-seconds", "30", MISBEHAVING_PATH};
        command.insert(command.end(), c.args.begin(), c.args.end());
        Outcome o = judge(command, c.target);
        EXPECT_EQ(o.out, c.line[0] == ' ' ? marker + c.line : c.line);
        EXPECT_NE(o.err.find("strategy: " + c.replies), std::string::npos) << o.err;
    }
}

TEST(Relay, WhatPreventsJudgingIsStatusTwo) {
    for (std::vector<std::string> args : {std::vector<std::string>{},
                                          {"--wall-seconds"},
                                          {"--wall-seconds", "-1", "x"},
                                          {"--bogus", "x"},
                                          {"/nonexistent/strategy"},
                                          {"--trace", "/nonexistent/t", "x"}}) {
        Outcome o = runProgram(JUDGE_PATH, "0 0\n", args);
        EXPECT_EQ(o.status, 2) << (args.empty() ? "" : args[0]);
        EXPECT_EQ(o.out, "");
        EXPECT_NE(o.err.find("construct-judge: "), std::string::npos) << o.err;
    }
}

// Where the judge's own hard limits are lower than the strategy's would be (a shared judging
// host's "ulimit -v 262144", say), it keeps them, says which in one line each, and judges; its
// verdicts go by them.
TEST(Relay, InheritedHardLimitsAreKeptAndSaid) {
    struct Case {
        int resource;
        rlim_t hard;
        std::string strategy, verdict, line;
    } cases[] = {
        {RLIMIT_AS, rlim_t(256) << 20, STRATEGY_PATH, marker + " 1.0000000000\n",
         "judge: this judge's hard limit of address space (RLIMIT_AS) is 256 MiB, below the "
         "5120 MiB it would set: the strategy runs under 256 MiB\n"},
        {RLIMIT_NOFILE, 32, STRATEGY_PATH, marker + " 1.0000000000\n",
         "judge: this judge's hard limit of descriptors (RLIMIT_NOFILE) is 32, below the 64 it "
         "would set: the strategy runs under 32\n"},
        {RLIMIT_CPU, 1, MISBEHAVING_PATH, "NOT OK: limit: CPU time of 1 s used up\n",
         "judge: this judge's hard limit of CPU time (RLIMIT_CPU) is 1 s, below the 11 s it "
         "would set: the strategy runs under 1 s\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        // A sanitizer's run-time cannot start under a tight address space.
        if (c.resource == RLIMIT_AS && underSanitizer) continue;
        Outcome o = inChild(
            [&] {
                rlimit r = {c.hard, c.hard};
                if (setrlimit(c.resource, &r) != 0) _exit(99);
                execl(JUDGE_PATH, JUDGE_PATH, c.strategy.c_str(), "spin", (char *)nullptr);
                _exit(127);
            },
            "5 7\n");
        EXPECT_EQ(o.status, 0) << o.err;
        EXPECT_EQ(o.out, c.verdict) << o.err;
        EXPECT_NE(o.err.find(c.line), std::string::npos) << o.err;
    }
}

// The options end at the program's name or at "--": every word after is the program's, however
// it looks. An option is known by its whole name, and takes its value after "=" too.
TEST(Relay, TheOptionsEndAtTheProgramAndGoByTheirWholeNames) {
    // Accepted only when the judge has left it both of its arguments.
    const std::vector<std::string> shell = {
        "/bin/sh", "-c", "[ \"$*\" = '--no-box --' ] && echo 'done 1'", "sh", "--no-box", "--"};
    struct Case {
        std::vector<std::string> options;
        bool withShell;
        int status;
        std::string out, err;
    } cases[] = {
        {{}, true, 0, marker + " 1.0000000000\n", ""},
        {{"--wall-seconds=5", "--"}, true, 0, marker + " 1.0000000000\n", ""},
        {{"--", "--help"}, false, 2, "", "construct-judge: cannot start --help: "},
        {{"--wall", "5"}, true, 2, "", "construct-judge: unknown option --wall\n"},
    };
    for (const Case &c : cases) {
        std::vector<std::string> args = c.options;
        if (c.withShell) args.insert(args.end(), shell.begin(), shell.end());
        Outcome o = judge(args, "1 0");
        EXPECT_EQ(o.status, c.status) << args[0];
        EXPECT_EQ(o.out, c.out) << args[0];
        EXPECT_EQ(o.err.rfind(c.err, 0), 0u) << o.err;
    }
}

} // namespace
