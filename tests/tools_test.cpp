// The traced program, the picture and the batch evaluation, run as a user runs them.
#include "child.h"
#include "trace_reader.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <set>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

const std::string marker = std::to_string(EXPECTED_MARKER);

std::vector<std::vector<std::string>> records(const std::string &trace) {
    std::vector<std::vector<std::string>> out;
    std::istringstream in(trace);
    for (std::string line; std::getline(in, line);) {
        std::istringstream r(line);
        std::vector<std::string> words;
        for (std::string w; r >> w;) words.push_back(w);
        out.push_back(words);
    }
    return out;
}

TEST(Trace, HoldsTheWholeConstructionOfAKnownTarget) {
    Outcome o = runProgram(TRACE_PATH, "5 7\n");
    EXPECT_EQ(o.out, marker + " 1.0000000000\n");
    EXPECT_EQ(o.out, runProgram(CONSTRUCT_PATH, "5 7\n").out);
    EXPECT_EQ(runProgram(CONSTRUCT_PATH, "5 7\n").err, "");
    auto rs = records(o.err);
    ASSERT_GE(rs.size(), 5u);
    EXPECT_EQ(rs[0], (std::vector<std::string>{"trace", "2"}));
    EXPECT_EQ(rs[1], (std::vector<std::string>{"target", "5", "7"}));
    EXPECT_EQ(rs[2], (std::vector<std::string>{"seed", "0", "0", "0"}));
    EXPECT_EQ(rs[3], (std::vector<std::string>{"seed", "1", "1", "0"}));
    EXPECT_EQ(rs.back(),
              (std::vector<std::string>{"verdict", "40", "5", "7", "0", "20", "1", "accepted"}));
    int step = 0, points = 2;
    std::vector<std::string> submitted;
    for (auto &r : rs) {
        if (r[0] != "intersect") continue;
        EXPECT_EQ(std::stoi(r[1]), ++step);
        EXPECT_EQ(r[2], "2");
        for (size_t k = 3; k < r.size(); ++k) {
            if (r[k] != "point") continue;
            EXPECT_EQ(std::stoi(r[k + 1]), points++);
            for (int c : {2, 3}) {
                // %.17g gives back the same double, and the same text again.
                char again[64];
                std::snprintf(again, sizeof again, "%.17g", std::strtod(r[k + c].c_str(), nullptr));
                EXPECT_EQ(r[k + c], again);
            }
            if (r[k + 1] == "40") submitted = {r[k + 2], r[k + 3]};
        }
    }
    EXPECT_EQ(step, 20);
    EXPECT_EQ(submitted, (std::vector<std::string>{"5", "7"}));
}

// A construction longer than the judge records: the trace ends after its last whole step with
// the cut record and the verdict, and evaluate marks the row.
TEST(Trace, AConstructionPastTheJudgesCapIsCutAfterItsLastWholeStep) {
    std::string file = testing::TempDir() + "cut-trace.txt";
    Outcome o =
        runProgram(JUDGE_PATH, "1 0\n",
                   {"--wall-seconds", "100", "--trace", file, MISBEHAVING_PATH, "million-steps"});
    EXPECT_EQ(o.out, marker + " 0.0000000000\n") << o.err;
    std::ifstream in(file);
    Trace t = readTrace(in);
    std::remove(file.c_str());
    EXPECT_EQ(t.cut, Trace::Cut::byJudge);
    EXPECT_EQ(t.cutAfter, 876038);
    EXPECT_EQ(t.steps.size(), 876038u);
    EXPECT_EQ(t.malformed, 0);
    EXPECT_EQ(t.verdict.kind, "accepted");
    EXPECT_EQ(t.verdict.steps, 1000000);

    std::string targets = testing::TempDir() + "cut-targets.txt";
    std::ofstream(targets) << "1 0\n";
    o = runProgram(EVALUATE_PATH, "",
                   {"--wall-seconds", "100", targets, "--", MISBEHAVING_PATH, "million-steps"});
    EXPECT_NE(o.out.find("1 0     accepted    0.0000000000  1000000  (trace cut)\n"),
              std::string::npos)
        << o.out;
}

const std::string seeds = "target 1 0\nseed 0 0 0\nseed 1 1 0\n",
                  step1 = "intersect 1 2 line 0 1 circle 0 0 1 point 2 1 0 point 3 -1 0\n",
                  verdict = "verdict 1 1 0 0 7 0 accepted\n";

// Where a trace stops short, and which build wrote it: this one (its first record), an earlier
// one (no version record, and part of the record it cut on the line before its cut), or a later.
TEST(Trace, TheReaderTellsACutAndTheBuildThatWroteTheTrace) {
    using Cut = Trace::Cut;
    struct Case {
        std::string what, trace;
        Cut cut;
        int after;
        size_t steps;
        long long malformed;
        std::string refusal;
    } cases[] = {
        {"whole", "trace 2\n" + seeds + step1 + verdict, Cut::none, 0, 1, 0, ""},
        {"cut", "trace 2\n" + seeds + step1 + "cut\n" + verdict, Cut::byJudge, 1, 1, 0, ""},
        {"nothing after the cut", "trace 2\n" + seeds + step1 + "cut\nintersect 2 0\n" + verdict,
         Cut::byJudge, 1, 1, 0, ""},
        {"the line before its cut is whole", "trace 2\n" + seeds + step1 + "intersect 2 0\ncut\n",
         Cut::byJudge, 2, 2, 0, ""},
        {"earlier: part of a step", seeds + step1 + "intersect 2 0 line 0 1\ncut\n" + verdict,
         Cut::byJudge, 1, 1, 0, ""},
        {"earlier: part of a record",
         seeds + step1 + "intersect 2 2 line 0 1 circle 0 0 1 point 4 1 0\ncut\n" + verdict,
         Cut::byJudge, 1, 1, 0, ""},
        {"earlier: cut between records", seeds + step1 + "\ncut\n" + verdict, Cut::byJudge, 1, 1, 0,
         ""},
        {"a version record not first", seeds + "trace 2\n" + step1, Cut::none, 0, 1, 1, ""},
        {"later", "trace 3\n" + seeds + step1, Cut::none, 0, 0, 0,
         "the trace is of version 3, and this reader reads versions 1 to 2: a later build wrote "
         "it"},
        {"no such version", "trace 0\n" + seeds, Cut::none, 0, 0, 0,
         "the trace is of version 0, and this reader reads versions 1 to 2, the versions there "
         "are"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::istringstream in(c.trace);
        Trace t = readTrace(in);
        EXPECT_EQ(t.cut, c.cut);
        EXPECT_EQ(t.cutAfter, c.after);
        EXPECT_EQ(t.steps.size(), c.steps);
        EXPECT_EQ(t.malformed, c.malformed);
        EXPECT_EQ(t.refusal, c.refusal);
    }

    // The reader's own bound: a step more than it keeps.
    std::string many = seeds;
    for (int k = 1; k <= int(traceMaxSteps) + 1; ++k)
        many += "intersect " + std::to_string(k) + " 0\n";
    std::istringstream in(many + verdict);
    Trace t = readTrace(in);
    EXPECT_EQ(t.cut, Trace::Cut::byReader);
    EXPECT_EQ(t.cutAfter, int(traceMaxSteps));
    EXPECT_EQ(t.steps.size(), traceMaxSteps);
    EXPECT_TRUE(t.verdict.present);
    EXPECT_EQ(cutNote(t), "the trace was cut after step 1000000: this reader keeps at most "
                          "1000000 steps and 2000002 points");
}

// The page's header and the picture's caption say where a trace was cut; a trace of a later
// build is refused with the reason, and the records' words are the tools' to give.
TEST(Tools, ViewAndDrawSayWhereATraceWasCutOrWhyItIsRefused) {
    const std::string cut = "trace 2\n" + seeds + step1 + "cut\n" + verdict,
                      note = "the trace was cut after step 1: the judge records at most 64 MiB";
    Outcome page = runProgram(VIEW_PATH, cut), picture = runProgram(DRAW_PATH, cut);
    EXPECT_NE(page.out.find("\"cut\":\"" + note + "\""), std::string::npos);
    EXPECT_NE(picture.out.find("\">" + note + "</text>"), std::string::npos);
    EXPECT_NE(runProgram(VIEW_PATH, "trace 2\n" + seeds + verdict).out.find("\"cut\":null"),
              std::string::npos);
    for (const char *tool : {VIEW_PATH, DRAW_PATH}) {
        Outcome refused = runProgram(tool, "trace 3\n" + seeds);
        EXPECT_EQ(refused.status, 1);
        EXPECT_EQ(refused.out, "");
        EXPECT_NE(refused.err.find(": the trace is of version 3"), std::string::npos)
            << refused.err;
        EXPECT_EQ(runProgram(tool, "", {"--record-words"}).out,
                  "trace\ntarget\nseed\nline\ncircle\nintersect\ncut\nverdict\n");
    }
}

// Well-formed enough for any XML reader: every tag closed in order, attribute values quoted, no
// bare '<' or '&' in text. Returns the open tags' names as they appear.
bool wellFormed(const std::string &xml, std::string &why) {
    std::vector<std::string> open;
    size_t i = xml.find("?>");
    if (xml.rfind("<?xml", 0) != 0 || i == std::string::npos) return why = "no declaration", false;
    for (i += 2; i < xml.size();) {
        if (xml[i] == '&') {
            size_t semi = xml.find(';', i);
            std::string entity = xml.substr(i, semi - i + 1);
            if (entity != "&lt;" && entity != "&gt;" && entity != "&amp;" && entity != "&quot;")
                return why = "bad entity at " + std::to_string(i), false;
            i = semi + 1;
            continue;
        }
        if (xml[i] != '<') {
            ++i;
            continue;
        }
        size_t end = xml.find('>', i);
        if (end == std::string::npos) return why = "unclosed tag", false;
        std::string tag = xml.substr(i + 1, end - i - 1);
        if (tag.find('<') != std::string::npos) return why = "'<' inside a tag", false;
        if (tag[0] == '/') {
            if (open.empty() || open.back() != tag.substr(1))
                return why = "mismatched </" + tag.substr(1) + ">", false;
            open.pop_back();
        } else {
            size_t quotes = std::count(tag.begin(), tag.end(), '"');
            if (quotes % 2 || size_t(std::count(tag.begin(), tag.end(), '=')) != quotes / 2)
                return why = "unquoted attribute in <" + tag + ">", false;
            if (tag.back() != '/') open.push_back(tag.substr(0, tag.find(' ')));
        }
        i = end + 1;
    }
    if (!open.empty()) return why = "<" + open.back() + "> not closed", false;
    return true;
}

size_t count(const std::string &s, const std::string &what) {
    size_t n = 0;
    for (size_t i = s.find(what); i != std::string::npos; i = s.find(what, i + 1)) ++n;
    return n;
}

TEST(Draw, GivesOneElementPerObjectAndPoint) {
    for (std::string target : {"5 7", "-3.5 0.25", "123456789.5 -987654321.25", "nan 1"}) {
        SCOPED_TRACE(target);
        std::string trace = runProgram(TRACE_PATH, target + "\n").err;
        Outcome o = runProgram(DRAW_PATH, trace);
        EXPECT_EQ(o.status, 0);
        std::string why;
        EXPECT_TRUE(wellFormed(o.out, why)) << why;
        size_t points = 0;
        std::set<std::string> objects;
        for (auto &r : records(trace)) {
            if (r[0] == "seed") ++points;
            if (r[0] != "intersect") continue;
            for (size_t k = 3; k < r.size(); ++k) {
                if (r[k] == "point") ++points, k += 3;
                if (r[k] == "line") objects.insert(r[k] + r[k + 1] + "," + r[k + 2]), k += 2;
                if (r[k] == "circle")
                    objects.insert(r[k] + r[k + 1] + "," + r[k + 2] + "," + r[k + 3]), k += 3;
            }
        }
        std::string whole = o.out.substr(0, o.out.find("id=\"neighbourhood\""));
        EXPECT_EQ(count(whole, "class=\"point"), points);
        EXPECT_EQ(count(whole, "class=\"line\"") + count(whole, "class=\"circle\""),
                  objects.size());
        EXPECT_EQ(count(whole, "class=\"point submitted\""), 1u);
        EXPECT_NE(o.out.find("<title>"), std::string::npos);
    }
}

TEST(Evaluate, PrintsTheTableAndTheSummary) {
    std::string file = testing::TempDir() + "targets.txt";
    std::ofstream(file) << "5 7\n# a comment\n\nfive seven\n0.5 0\n  -1e300 0\n1 2 3\n";
    Outcome o = runProgram(EVALUATE_PATH, "", {"--program", TRACE_PATH, file});
    EXPECT_EQ(o.status, 1);
    // The miss's line, cut to the width of a reason.
    const std::string miss =
        "NOT OK with 0 steps and error 1000000000000000052504760255204420248704"
        "46858110815915491585411551180245798890819578637137508044786404370444"
        "383288387...";
    EXPECT_EQ(o.out, "target    verdict     score         steps\n"
                     "5 7       accepted    1.0000000000  20\n"
                     "0.5 0     accepted    1.0000000000  21\n"
                     "-1e300 0  missed      -             0  " +
                         miss +
                         "\n"
                         "\n"
                         "targets 3, accepted 2, lowest score 1.0000000000\n"
                         "steps min 0, median 20, max 21\n"
                         "   0      1 ########################################\n"
                         "  20      1 ########################################\n"
                         "  21      1 ########################################\n"
                         "not accepted, by reason:\n"
                         "     1 " +
                         miss + "\n");
    EXPECT_EQ(o.err, file + ":4: not a target \"x y\", skipped: five seven\n" + file +
                         ":7: not a target \"x y\", skipped: 1 2 3\n");

    std::ofstream(file) << "1 0\n0 0\n";
    EXPECT_EQ(runProgram(EVALUATE_PATH, "", {"--program", TRACE_PATH, file}).status, 0);
    EXPECT_EQ(runProgram(EVALUATE_PATH, "", {file + ".missing"}).status, 2);
}

std::string tempFile(const std::string &name, const std::string &text, bool executable = false) {
    std::string path = testing::TempDir() + name;
    std::ofstream(path) << text;
    if (executable) chmod(path.c_str(), 0755);
    return path;
}

// The row of the table for a target, split into its fields.
std::vector<std::string> row(const std::string &table, const std::string &target) {
    std::istringstream in(table);
    for (std::string line; std::getline(in, line);)
        if (line.rfind(target + " ", 0) == 0) {
            std::istringstream r(line.substr(target.size()));
            std::vector<std::string> f = {target};
            for (std::string w; r >> w;) f.push_back(w);
            return f;
        }
    return {};
}

TEST(Evaluate, TheVerdictIsTheJudgesLineAndTheTraceMustAgree) {
    // A strategy that writes a success record where the trace goes, before the verdict or after.
    std::string file = tempFile("forged.txt", "5 7\n6 7\n");
    Outcome o = runProgram(EVALUATE_PATH, "", {"--program", FORGER_PATH, file});
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(row(o.out, "5 7"),
              (std::vector<std::string>{"5 7", "missed", "-", "0", "NOT", "OK", "with", "0",
                                        "steps", "and", "error", "8.6023252670"}));
    EXPECT_EQ(row(o.out, "6 7"),
              (std::vector<std::string>{"6 7", "disagrees", "-", "0", "the", "trace", "says",
                                        "accepted:", "NOT", "OK", "with", "0", "steps", "and",
                                        "error", "9.2195444573"}));

    // A trace of a later build's records is not read.
    std::string later =
        tempFile("later.sh",
                 "#!/bin/sh\necho 'trace 3' >&2\necho 'verdict 2 5 7 0 1 1 accepted' "
                 ">&2\necho '" +
                     marker + " 1.0000000000'\n",
                 true);
    o = runProgram(EVALUATE_PATH, "", {"--program", later, file});
    EXPECT_NE(o.out.find("5 7     disagrees   -             -1  the trace is of version 3, and "
                         "this reader reads versions 1 to 2: a later build wrote it: " +
                         marker + " 1.0000000000\n"),
              std::string::npos)
        << o.out;

    // Through construct-judge the trace has a descriptor of its own.
    file = tempFile("judged.txt", "0.5 0\n1 1\n");
    o = runProgram(EVALUATE_PATH, "", {file, "--", MIDPOINT_STRATEGY_PATH});
    EXPECT_EQ(row(o.out, "0.5 0"),
              (std::vector<std::string>{"0.5 0", "accepted", "1.0000000000", "2"}));
    EXPECT_EQ(row(o.out, "1 1").at(1), "missed");
    o = runProgram(EVALUATE_PATH, "", {file, "--", MISBEHAVING_PATH, "forge"});
    EXPECT_NE(
        o.out.find("1 1     broken      -             0  NOT OK: protocol broken at message 1: "
                   "an unknown word in \"" +
                   marker + " 1.0000000000\"\n"),
        std::string::npos)
        << o.out;
    o = runProgram(EVALUATE_PATH, "",
                   {"--wall-seconds", "1", file, "--", MISBEHAVING_PATH, "sleep"});
    EXPECT_NE(
        o.out.find("1 1     time limit  -             0  NOT OK: time limit: no answer within 1 "
                   "s; no message came: is each line flushed?\n"),
        std::string::npos)
        << o.out;
}

// A row not accepted keeps the judge's reason, and the summary counts the rows of each reason,
// the most common first and ten at most.
TEST(Evaluate, EveryRowSaysWhyAndTheSummaryCountsTheReasons) {
    std::string hello = tempFile("hello.sh", "#!/bin/sh\necho hello world\n", true);
    std::string file = tempFile("hello.txt", "1 2\n3 4\n5 6\n");
    Outcome o = runProgram(EVALUATE_PATH, "", {file, "--", hello});
    EXPECT_EQ(o.status, 1);
    const std::string why =
        "NOT OK: protocol broken at message 1: an unknown word in \"hello world\"\n";
    for (std::string target : {"1 2", "3 4", "5 6"})
        EXPECT_NE(o.out.find(target + "     broken      -             0  " + why),
                  std::string::npos)
            << o.out;
    EXPECT_NE(o.out.find("\nnot accepted, by reason:\n     3 " + why), std::string::npos) << o.out;

    std::string targets = "1 1\n2 0\n2 0\n";
    for (int x = 3; x <= 12; ++x) targets += std::to_string(x) + " 0\n";
    o = runProgram(EVALUATE_PATH, "",
                   {tempFile("misses.txt", targets), "--", MIDPOINT_STRATEGY_PATH});
    std::string summary = "not accepted, by reason:\n"
                          "     2 NOT OK with 2 steps and error 1.5000000000\n"
                          "     1 NOT OK with 2 steps and error 1.1180339887\n";
    for (const char *e : {"2.5", "3.5", "4.5", "5.5", "6.5", "7.5", "8.5", "9.5"})
        summary += std::string("     1 NOT OK with 2 steps and error ") + e + "000000000\n";
    summary += "     2 rows of 2 other reasons\n";
    EXPECT_EQ(o.out.substr(o.out.find("not accepted")), summary);
}

TEST(Evaluate, EveryRunIsBoundedAndInheritsNothing) {
    std::string seen = testing::TempDir() + "inherited.txt";
    std::string probe = tempFile(
        "probe.sh",
        "#!/bin/sh\nexec " + std::string(MISBEHAVING_PATH) + " inherited " + seen + "\n", true);
    std::string file = tempFile("one.txt", "1 2\n");
    for (auto args : {std::vector<std::string>{"--program", probe, file},
                      std::vector<std::string>{file, "--", "--unconfined", MISBEHAVING_PATH,
                                               "inherited", seen}}) {
        std::remove(seen.c_str());
        runProgram(EVALUATE_PATH, "", args);
        std::ifstream in(seen);
        std::string got;
        std::getline(in, got);
        EXPECT_EQ(got, "0 1 2 SIGPIPE default") << args[0];
    }
    // A program that never ends, and one whose background child holds standard error open.
    for (std::string body : {"sleep 100", "sleep 100 & exit 0"}) {
        SCOPED_TRACE(body);
        std::string program = tempFile("stuck.sh", "#!/bin/sh\n" + body + "\n", true);
        auto start = std::chrono::steady_clock::now();
        Outcome o =
            runProgram(EVALUATE_PATH, "", {"--wall-seconds", "1", "--program", program, file});
        double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_LT(seconds, 3);
        EXPECT_EQ(o.status, 1);
        EXPECT_FALSE(row(o.out, "1 2").empty());
    }
}

// As root the batch's box is made once, and the judge that makes it says first what the plan
// noted: a strategy's jar whose manifest names thousands of paths outside its folder makes that
// a megabyte, which evaluate must take without waiting on the handover.
TEST(Evaluate, ABatchsBoxIsTakenWhateverItsJudgeSaysFirst) {
    if (geteuid() != 0 || access("/usr/bin/java", X_OK) != 0)
        return void(std::printf("skipped: needs root and /usr/bin/java\n"));
    std::string dir = testing::TempDir() + "noted-jar";
    runProgram("/bin/mkdir", "", {"-p", dir});
    Outcome made = runProgram(
        "/usr/bin/python3", "",
        {"-c",
         "import sys, zipfile\n"
         "line = 'Manifest-Version: 1.0\\r\\nMain-Class: M\\r\\nClass-Path: ' + "
         "' '.join('../a%d' % i for i in range(7000))\n"
         "text = line[:70] + ''.join('\\r\\n ' + line[k:k + 70] for k in range(70, len(line), "
         "70))\n"
         "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
         "    z.writestr('META-INF/MANIFEST.MF', text + '\\r\\n\\r\\n')\n",
         dir + "/noted.jar"});
    ASSERT_EQ(made.status, 0) << made.err;
    std::string file = tempFile("one.txt", "1 2\n");
    Outcome o = inChild([&] {
        alarm(30); // ends a batch that waits on its judge
        execute({EVALUATE_PATH, "--judge", JUDGE_PATH, file, "--", "/usr/bin/java", "-jar",
                 dir + "/noted.jar"});
    });
    EXPECT_EQ(o.status, 1) << o.err; // the jar has no class to run: judged, not accepted
    EXPECT_FALSE(row(o.out, "1 2").empty()) << o.out;
    runProgram("/bin/rm", "", {"-rf", dir});
}

// Started with standard input closed, evaluate's first pipe takes descriptor 0: the program
// must still get the target there.
TEST(Evaluate, AProgramGetsItsDescriptorsWhereverTheyLie) {
    std::string file = tempFile("closed.txt", "5 7\n");
    for (auto args : {std::vector<std::string>{"--program", TRACE_PATH, file},
                      std::vector<std::string>{file, "--", MIDPOINT_STRATEGY_PATH}}) {
        Outcome o = inChild([&] {
            close(0);
            args.insert(args.begin(), EVALUATE_PATH);
            std::vector<char *> argv;
            for (std::string &a : args) argv.push_back(&a[0]);
            argv.push_back(nullptr);
            execv(EVALUATE_PATH, argv.data());
            _exit(127);
        });
        std::vector<std::string> want = {"5 7", "accepted", "1.0000000000", "20"};
        if (args[0] != "--program")
            want = {"5 7",  "missed", "-",     "2",   "NOT",   "OK",
                    "with", "2",      "steps", "and", "error", "8.3216584885"};
        EXPECT_EQ(row(o.out, "5 7"), want) << o.out << o.err;
    }
}

// A row that is not judged says why; a judge that cannot judge at all stops the run.
TEST(Evaluate, RowsWithoutAVerdictSayWhyAndAJudgeThatCannotJudgeStops) {
    std::string file = tempFile("why.txt", "1 2\n3 4\n");
    std::string crash =
        tempFile("crash.sh", "#!/bin/sh\necho 'it broke' >&2\nkill -SEGV $$\n", true);
    Outcome o = runProgram(EVALUATE_PATH, "", {"--program", crash, file});
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(row(o.out, "1 2"),
              (std::vector<std::string>{"1 2", "crashed", "-", "-1", "it", "broke"}));
    std::string quiet = tempFile("quiet.sh", "#!/bin/sh\nexit 0\n", true);
    o = runProgram(EVALUATE_PATH, "", {"--program", quiet, file});
    EXPECT_NE(o.out.find("no verdict  -             -1  exited with status 0"), std::string::npos)
        << o.out;
    for (auto tail : {std::vector<std::string>{"/nonexistent/strategy"},
                      std::vector<std::string>{"--no-such-option", MIDPOINT_STRATEGY_PATH}}) {
        std::vector<std::string> args = {file, "--"};
        args.insert(args.end(), tail.begin(), tail.end());
        o = runProgram(EVALUATE_PATH, "", args);
        EXPECT_EQ(o.status, 2) << tail[0];
        EXPECT_EQ(o.out, "") << tail[0];
        EXPECT_EQ(o.err.rfind("evaluate: ", 0), 0u) << o.err;
        EXPECT_NE(o.err.find("construct-judge: "), std::string::npos) << o.err;
        EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << o.err;
    }
}

TEST(Evaluate, ATargetTooLongForTheTableIsCutAndNoTargetsIsAnError) {
    std::string longTarget = "1." + std::string(200000, '0') + " 2";
    std::string file = tempFile("long.txt", longTarget + "\n");
    Outcome o = runProgram(EVALUATE_PATH, "", {"--program", TRACE_PATH, file});
    EXPECT_EQ(o.status, 0);
    std::istringstream lines(o.out);
    for (std::string line; std::getline(lines, line);) EXPECT_LT(line.size(), 100u);
    for (std::string text : {"", "# nothing\n\n", "five seven\n"}) {
        Outcome none = runProgram(EVALUATE_PATH, "", {tempFile("none.txt", text)});
        EXPECT_EQ(none.status, 2) << text;
        EXPECT_NE(none.err.find("holds no targets"), std::string::npos) << none.err;
    }
    EXPECT_EQ(runProgram(EVALUATE_PATH, "", {testing::TempDir()}).status, 2);
}

// tools/view and tools/draw write nothing, and fail with the judge's message, when there is no
// construction to show.
TEST(Tools, ViewAndDrawFailWithTheJudgesMessage) {
    for (const char *tool : {"view", "draw"}) {
        std::string script = std::string(SOURCE_DIR) + "/tools/" + tool;
        Outcome o = inChild([&] {
            setenv("BUILD", BUILD_DIR, 1);
            execl(script.c_str(), script.c_str(), "1", "1", "--", "/nonexistent/strategy",
                  (char *)nullptr);
            _exit(127);
        });
        EXPECT_EQ(o.status, 2) << tool;
        EXPECT_EQ(o.out, "") << tool;
        EXPECT_NE(o.err.find("construct-judge: cannot start /nonexistent/strategy"),
                  std::string::npos)
            << o.err;
    }
}

TEST(Draw, UntrustedFieldsDrawOnlyFiniteGeometry) {
    struct Case {
        std::string trace, caption; // "" for any caption
    } cases[] = {
        {runProgram(TRACE_PATH, "5 nan\n").err, "target (5, nan): missed, 0 steps"},
        {runProgram(TRACE_PATH, "1e308 1e308\n").err, ""},
        {runProgram(TRACE_PATH, "12345.678 9876.54321\n").err,
         "target (12345.678, 9876.54321): accepted, 41 steps, score 1, error 6.19868119616281e-05"},
        {"target 1 2\nseed 2147483647 0 0\nseed 0 0 0\nseed 5 1 1\n"
         "intersect 1 2 line 0 1 circle 0 0 9 point 1 inf 0 point 2 1 1\n"
         "verdict 0 0 0 inf 1 1 accepted\n",
         "target (1, 2): accepted, 1 steps, score 1"},
        {"target nan inf\nseed 0 0 0\nseed 1 1e308 -1e308\nintersect 1 0 line 0 1 circle 0 1 1\n",
         "target (nan, inf): no verdict"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.trace.substr(0, 60));
        Outcome o = runProgram(DRAW_PATH, c.trace);
        EXPECT_EQ(o.status, 0);
        std::string why;
        EXPECT_TRUE(wellFormed(o.out, why)) << why;
        // No attribute holds a number that is not finite.
        for (const char *bad : {"=\"inf", "=\"-inf", "=\"nan", " inf", " nan", "-nan"}) {
            std::string svg = o.out.substr(0, o.out.find("<text"));
            size_t at = svg.find(bad);
            while (at != std::string::npos &&
                   svg.rfind("<title>", at) > svg.rfind("</title>", at) &&
                   svg.rfind("<title>", at) != std::string::npos)
                at = svg.find(bad, at + 1);
            EXPECT_EQ(at, std::string::npos) << bad;
        }
        if (!c.caption.empty()) {
            EXPECT_NE(o.out.find(">" + c.caption + "</text>"), std::string::npos)
                << o.out.substr(o.out.find("<text"));
        }
    }
}

} // namespace
