// The judge as a contest system runs it: the interactor and a submission connected by two pipes,
// as the problem package format says (INPUT ANSWER FEEDBACK_DIR, exit 42 or 43, feedback files);
// and a package written by tools/package, its interactor built from the package alone with c++,
// each of its submissions judged as its folder promises.
#include "last_replies.h"

#include <algorithm>
#include <cfloat>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <regex>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

struct Exchange {
    int validator = -1, submission = -1; // wait statuses
    bool timedOut = false;               // the submission was killed at the time limit
    std::string judgeMessage, teamMessage, score, scoreName;
    bool hasScore = false;
    std::string stderrText; // the validator's
    std::string submissionErrors;
};

pid_t start(const std::vector<std::string> &args, int in, int out, int close1, int close2,
            const std::string &errors = "") {
    pid_t pid = fork();
    if (pid == 0) {
        dup2(in, 0), dup2(out, 1);
        if (!errors.empty()) {
            int fd = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(fd, 2), close(fd);
        }
        for (int fd : {in, out, close1, close2}) close(fd);
        std::vector<char *> argv;
        for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    return pid;
}

std::string slurp(const std::string &path, bool *exists = nullptr) {
    std::ifstream in(path);
    if (exists) *exists = bool(in);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The validator and the submission on two pipes; the submission is killed after seconds, as a
// contest system's time limit does.
Exchange exchange(std::vector<std::string> validator, const std::vector<std::string> &submission,
                  const std::string &feedback, double seconds = 10) {
    mkdir(feedback.c_str(), 0755);
    for (const char *f :
         {"judgemessage.txt", "teammessage.txt", "score.txt", "score_multiplier.txt"})
        std::remove((feedback + "/" + f).c_str());
    int toValidator[2], toSubmission[2];
    pipe(toValidator), pipe(toSubmission);
    std::string errors = feedback + ".stderr", submissionErrors = feedback + ".submission-stderr";
    pid_t s = start(submission, toSubmission[0], toValidator[1], toValidator[0], toSubmission[1],
                    submissionErrors);
    pid_t v =
        start(validator, toValidator[0], toSubmission[1], toValidator[1], toSubmission[0], errors);
    for (int fd : {toValidator[0], toValidator[1], toSubmission[0], toSubmission[1]}) close(fd);
    Exchange e;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (waitpid(s, &e.submission, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(s, SIGKILL);
            waitpid(s, &e.submission, 0);
            e.timedOut = true;
            break;
        }
        usleep(2000);
    }
    waitpid(v, &e.validator, 0);
    std::string dir = feedback.back() == '/' ? feedback : feedback + "/";
    e.judgeMessage = slurp(dir + "judgemessage.txt");
    e.teamMessage = slurp(dir + "teammessage.txt");
    bool multiplier = false;
    e.score = slurp(dir + "score.txt", &e.hasScore);
    if (e.hasScore) e.scoreName = "score.txt";
    std::string m = slurp(dir + "score_multiplier.txt", &multiplier);
    if (multiplier) e.score = m, e.hasScore = true, e.scoreName = "score_multiplier.txt";
    e.stderrText = slurp(errors);
    e.submissionErrors = slurp(submissionErrors);
    return e;
}

int exitOf(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

std::string write(const std::string &name, const std::string &text, mode_t mode = 0644) {
    std::string path = testing::TempDir() + name;
    std::ofstream(path) << text;
    chmod(path.c_str(), mode);
    return path;
}

TEST(Interactor, JudgesASubmissionThroughTwoPipes) {
    std::string in = write("contest-5-7.in", "5 7\n"), ans = write("contest.ans", "");
    std::string feedback = testing::TempDir() + "contest-feedback";
    const std::string py = "python3";
    struct Case {
        std::vector<std::string> submission;
        int exit;
        std::string judge; // the start of judgemessage.txt
        double seconds = 10;
    } cases[] = {
        {{STRATEGY_PATH}, 42, "accepted: score 1, 20 steps, error 0\n"},
        // A point off the target is an answer: it scores 0, and no system drops the others.
        {{py, "-c", "import sys; sys.stdin.readline(); print('done 0', flush=True)"},
         42,
         "score 0: the point submitted lies 8.60233 from the target (0.001 or more), after "
         "0 steps\nthe judge's verdict: NOT OK with 0 steps and error 8.6023252670\n"},
        {{py, "-c", "import sys; sys.stdin.readline(); print('done 99', flush=True)"},
         43,
         "wrong answer: point 99 does not exist, after 0 steps\n"},
        {{py, "-c", "import sys; sys.stdin.readline()"},
         43,
         "wrong answer: no answer: the submission closed its output without done\n"},
        {{py, "-c", "import os; os.abort()"}, 43, "wrong answer: no answer: the submission closed"},
        {{py, "-c", "import sys; sys.stdin.readline(); print('target is 5 7', flush=True)"},
         43,
         "wrong answer: protocol broken at message 1: an unknown word in \"target is 5 7\"\n"},
        {{py, "-c",
          "import sys, os; sys.stdin.readline(); b = b'line 0 1\\n' * 65536\nwhile "
          "True: os.write(1, b)"},
         43,
         "wrong answer: flood: more than 64 MiB of the submission's output\n",
         60}, // a sanitizer's build reads 64 MiB slowly
        {{py, "-c", "import sys\nsys.stdin.readline()\nwhile True: pass"},
         43,
         "wrong answer: no answer: the submission closed its output without done\n",
         1},
        // It never reads its replies, and closes its input: the judge's write meets EPIPE.
        {{py, "-c",
          "import os, time; os.close(0); os.write(1, b'line 0 1\\nline 0 1\\nintersect\\n'); "
          "time.sleep(1)"},
         43,
         "wrong answer: no answer: the submission closed its input"},
    };
    for (const Case &c : cases) {
        for (std::string dir : {feedback, feedback + "/"}) {
            SCOPED_TRACE(c.submission.back() + " with " + dir);
            Exchange e =
                exchange({INTERACTOR_PATH, in, ans, dir}, c.submission, feedback, c.seconds);
            EXPECT_EQ(exitOf(e.validator), c.exit);
            EXPECT_EQ(e.judgeMessage.rfind(c.judge, 0), 0u) << e.judgeMessage;
            EXPECT_EQ(e.judgeMessage.find("nan"), std::string::npos) << e.judgeMessage;
            EXPECT_EQ(e.hasScore, c.exit == 42);
            EXPECT_EQ(e.teamMessage, e.judgeMessage.substr(0, e.judgeMessage.find('\n') + 1));
        }
    }
}

TEST(Interactor, RepliesBeforeTheMessageThatEndsTheRunReachTheSubmissionFirst) {
    std::string ans = write("contest.ans", ""), feedback = testing::TempDir() + "contest-last";
    for (const LastRepliesCase &c : lastRepliesCases) {
        SCOPED_TRACE(c.line);
        std::string in = write("contest-last.in", c.target + "\n");
        std::vector<std::string> submission = {MISBEHAVING_PATH};
        submission.insert(submission.end(), c.args.begin(), c.args.end());
        Exchange e = exchange({INTERACTOR_PATH, in, ans, feedback}, submission, feedback, 30);
        EXPECT_EQ(exitOf(e.validator), c.exit);
        if (c.exit == 43) {
            EXPECT_NE(e.judgeMessage.find("the judge's verdict: " + c.line), std::string::npos)
                << e.judgeMessage;
        }
        EXPECT_NE(e.submissionErrors.find(c.replies), std::string::npos) << e.submissionErrors;
    }
}

// 79 steps of an empty window, then the seed (1, 0): accepted, with the score those steps leave.
const char *slowSeed = "import sys\nsys.stdin.readline()\nfor _ in range(79):\n"
                       "    print('intersect', flush=True); sys.stdin.readline()\n"
                       "print('done 1', flush=True)";

TEST(Interactor, ScoresPassFailAndSamplesAsTheirOptionsSay) {
    std::string in = write("contest-1-0.in", "1 0\n"), ans = write("contest.ans", "");
    std::string feedback = testing::TempDir() + "contest-options";
    std::vector<std::string> slow = {"python3", "-c", slowSeed};
    std::vector<std::string> origin = {"python3", "-c",
                                       "import sys; sys.stdin.readline(); print('done 0')"};
    struct Case {
        std::vector<std::string> options;
        int exit;
        std::string judge, score; // score: the file's name and text, or "" for none
        std::vector<std::string> submission = {};
    } cases[] = {
        {{}, 42, "score 0: the point submitted lies 1 from", "score.txt 0.0000000000\n", origin},
        {{"--score-file", "score_multiplier.txt"},
         42,
         "score 0: the point submitted lies 1 from",
         "score_multiplier.txt 0.0000000000\n",
         origin},
        {{"--max-steps", "45"}, 43, "wrong answer: the point submitted lies 1 from", "", origin},
        {{}, 42, "accepted: score 0.711, 79 steps, error 0\n", "score.txt 0.7110000000\n"},
        {{"--score-file", "score_multiplier.txt"},
         42,
         "accepted: score 0.711",
         "score_multiplier.txt 0.7110000000\n"},
        {{"--no-score"}, 42, "accepted: score 0.711", ""},
        {{"--max-steps", "79"}, 42, "accepted: 79 steps (at most 79), error 0\n", ""},
        {{"--max-steps", "78"},
         43,
         "wrong answer: the point is at the target (error 0), but after 79 steps, more than 78\n",
         ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.judge);
        std::vector<std::string> args = {INTERACTOR_PATH, in, ans, feedback};
        args.insert(args.end(), c.options.begin(), c.options.end());
        Exchange e = exchange(args, c.submission.empty() ? slow : c.submission, feedback);
        EXPECT_EQ(exitOf(e.validator), c.exit);
        EXPECT_EQ(e.judgeMessage.rfind(c.judge, 0), 0u) << e.judgeMessage;
        EXPECT_EQ(e.hasScore ? e.scoreName + " " + e.score : "", c.score);
    }
}

// What prevents judging is no verdict: exit 1 with the reason, also for an input that does not
// hold exactly one target that the package's validator would take.
TEST(Interactor, CannotJudgeWithoutOneValidTargetOrFeedbackFolder) {
    std::string ans = write("contest.ans", ""), feedback = testing::TempDir() + "contest-bad";
    mkdir(feedback.c_str(), 0755);
    struct Case {
        std::string input, why;
    } cases[] = {
        {"", "the input is empty"},
        {"5 7", "does not end with a line feed"},
        {"5\n", "not two numbers separated by one space"},
        {"5 7\n8 9\n", "more than one line"},
        {"5  7\n", "not two decimal reals"},
        {"1e5 0\n", "not two decimal reals"},
        {"nan 0\n", "not two decimal reals"},
        {"2147483648 0\n", "below 2^31"},
        {"5 7 8\n", "not two decimal reals"},
        {"5 7\r\n", "not two decimal reals"},
        {std::string(300, '1') + " 0\n", "more than 256 bytes"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.input);
        std::string in = write("contest-bad.in", c.input);
        Exchange e = exchange({INTERACTOR_PATH, in, ans, feedback}, {STRATEGY_PATH}, feedback);
        EXPECT_EQ(exitOf(e.validator), 1);
        EXPECT_NE(e.stderrText.find(c.why), std::string::npos) << e.stderrText;
    }
    std::string in = write("contest-5-7.in", "5 7\n");
    for (auto args :
         {std::vector<std::string>{INTERACTOR_PATH, "/no/such/input", ans, feedback},
          std::vector<std::string>{INTERACTOR_PATH, in, ans, "/no/such/folder"},
          std::vector<std::string>{INTERACTOR_PATH, in, ans, feedback, "--max-step", "4"},
          std::vector<std::string>{INTERACTOR_PATH, in, ans, feedback, "--max-steps", "-1"}}) {
        Exchange bad = exchange(args, {STRATEGY_PATH}, feedback);
        EXPECT_EQ(exitOf(bad.validator), 1) << args[1] << " " << args[3];
    }
}

// A miss by a huge error: judgemessage.txt carries the judge's whole line, every digit. The
// input holds a target within bounds, so the submission builds the far point itself: 1,020 point
// reflections P' = 2P - S through the origin S double its distance each step, to 2^1020.
TEST(Interactor, AMissByAHugeErrorIsToldWhole) {
    std::string in = write("contest-far.in", "0 0\n");
    std::string ans = write("contest.ans", ""), feedback = testing::TempDir() + "contest-far";
    std::string doubling =
        write("contest-doubling.py",
              "import sys\n"
              "sys.stdin.readline()\n"
              "s, p = 0, 1\n"
              "for _ in range(1020):\n"
              "    print('line %d %d' % (s, p)); print('circle %d %d %d' % (p, p, s))\n"
              "    print('intersect', flush=True)\n"
              "    f = sys.stdin.readline().split()\n"
              "    far = max((float(f[k + 1]), int(f[k])) for k in (1, 4))\n"
              "    p = far[1]\n"
              "print('done %d' % p, flush=True)\n");
    Exchange e = exchange({INTERACTOR_PATH, in, ans, feedback}, {"python3", doubling}, feedback);
    EXPECT_EQ(exitOf(e.validator), 42) << e.stderrText;
    std::smatch m;
    EXPECT_TRUE(std::regex_search(
        e.judgeMessage, m,
        std::regex(
            "the judge's verdict: NOT OK with 1020 steps and error [0-9]{300,}\\.[0-9]{10}\n")))
        << e.judgeMessage.substr(0, 200);
}

std::string run(const std::string &command) {
    std::string out;
    std::FILE *p = popen(command.c_str(), "r");
    char buf[4096];
    for (size_t n; p && (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    int status = p ? pclose(p) : -1;
    return exitOf(status) == 0 ? out : "FAILED: " + out;
}

bool exists(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// What a submission's folder promises, checked on a few cases (with the arguments that the cases'
// group gives the validator): scoring, full score in accepted and less in partially_accepted;
// pass-fail, accepted or not.
void checkFolder(const std::string &pkg, const std::string &folder, const std::string &program,
                 const std::vector<std::pair<std::string, std::string>> &cases,
                 const std::string &feedback, bool scoring) {
    SCOPED_TRACE(folder + " " + program);
    int accepted = 0, wrong = 0, crashed = 0, slow = 0;
    bool belowFull = false, scoreless = false;
    for (const auto &[c, flag] : cases) {
        std::vector<std::string> submission = {program};
        if (program.size() > 3 && program.compare(program.size() - 3, 3, ".py") == 0)
            submission = {"python3", program};
        std::vector<std::string> validator = {pkg + "/run", c + ".in", c + ".ans", feedback};
        if (!flag.empty()) validator.push_back(flag);
        Exchange e = exchange(validator, submission, feedback, 1.5);
        int v = exitOf(e.validator);
        ASSERT_TRUE(v == 42 || v == 43) << c << ": " << e.validator << " " << e.stderrText;
        // The contest system's order: its time limit, then a crash, then the validator's word.
        if (e.timedOut) {
            ++slow;
        } else if (exitOf(e.submission) != 0) {
            ++crashed;
        } else if (v == 42) {
            ++accepted;
            belowFull = belowFull || (e.hasScore && e.score != "1.0000000000\n");
            if (!scoring) {
                EXPECT_FALSE(e.hasScore) << c;
            }
            scoreless = scoreless || (!e.hasScore && flag.empty());
        } else {
            ++wrong;
        }
        EXPECT_FALSE(e.hasScore && (v != 42 || !flag.empty())) << c;
    }
    int n = int(cases.size());
    if (folder == "accepted") {
        EXPECT_EQ(accepted, n);
        EXPECT_FALSE(belowFull);
    } else if (folder == "partially_accepted") {
        EXPECT_TRUE(accepted == n && belowFull);
    } else if (folder == "wrong_answer") {
        EXPECT_TRUE(wrong > 0 && wrong + accepted == n);
    } else if (folder == "run_time_error") {
        EXPECT_TRUE(crashed > 0 && crashed + accepted == n);
    } else {
        EXPECT_TRUE(slow > 0 && slow + accepted == n);
    }
    // A scoring package scores every accepted secret case, a pass-fail one none.
    EXPECT_FALSE(scoring && scoreless);
    EXPECT_FALSE(!scoring && belowFull);
}

struct Kind {
    std::string name, options;            // tools/package's
    std::string validator;                // the folder of the interactor
    std::vector<std::string> files, yaml; // files there must be; lines problem.yaml must hold
    std::string sampleFlag;               // what the samples' group passes the validator
    bool scoring;
    bool judged = true; // false where another kind has the same interactor, flags and cases
};

// Each kind of package: every file there, its interactor built from the package alone with c++
// (flattened, as DOMjudge does, and run with the feedback folder without its separator), its
// inputs validated, and each submission judged as its folder says. Each is named construct, in a
// folder of its own: the kinds are told apart by their uuids.
TEST(Package, EachKindHasItsFilesBuildsWithCxxAloneAndJudgesEachSubmissionAsItsFolderSays) {
    const std::string legacy = "/output_validators/construct",
                      common[] = {"/data/sample/01.in",
                                  "/data/sample/01.ans",
                                  "/data/sample/01.interaction",
                                  "/data/secret/001.in",
                                  "/data/secret/038.ans",
                                  "/input_validators/validate.cpp",
                                  "/submissions/accepted/builtin.cpp",
                                  "/submissions/wrong_answer/chatty.py",
                                  "/submissions/run_time_error/crash.py",
                                  "/submissions/time_limit_exceeded/spin.py"};
    const std::string limits[] = {"limits:", "  memory: 1024", "  output: 64"};
    Kind kinds[] = {
        {"kattis",
         "",
         legacy,
         {"/problem_statement/problem.en.tex", "/submissions/partially_accepted/short.py",
          "/submissions/partially_accepted/origin.py", "/data/testdata.yaml",
          "/data/secret/testdata.yaml"},
         {"type: scoring", "validation: custom interactive score"},
         "",
         true},
        {"domjudge",
         "--for domjudge --scoring --zip",
         legacy,
         {"/problem_statement/problem.en.tex", "/.timelimit",
          "/submissions/partially_accepted/wasteful.cpp"},
         {"type: scoring", "validation: custom interactive"},
         "",
         true},
        {"domjudgepf",
         "--for domjudge",
         legacy,
         {"/problem_statement/problem.en.tex", "/.timelimit",
          "/submissions/wrong_answer/origin.py"},
         {"type: pass-fail", "validation: custom interactive"},
         "",
         false,
         false},
        {"passfail",
         "--pass-fail",
         legacy,
         {"/problem_statement/problem.en.tex", "/submissions/wrong_answer/short.py"},
         {"type: pass-fail", "validation: custom interactive"},
         "",
         false},
        {"v2025",
         "--format 2025-09 --time-limit 1.5",
         "/output_validator",
         {"/statement/problem.en.tex", "/data/sample/01.in.download",
          "/data/sample/02.ans.download", "/data/secret/test_group.yaml",
          "/submissions/submissions.yaml", "/submissions/partially_accepted/short.py"},
         {"problem_format_version: 2025-09", "type: scoring interactive", "  time_limit: 1.5",
          "  time_resolution: 0.1"},
         "--no-score",
         true},
    };
    std::vector<std::string> uuids;
    for (const Kind &k : kinds) {
        SCOPED_TRACE(k.name);
        std::string pkg = testing::TempDir() + "package-" + k.name + "/construct";
        std::string made =
            run("PROBLEMTOOLS=/nowhere BUILD=" BUILD_DIR " " SOURCE_DIR "/tools/package " + pkg +
                " " + k.options + " 2>&1");
        ASSERT_EQ(made.rfind("FAILED", 0), std::string::npos) << made;
        for (const std::string &f : common) EXPECT_TRUE(exists(pkg + f)) << f;
        for (const std::string &f : k.files) EXPECT_TRUE(exists(pkg + f)) << f;
        std::string yaml = slurp(pkg + "/problem.yaml");
        for (const std::string &line : k.yaml)
            EXPECT_NE(yaml.find(line + "\n"), std::string::npos) << yaml;
        for (const std::string &line : limits)
            EXPECT_NE(yaml.find(line + "\n"), std::string::npos) << yaml;
        std::smatch uuid;
        ASSERT_TRUE(std::regex_search(yaml, uuid, std::regex("uuid: ([-0-9a-f]{36})\n")));
        EXPECT_EQ(std::find(uuids.begin(), uuids.end(), uuid[1]), uuids.end()) << uuid[1];
        uuids.push_back(uuid[1]);
        // The zip that DOMjudge imports: problem.yaml at its root, the dot files too.
        if (k.options.find("--zip") != std::string::npos) {
            std::string listed = run("unzip -Z1 " + pkg + ".zip");
            for (const char *f : {"problem.yaml\n", ".timelimit\n", "data/secret/001.in\n"})
                EXPECT_NE(listed.find(f), std::string::npos) << f << listed;
        }
        if (!k.sampleFlag.empty()) {
            EXPECT_NE(slurp(pkg + "/data/sample/test_group.yaml").find(k.sampleFlag),
                      std::string::npos);
        }
        if (!k.judged) continue;
        // Flattened into a folder of its own, the interactor builds with c++ alone.
        std::string flat = pkg + "/flat";
        ASSERT_EQ(run("mkdir " + flat + " && cp " + pkg + k.validator + "/* " + flat + " && " +
                      flat + "/build 2>&1"),
                  "");
        // The input validator takes each case, and refuses what the interactor would refuse.
        ASSERT_EQ(run("c++ -std=c++17 -O2 -o " + flat + "/validate " + pkg +
                      "/input_validators/validate.cpp 2>&1"),
                  "");
        EXPECT_EQ(run("for f in " + pkg + "/data/*/*.in; do " + flat +
                      "/validate < $f; [ $? -eq 42 ] || echo $f; done"),
                  "");
        EXPECT_EQ(run("printf '1e5 0\\n' | " + flat + "/validate 2>&1; echo $?"),
                  "the input is not two decimal reals below 2^31 in magnitude, one space "
                  "between\n43\n");
        // Each submission on the samples and a few secret cases: the domain's and the
        // examples' costliest, every sign near 2^31.
        std::vector<std::pair<std::string, std::string>> cases = {
            {pkg + "/data/sample/01", k.sampleFlag}, {pkg + "/data/sample/02", k.sampleFlag}};
        for (const char *c : {"001", "013", "014", "027", "031"})
            cases.push_back({pkg + "/data/secret/" + c, ""});
        std::string feedback = pkg + "/feedback";
        for (std::string folder : {"accepted", "partially_accepted", "wrong_answer",
                                   "run_time_error", "time_limit_exceeded"}) {
            std::string list = run("ls " + pkg + "/submissions/" + folder + " 2>/dev/null || true");
            std::istringstream names(list);
            for (std::string name; std::getline(names, name);) {
                std::string source = pkg + "/submissions/" + folder + "/" + name, program = source;
                if (name.size() > 4 && name.compare(name.size() - 4, 4, ".cpp") == 0) {
                    program = flat + "/" + name.substr(0, name.size() - 4);
                    ASSERT_EQ(run("c++ -std=c++17 -O2 -o " + program + " " + source + " 2>&1"), "");
                }
                // A time limit costs its whole length: two cases show it.
                auto some = folder == "time_limit_exceeded"
                                ? decltype(cases)(cases.begin(), cases.begin() + 2)
                                : cases;
                checkFolder(flat, folder, program, some, feedback, k.scoring);
            }
        }
    }
}

// The command line: --help on standard output, and what it cannot write refused before it
// writes anything, with the reason.
TEST(Package, HelpAndWhatItRefuses) {
    std::string package = "PROBLEMTOOLS=/nowhere BUILD=/nowhere PATH=/usr/bin:/bin " SOURCE_DIR
                          "/tools/package ",
                dir = testing::TempDir() + "refused";
    std::string help = run(package + "--help 2>/dev/null");
    EXPECT_EQ(help.rfind("usage: tools/package DIR", 0), 0u) << help;
    EXPECT_NE(help.find("--no-pdf"), std::string::npos);
    struct Case {
        std::string options, why;
    } cases[] = {
        {"", "usage: tools/package DIR"},
        {"--for cms", "give --no-pdf and add the PDF yourself"},
        {"--for domjudge --format 2025-09 --scoring", "DOMjudge cannot score a 2025-09 package"},
        {"--scoring --pass-fail", "--scoring and --pass-fail exclude each other"},
        {"--for cms --zip", "no --zip"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.options);
        std::string out = run(package + (c.options.empty() ? "" : dir + " " + c.options) +
                              " 2>&1 >/dev/null; echo status $?");
        EXPECT_NE(out.find(c.why), std::string::npos) << out;
        EXPECT_NE(out.find("status 2\n"), std::string::npos) << out;
        EXPECT_FALSE(exists(dir));
    }
}

struct Managed {
    int manager = -1, submission = -1; // wait statuses
    std::string outcome, message;
    bool wroteFiles = false; // anything in the manager's working folder
};

// The manager and a submission as CMS runs them: the input on the manager's standard input, the
// names of the FIFOs from and to the submission as its arguments, in a working folder of its own;
// the submission's standard input, then its output, opened on the FIFOs, as CMS's sandbox does.
Managed manage(const std::string &manager, const std::string &input,
               const std::vector<std::string> &submission, const std::string &scratch) {
    std::string work = scratch + "/work", from = scratch + "/u_to_m", to = scratch + "/m_to_u";
    run("rm -rf " + scratch + " && mkdir -p " + work);
    mkfifo(from.c_str(), 0600), mkfifo(to.c_str(), 0600);
    pid_t m = fork();
    if (m == 0) {
        int in = open(input.c_str(), O_RDONLY);
        int out = open((scratch + "/outcome").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = open((scratch + "/message").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(in, 0), dup2(out, 1), dup2(err, 2);
        if (chdir(work.c_str()) != 0) _exit(126);
        execl(manager.c_str(), manager.c_str(), from.c_str(), to.c_str(), (char *)nullptr);
        _exit(127);
    }
    pid_t s = fork();
    if (s == 0) {
        int in = open(to.c_str(), O_RDONLY), out = open(from.c_str(), O_WRONLY);
        dup2(in, 0), dup2(out, 1);
        std::vector<char *> argv;
        for (const std::string &a : submission) argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    Managed r;
    waitpid(s, &r.submission, 0);
    waitpid(m, &r.manager, 0);
    r.outcome = slurp(scratch + "/outcome"), r.message = slurp(scratch + "/message");
    r.wroteFiles = !run("ls -A " + work).empty();
    return r;
}

// A CMS task of the Communication type: the manager judges an accepted, a partly scored, a wrong
// and a crashing submission over two FIFOs, with the outcome in [0, 1] on standard output and the
// message on standard error, and writes no file; task.yaml tells CMS the task.
TEST(Package, CmsManagerJudgesOverTwoFifosAsCmsRunsIt) {
    std::string dir = testing::TempDir(), targets = write("cms-targets.txt", "5 7\n1 0\n");
    std::string make = "PROBLEMTOOLS=/nowhere BUILD=" BUILD_DIR " " SOURCE_DIR "/tools/package ";
    std::string made;
    for (std::string p : {"constructcms --for cms --no-pdf",
                          "constructcmspf --for cms --max-steps 19 --no-pdf", "constructsubs"}) {
        made = run(make + dir + p + " --targets " + targets + " 2>&1");
        ASSERT_EQ(made.rfind("FAILED", 0), std::string::npos) << made;
    }
    std::string task = dir + "constructcms", subs = dir + "constructsubs/submissions/";
    // The origin is no target here: origin.py answers every case and scores 0, which no folder
    // of every system takes.
    EXPECT_NE(made.find("origin.py answers every case and scores 0: left out"), std::string::npos)
        << made;
    EXPECT_FALSE(exists(subs + "partially_accepted/origin.py") ||
                 exists(subs + "wrong_answer/origin.py"));
    for (const char *f :
         {"/input/input0.txt", "/output/output1.txt", "/check/manager.cpp", "/sol/builtin.cpp"})
        EXPECT_TRUE(exists(task + f)) << f;
    // Scoring 100/N a case, pass-fail 100 only when every case passes.
    std::string yaml = slurp(task + "/task.yaml");
    for (const char *line : {"name: constructcms\n", "n_input: 2\n", "time_limit: 1\n",
                             "memory_limit: 1024\n", "score_type: Sum\nscore_type_parameters: 50\n",
                             "score_precision: 2\n", "num_processes: 1\n", "user_io: std_io\n"})
        EXPECT_NE(yaml.find(line), std::string::npos) << line << yaml;
    EXPECT_NE(slurp(dir + "constructcmspf/task.yaml")
                  .find("score_type: GroupMin\nscore_type_parameters: [[100, 2]]\n"),
              std::string::npos);
    ASSERT_EQ(run("c++ -std=c++17 -O2 -o " + dir + "cms-builtin " + task +
                  "/sol/builtin.cpp 2>&1 "
                  "&& c++ -std=c++17 -O2 -o " +
                  dir + "cms-wasteful " + subs + "partially_accepted/wasteful.cpp 2>&1"),
              "");
    struct Case {
        std::string manager;
        std::vector<std::string> submission;
        std::string outcome, message;
        bool crashes;
    } cases[] = {
        {task, {dir + "cms-builtin"}, "1\n", "accepted: score 1, 20 steps, error 0\n", false},
        {task, {dir + "cms-wasteful"}, "0.9575\n", "accepted: score 0.9575, 50 steps", false},
        {task,
         {"python3", "-c", "import sys; sys.stdin.readline(); print('done 0', flush=True)"},
         "0\n",
         "score 0: the point submitted lies 8.60233 from the target",
         false},
        {task,
         {"python3", subs + "run_time_error/crash.py"},
         "0\n",
         "wrong answer: no answer: the submission closed its output without done\n",
         true},
        {dir + "constructcmspf",
         {dir + "cms-builtin"},
         "0\n",
         "wrong answer: the point is at the target (error 0), but after 20 steps, more than 19\n",
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.submission.back());
        Managed r = manage(c.manager + "/check/manager", task + "/input/input0.txt", c.submission,
                           dir + "cms-run");
        EXPECT_EQ(exitOf(r.manager), 0);
        EXPECT_EQ(r.outcome, c.outcome);
        EXPECT_EQ(r.message.rfind(c.message, 0), 0u) << r.message;
        EXPECT_EQ(exitOf(r.submission) != 0, c.crashes);
        EXPECT_FALSE(r.wroteFiles);
    }
    // A manager without one valid target cannot judge: exit 1, the reason on standard error.
    std::string bad = write("cms-bad.txt", "5 7 8\n");
    Managed r = manage(task + "/check/manager", bad, {dir + "cms-builtin"}, dir + "cms-run");
    EXPECT_EQ(exitOf(r.manager), 1);
    EXPECT_NE(r.message.find("not two decimal reals"), std::string::npos) << r.message;
}

} // namespace
