// Runs a construction on every target of a file, in parallel, and prints a table and a summary.
// Each target's verdict is the program's verdict line on standard output, and the judge's trace
// must agree with it. Exit status 1 when any target is not accepted, 2 on a usage or file error,
// 0 after --help (the usage, with the options of the option table, on standard output).
//   construct-evaluate [OPTION...] FILE                  the built-in strategy, traced in-process
//   construct-evaluate [OPTION...] FILE -- [JUDGE-OPTION...] PROGRAM ARG...  any strategy
//                                      program, through construct-judge with its options
#include "arguments.h"
#include "integer.h"
#include "subprocess.h"
#include "target.h"
#include "trace_reader.h"
#include "trace_records.h"
#include "verdicts.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#ifndef VERDICT_MARKER
#error "VERDICT_MARKER is not set: build through CMake"
#endif

namespace {

const size_t keepOut = 4096;      // of standard output: the verdict line and a little more
const size_t keepTrace = 1 << 16; // of the trace: its end, where the verdict record stands
const size_t widest = 40;         // characters of a target shown in the table
// Characters of a row's reason: every verdict line of construct-judge's own endings whole, also a
// protocol fault quoting 40 plain bytes, and a miss whose error has up to 100 digits.
const size_t reasonWidth = 150;
const size_t reasonsListed = 10; // the most common reasons that the summary counts

// A row's verdict column where it is not the column of the judge's verdict: evaluate's own.
enum class Own { none, noVerdict, rejected, timedOut, crashed, notRun, disagrees };

const char *ownColumn(Own own) {
    switch (own) {
    case Own::none:
        return "";
    case Own::noVerdict: // no verdict line on standard output
        return "no verdict";
    case Own::rejected: // a line of construct-judge's own endings that the table does not hold
        return "rejected";
    case Own::timedOut:
        return "timed out";
    case Own::crashed: // no verdict line, and a failing status
        return "crashed";
    case Own::notRun:
        return "not run";
    case Own::disagrees: // the trace's verdict record is not the verdict line's
        return "disagrees";
    }
    return "";
}

struct Job {
    std::string text; // the target as written in the file
    double x, y;
    const VerdictEntry *entry = nullptr; // the judge's verdict, where its line is one
    Own own = Own::noVerdict;            // none where the column is the entry's
    std::string score = "-";
    long long steps = -1;
    // For a row not accepted: the verdict line, else the program's first message or its end.
    std::string why;
    bool cannotJudge = false; // status 2 without a verdict: the judge could not judge at all
    bool traceCut = false;    // the trace holds the judge's cut record
    const char *column() const { return own == Own::none ? entry->column : ownColumn(own); }
    bool accepted() const { return own == Own::none && entry->verdict == Verdict::accepted; }
};

struct Settings {
    std::vector<std::string> argv; // the program and its arguments
    bool judged = false;           // through construct-judge: the trace comes on descriptor 3
    double wallSeconds = 0;        // each target's bound
    // A box that construct-judge prepared for every judging: its tree and its plan, the
    // judgings' descriptors 4 and 5.
    std::vector<int> box;
};

// A pipe's read end, kept whole up to a bound (the first bytes) or as its last bytes; the first
// bytes are in head either way.
struct Sink {
    int fd = -1;
    size_t bound;
    bool tail;
    std::string kept, head;
    void take(const char *data, size_t n) {
        if (head.size() < keepOut) head.append(data, std::min(n, keepOut - head.size()));
        kept.append(data, n);
        if (kept.size() <= bound) return;
        if (tail)
            kept.erase(0, kept.size() - bound);
        else
            kept.resize(bound);
    }
    // Reads what is there; false at the end of the stream.
    bool drain() {
        char buf[65536];
        for (ssize_t n; (n = readSome(fd, buf, sizeof buf)) != -1;) {
            if (n == 0) return false;
            take(buf, size_t(n));
        }
        return true;
    }
};

// The verdict line as the table takes it: its entry in the table of verdicts (Own::none), with
// the score of an accepted construction and the steps of a missed one; or no verdict at all.
Own classify(const std::string &out, const VerdictEntry *&entry, std::string &score,
             long long &steps) {
    static const std::string marker = std::to_string(VERDICT_MARKER);
    entry = nullptr;
    if (out.empty() || out.back() != '\n' || out.find('\n') != out.size() - 1)
        return Own::noVerdict;
    std::string line = out.substr(0, out.size() - 1);
    std::vector<std::string> values;
    const VerdictEntry *e = verdictOfLine(line, values);
    if (e && e->verdict == Verdict::accepted && (values[0] != marker || values[1].size() != 12))
        e = nullptr;
    if (!e) return line.rfind(endingMark, 0) == 0 ? Own::rejected : Own::noVerdict;
    if (e->verdict == Verdict::accepted) score = values[1];
    if (e->verdict == Verdict::missed && !readInteger(values[0], 0LL, LLONG_MAX, steps)) steps = -1;
    entry = e;
    return Own::none;
}

// What evaluate keeps of a trace, its first bytes and its last, read: the version of its first
// record, and the verdict and cut records of its end, where whole ones are there.
Trace traceEnds(const std::string &head, const std::string &tail) {
    Trace t;
    std::istringstream first(head), last(tail);
    for (std::string line; t.refusal.empty() && std::getline(first, line);)
        if (const RecordEntry *e = recordOfLine(line.c_str())) {
            if (e->record == Record::version) readRecord(t, line);
            break;
        }
    for (std::string line; t.refusal.empty() && std::getline(last, line);) {
        const RecordEntry *e = recordOfLine(line.c_str());
        if (e && (e->record == Record::verdict || e->record == Record::cut)) readRecord(t, line);
    }
    return t;
}

// A reason for the table: cut to its width, with control bytes shown as '?'.
std::string reason(std::string line) {
    if (line.size() > reasonWidth) line = line.substr(0, reasonWidth - 3) + "...";
    for (char &c : line)
        if ((unsigned char)c < 0x20 || c == 0x7f) c = '?';
    return line;
}

// The first line of a program's standard error that is not a trace record (when it carries the
// trace) nor, from construct-judge, a line of the strategy's, cut for the table.
std::string firstMessage(const std::string &err, bool traced, bool judged) {
    std::istringstream in(err);
    for (std::string line; std::getline(in, line);) {
        bool skipped =
            (judged && line.rfind("strategy: ", 0) == 0) || (traced && recordOfLine(line.c_str()));
        if (skipped || line.empty()) continue;
        return reason(line);
    }
    return "";
}

void run(const Settings &settings, Job &job) {
    std::vector<char *> argv;
    for (const std::string &a : settings.argv) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    // The traced program writes its trace to standard error; construct-judge to descriptor 3.
    bool judged = settings.judged;
    Child c;
    Fd trace;
    if (!startProgram(c, argv.data(), &trace, judged ? 1 : 0, job.why, settings.box)) {
        job.own = Own::notRun;
        return;
    }
    std::string target = targetLine(job.x, job.y);
    if (write(c.in.get(), target.data(), target.size()) < 0) {} // a pipe holds far more than a line
    c.in.reset();
    Sink sinks[3] = {{c.out.get(), keepOut, false, {}, {}},
                     {c.err.get(), judged ? keepOut : keepTrace, !judged, {}, {}},
                     {trace.get(), keepTrace, true, {}, {}}};
    double deadline = now() + settings.wallSeconds;
    bool open[3] = {true, true, judged}, timedOut = false;
    for (;;) {
        double left = deadline - now();
        if (left <= 0) {
            timedOut = true;
            break;
        }
        ChildWatch w(c);
        int at[3];
        for (int k = 0; k < 3; ++k) at[k] = w.add(open[k] ? sinks[k].fd : -1);
        if (w.count == 0 || w.wait(left) < 0) break;
        for (int k = 0; k < 3; ++k)
            if (w.ready(at[k]) && !sinks[k].drain()) open[k] = false;
        bool exited = w.childEnded(c);
        if (!open[0] && !open[1] && !open[2]) break;
        if (exited) { // what it wrote is in the pipes; a grandchild holding them is not waited for
            for (int k = 0; k < 3; ++k)
                if (open[k]) sinks[k].drain();
            break;
        }
    }
    endChild(c);           // whatever is left of the program's group, and the program
    int status = c.status; // its wait status

    job.own = classify(sinks[0].kept, job.entry, job.score, job.steps);
    if (timedOut) {
        job.own = Own::timedOut;
        job.why = "no verdict within " + shortNumber(settings.wallSeconds) + " s";
        return;
    }
    if (job.own == Own::noVerdict) {
        bool failed = !WIFEXITED(status) || WEXITSTATUS(status) != 0;
        if (failed) job.own = Own::crashed;
        job.why = firstMessage(sinks[1].head, !settings.judged, settings.judged);
        std::vector<std::string> how;
        if (job.why.empty())
            job.why = endedBySignal(c, how) ? "killed by signal " + how[0] + " (" + how[1] + ")"
                                            : "exited with status " + how[0] + " and no verdict";
        if (WIFEXITED(status) && WEXITSTATUS(status) == 2) job.cannotJudge = true;
        return;
    }
    std::string line = sinks[0].kept.substr(0, sinks[0].kept.size() - 1);
    bool accepted = job.accepted();
    if (!accepted) job.why = reason(line);
    const Sink &traced = sinks[settings.judged ? 2 : 1];
    Trace t = traceEnds(traced.head, traced.kept);
    const TraceVerdict &v = t.verdict;
    char score[32];
    std::snprintf(score, sizeof score, "%.10f", v.score);
    bool agrees = v.present && job.entry && v.kind == job.entry->trace &&
                  (!accepted || job.score == score) &&
                  (job.entry->verdict != Verdict::missed || job.steps == v.steps);
    if (!t.refusal.empty() || !agrees) {
        job.own = Own::disagrees;
        job.score = "-";
        job.why = reason((!t.refusal.empty() ? t.refusal
                          : v.present        ? "the trace says " + v.kind
                                             : "no verdict in the trace") +
                         ": " + line);
        return;
    }
    job.traceCut = t.cut != Trace::Cut::none;
    job.steps = v.steps;
    if (!accepted) job.score = "-";
}

// "x y" with nothing else; blank lines and lines starting with # are not targets.
bool parse(const std::string &line, double &x, double &y) {
    const char *s = line.c_str();
    if (!readNumber(s, x) || !readNumber(s, y)) return false;
    for (; *s; ++s)
        if (!std::isspace((unsigned char)*s)) return false;
    return true;
}

// As root, the batch's box made once: construct-judge --prepare-box, with the judgings' options
// and program, hands over a tree of the whole box and its plan, which every judging takes
// (--prepared-box) rather than planning and building its own: into box, the tree then the plan.
// None where there is none to make (not root, or no box) or it cannot be made: each judging then
// builds its own, and why is the judge's line on standard error (the judgings say it again where
// they cannot start).
void prepareBox(const std::string &judge, char *const *judgeArgs, char *const *end, Fd box[2],
                std::string &why) {
    int pair[2];
    if (geteuid() != 0 || socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) return;
    Fd ours(pair[0]), theirs(pair[1]);
    // What it says goes to a file: its notes come before the handover, and the strategy's
    // manifests can make them more than a pipe holds, which would stop both ends.
    Fd nothing(open("/dev/null", O_RDONLY | O_CLOEXEC)),
        said(int(syscall(SYS_memfd_create, "prepare-box-said", MFD_CLOEXEC)));
    if (said.get() < 0) return;
    std::vector<std::string> words = {judge, "--prepare-box"};
    words.insert(words.end(), judgeArgs, end);
    std::vector<char *> argv;
    for (std::string &w : words) argv.push_back(&w[0]);
    argv.push_back(nullptr);
    Slot slots[3] = {{nothing.get(), true}, {theirs.get(), true}, {said.get(), true}};
    pid_t pid = spawnProgram(slots, 3, argv.data());
    theirs.reset();
    if (pid < 0) return;
    char stamp[128];
    int fds[2] = {-1, -1}, got = 0;
    bool handed = receiveDescriptors(ours.get(), stamp, sizeof stamp, fds, 2, got) > 0 && got == 2;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    // The judge's own line, not its notes, from the first MiB of what it said.
    std::string text;
    readHead(("/proc/self/fd/" + std::to_string(said.get())).c_str(), 1 << 20, text);
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("construct-judge: ", 0) == 0 && why.empty()) why = line;
    handed = handed && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    for (int k = 0; k < got; ++k)
        if (handed)
            box[k].reset(fds[k]);
        else
            close(fds[k]);
}

std::string besideSelf(const char *self, const char *name) {
    std::string path = self;
    size_t slash = path.rfind('/');
    return (slash == std::string::npos ? std::string(".") : path.substr(0, slash)) + "/" + name;
}

// The command line, as main reads it.
struct EvaluateOptions {
    bool help = false;
    std::string program, judge, file;
    double wallSeconds = 0;
    char **judgeArgs = nullptr; // what follows "--": construct-judge's options, then the program
};

const char *const usageHead =
    "usage: evaluate [OPTION...] FILE\n"
    "       evaluate [OPTION...] FILE -- [JUDGE-OPTION...] PROGRAM [ARG...]\n"
    "Runs a construction on every target of FILE, one \"x y\" a line (# starts a\n"
    "comment line), and prints a table and a summary: the built-in strategy, traced\n"
    "in-process, or PROGRAM, judged by construct-judge with its options. The options\n"
    "may stand before FILE or after it, up to \"--\".\n";

// Reads argv into o, whose program and judge hold their defaults. True at --help, with o.help
// set; false, with why, for a command line that is none of the usage's.
bool readEvaluateOptions(int argc, char **argv, EvaluateOptions &o, std::string &why) {
    OptionValues v;
    std::vector<const char *> words;
    int rest = 0;
    if (!readOptions(argc, argv, forEvaluate, Layout::anywhere, v, words, rest, why)) return false;
    if (v.has(OptionId::help)) return o.help = true, true;
    if (words.size() != 1)
        return why = words.empty() ? "no FILE of targets given"
                                   : std::string("one FILE of targets, not also ") + words[1],
               false;
    o.file = words[0];
    if (v.has(OptionId::program)) o.program = v.text(OptionId::program);
    if (v.has(OptionId::judge)) o.judge = v.text(OptionId::judge);
    o.wallSeconds = v.seconds(OptionId::runSeconds);
    if (rest < argc) o.judgeArgs = argv + rest;
    return true;
}

std::string shown(const std::string &text) {
    return text.size() <= widest ? text : text.substr(0, widest - 3) + "...";
}

} // namespace

int main(int argc, char **argv) {
    std::signal(SIGPIPE, SIG_IGN); // a program that never reads its target must not end this one
    EvaluateOptions a;
    a.program = besideSelf(argv[0], "construct-trace");
    a.judge = besideSelf(argv[0], "construct-judge");
    std::string why;
    if (!readEvaluateOptions(argc, argv, a, why)) {
        std::fprintf(stderr, "evaluate: %s\n", why.c_str());
        printUsage(stderr, forEvaluate, usageHead);
        return 2;
    }
    if (a.help) {
        printUsage(stdout, forEvaluate, usageHead);
        return 0;
    }
    Settings settings;
    std::string program = a.program, judge = a.judge, file = a.file;
    settings.wallSeconds = a.wallSeconds;
    if (a.judgeArgs) {
        // construct-judge gives its own verdict at the wall limit; this one is the last resort.
        char wall[32];
        std::snprintf(wall, sizeof wall, "%g", settings.wallSeconds);
        // What follows "--" is construct-judge's: its own options, then the program.
        settings.argv = {judge, "--wall-seconds", wall, "--trace", "/dev/fd/3"};
        settings.argv.insert(settings.argv.end(), a.judgeArgs, argv + argc);
        settings.judged = true;
        settings.wallSeconds += 5;
        program = judge;
    } else {
        settings.argv = {program};
    }
    struct stat st;
    if (stat(file.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        std::fprintf(stderr, "evaluate: %s is a folder, not a file of targets\n", file.c_str());
        return 2;
    }
    std::ifstream in(file);
    if (!in) {
        std::fprintf(stderr, "evaluate: cannot read %s: %s\n", file.c_str(), std::strerror(errno));
        return 2;
    }
    if (access(program.c_str(), X_OK) != 0) {
        std::fprintf(stderr, "evaluate: cannot run %s\n", program.c_str());
        return 2;
    }
    std::vector<Job> jobs;
    int lineNumber = 0;
    for (std::string line; std::getline(in, line);) {
        ++lineNumber;
        size_t first = line.find_first_not_of(" \t\r");
        if (first == std::string::npos || line[first] == '#') continue;
        Job job;
        if (!parse(line, job.x, job.y)) {
            std::fprintf(stderr, "%s:%d: not a target \"x y\", skipped: %s\n", file.c_str(),
                         lineNumber, shown(line).c_str());
            continue;
        }
        job.text = line.substr(first, line.find_last_not_of(" \t\r") + 1 - first);
        jobs.push_back(job);
    }
    in.close(); // before any child starts
    if (jobs.empty()) {
        std::fprintf(stderr, "evaluate: %s holds no targets\n", file.c_str());
        return 2;
    }
    std::string unprepared;
    Fd box[2];
    if (settings.judged) prepareBox(judge, a.judgeArgs, argv + argc, box, unprepared);
    if (box[0].get() >= 0) {
        settings.box = {box[0].get(), box[1].get()};
        settings.argv.insert(settings.argv.begin() + 1, {"--prepared-box", "4"});
    }

    std::atomic<size_t> next{0}, finished{0};
    std::atomic<bool> stop{false};
    std::mutex progress;
    bool terminal = isatty(2);
    auto worker = [&] {
        for (size_t k; !stop && (k = next++) < jobs.size();) {
            run(settings, jobs[k]);
            if (jobs[k].cannotJudge) stop = true;
            size_t done = ++finished;
            if (terminal) {
                std::lock_guard<std::mutex> lock(progress);
                std::fprintf(stderr, "\r%zu/%zu targets", done, jobs.size());
            }
        }
    };
    unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    std::vector<std::thread> pool;
    for (unsigned k = 0; k < std::min<size_t>(cores, jobs.size()); ++k) pool.emplace_back(worker);
    for (std::thread &t : pool) t.join();
    if (terminal) std::fprintf(stderr, "\n");
    // A judge that cannot judge (the program cannot be started, a bad option) says so once.
    for (const Job &j : jobs)
        if (j.cannotJudge) {
            std::fprintf(stderr, "evaluate: %s cannot judge: %s\n", program.c_str(), j.why.c_str());
            return 2;
        }
    if (box[0].get() < 0 && !unprepared.empty())
        std::fprintf(stderr, "evaluate: each judging built its own box: %s\n", unprepared.c_str());

    size_t width = 6;
    for (const Job &j : jobs) width = std::max(width, shown(j.text).size());
    std::printf("%-*s  %-10s  %-12s  %s\n", int(width), "target", "verdict", "score", "steps");
    int accepted = 0;
    double lowest = INFINITY;
    std::vector<long long> steps;
    std::map<long long, int> histogram;
    for (const Job &j : jobs) {
        std::printf("%-*s  %-10s  %-12s  %lld%s%s%s\n", int(width), shown(j.text).c_str(),
                    j.column(), j.score.c_str(), j.steps, j.why.empty() ? "" : "  ", j.why.c_str(),
                    j.traceCut ? "  (trace cut)" : "");
        if (j.accepted()) {
            ++accepted;
            lowest = std::min(lowest, std::strtod(j.score.c_str(), nullptr));
        }
        if (j.steps >= 0) steps.push_back(j.steps), ++histogram[j.steps];
    }
    std::sort(steps.begin(), steps.end());
    std::printf("\ntargets %zu, accepted %d", jobs.size(), accepted);
    if (accepted) std::printf(", lowest score %.10f", lowest);
    std::printf("\n");
    if (!steps.empty()) {
        size_t n = steps.size();
        double median = n % 2 ? double(steps[n / 2]) : (steps[n / 2 - 1] + steps[n / 2]) / 2.0;
        std::printf("steps min %lld, median %g, max %lld\n", steps.front(), median, steps.back());
        int most = 0;
        for (auto &h : histogram) most = std::max(most, h.second);
        for (auto &h : histogram)
            std::printf("%4lld %6d %s\n", h.first, h.second,
                        std::string(size_t(std::ceil(40.0 * h.second / most)), '#').c_str());
    }
    // The rows not accepted, counted by reason: the most common first, ties in the table's order.
    std::vector<std::pair<std::string, int>> reasons;
    std::map<std::string, size_t> reasonAt;
    for (const Job &j : jobs) {
        if (j.accepted()) continue;
        auto at = reasonAt.emplace(j.why, reasons.size());
        if (at.second) reasons.push_back({j.why, 0});
        ++reasons[at.first->second].second;
    }
    std::stable_sort(reasons.begin(), reasons.end(),
                     [](const std::pair<std::string, int> &a,
                        const std::pair<std::string, int> &b) { return a.second > b.second; });
    if (!reasons.empty()) std::printf("not accepted, by reason:\n");
    for (size_t k = 0; k < reasons.size() && k < reasonsListed; ++k)
        std::printf("%6d %s\n", reasons[k].second, reasons[k].first.c_str());
    if (reasons.size() > reasonsListed) {
        int rest = 0;
        for (size_t k = reasonsListed; k < reasons.size(); ++k) rest += reasons[k].second;
        std::printf("%6d rows of %zu other reasons\n", rest, reasons.size() - reasonsListed);
    }
    return accepted == int(jobs.size()) ? 0 : 1;
}
