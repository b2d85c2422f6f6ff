// construct-judge: the judge in this process and the strategy a child program that speaks the line
// protocol over its standard input and output. This source is the judge's strategy: its go starts
// the child and relays every message to define_line, define_circle, intersect and done, so the
// judge's verdicts are those of construct. Nothing the child writes reaches standard output.
//
// How it works: three processes, each started by the one before.
// 1. The judge (this process). Before main, readOptionsBeforeMain reads the command line; --help,
//    --show-box and a bad one end the program there, before a target is read. main (the judge's
//    source) reads the target, seeds the point table and calls go, which readies every ending
//    (signals to the stop pipe, a memory reserve, the verdict sink, atJudgeExit), starts the wall
//    limit and calls startChild (process.cpp): the command resolved, the box planned
//    (prepareConfinement), the pipes of the three streams and of the ending and the report socket
//    made, and the child cloned into the box's new namespaces.
// 2. The box's first process, pid 1 there: the judge's code, never executing anything. runChild
//    gives it its descriptors (0 to 2 the pipes, then reportSlot, judgeSlot, endingSlot and,
//    where a tree was made once, treeSlot); runConfined builds the box or enters that tree and
//    adds the box's own; superviseBox starts the strategy's process
//    and stays as the box's init, reaping, until that process ends: then it writes the ending on
//    the ending pipe and exits, and the kernel ends every process of the box.
// 3. The strategy's process, pid 2, started by spawnFunction and sharing pid 1's memory until its
//    exec: runStrategy applies the layers in their order, then executes the program.
// Without a box (--no-box, no pidfd, or namespaces refused) the child is forked and is the
// strategy's process itself: no ending pipe, the same layers, then exec; its pidfd tells its end.
// Until exec the judge waits on the report socket (takeReport): a failure of the box or a layer
// ends the judge with status 2; a handover (the filter's listener, the box's /proc) is answered
// with one byte on the child's standard input; exec closes the socket, and the exchange begins.
// The exchange (exchange.cpp): the target's line is the first reply queued. The loop in go polls
// the strategy's output (each line a message for the judge, each intersect's reply queued), its
// standard error, its input while replies wait, the filter's notifications of tasks to start
// (answerTask), the stop pipe, the judge's own standard error and the child's end, and every
// readingPeriod reads the run's memory, processes and CPU time against their limits.
// The endings: done, an index that names no point, a broken line and the step limit answer a
// message and leave the strategy running; every other ending is the judge's own (the wall limit,
// a flood, a limit, the child's end, a signal, its memory), which stops the strategy first (end,
// or the exchange's beforeFlood) and gives its verdict through grader_end. Every verdict reaches
// printVerdict, which prints it, hears the strategy's last words where it still runs, ends the
// child (the box with its first process; outside one, its group and what the judge inherited as
// subreaper), writes the rest of standard error and exits with status 0.
#include "box.h"
#include "exchange.h"
#include "grader.h"
#include "grader_hooks.h"
#include "integer.h"
#include "options.h"
#include "prepared.h"
#include "process.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <new>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <type_traits>
#include <unistd.h>
#include <vector>

namespace {

const long long errorFlood = 16LL << 20; // bytes of standard error that end the run
static_assert(errorFlood % (1 << 20) == 0 &&
                  statesNumber(verdicts[int(Verdict::floodError)].line, errorFlood >> 20),
              "the flood's verdict line states errorFlood in MiB");
const size_t errorShown = 64 << 10; // bytes passed on to standard error, both sides' lines
const size_t errorPiece = 4096;     // longest piece of a line passed on at once
const double exitGrace = 0.5;       // seconds to wait for an exit after end of file
const double errorGrace = 0.5;      // seconds to wait at the end for standard error
// Seconds a strategy has after the verdict to end by itself, so that what a runtime buffers on
// standard error reaches the judge's.
const double lastWordsGrace = 0.1;

// Plain data only: these are set by readOptionsBeforeMain, before any global's constructor runs.
double wallSeconds = 0;
char **program = nullptr; // PROGRAM ARG..., the tail of argv, null-terminated
Confinement confinement;  // its settings from the options; the rest prepared at the start
static_assert(std::is_trivially_copyable_v<Confinement>, "set before constructors run: plain data");

// The judge's entry (main, in the judge's source) reads standard input first: the options are read
// before it, in a constructor, to which glibc hands the program's arguments, so that a bad command
// line never waits for a target.
__attribute__((constructor)) void readOptionsBeforeMain(int argc, char **argv, char **) {
    JudgeOptions o;
    std::string why;
    if (!readJudgeOptions(argc, argv, o, why)) {
        std::fprintf(stderr, "construct-judge: %s\n", why.c_str());
        printJudgeUsage(stderr);
        std::exit(2);
    }
    if (o.help) {
        printJudgeUsage(stdout);
        std::exit(0);
    }
    if (o.trace) {
        std::FILE *f = std::fopen(o.trace, "we"); // close-on-exec: never the child's
        if (!f) {
            std::fprintf(stderr, "construct-judge: cannot write %s: %s\n", o.trace,
                         std::strerror(errno));
            std::exit(2);
        }
        grader_trace_to(f);
    }
    wallSeconds = o.wallSeconds, program = o.program;
    confinement = Confinement{o.confinement};
    if (o.removeBoxes) {
        std::string why;
        if (!removeTrees(stdout, why)) {
            std::fprintf(stderr, "construct-judge: --remove-boxes: %s\n", why.c_str());
            std::exit(2);
        }
        std::exit(0);
    }
    if (o.showBox || o.prepareBox) {
        std::string why;
        if ((o.showBox ? showBox(program, confinement, stdout, why)
                       : prepareBox(program, confinement, 1, why)) == 0) {
            std::fprintf(stderr, "construct-judge: %s %s: %s\n",
                         o.showBox ? "cannot start" : "cannot prepare the box of", program[0],
                         why.c_str());
            std::exit(2);
        }
        std::exit(0);
    }
}

Child child;
bool childStarted = false; // the strategy ran, in a box whose plan heldLine tells
double deadline = 0;       // the wall limit's end, on the monotonic clock

// Standard error, the strategy's lines and the judge's own alike: queued, written only when the
// descriptor can take them, so that a reader who never reads cannot stop the judge, and cut off
// after errorShown bytes with one line that says how much was dropped.
std::string errorQueue;
size_t errorSeen = 0;
long long errorDropped = 0, errorTotal = 0;

// Writes what the queue holds while standard error takes it, waiting up to until.
void flushErrors(double until) {
    while (!errorQueue.empty()) {
        pollfd p = {2, POLLOUT, 0};
        int ms = int(std::fmax(0, std::ceil((until - now()) * 1000)));
        if (poll(&p, 1, ms) <= 0 || !(p.revents & POLLOUT)) return;
        // A pipe that polls writable takes a page without blocking.
        ssize_t n = write(2, errorQueue.data(), std::min<size_t>(errorQueue.size(), 4096));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            errorQueue.clear(); // standard error is gone
            return;
        }
        errorQueue.erase(0, size_t(n));
    }
}

// One line for standard error, counted against errorShown.
void sayOnError(const std::string &line) {
    if (errorSeen >= errorShown) {
        errorDropped += (long long)line.size();
        return;
    }
    errorSeen += line.size();
    errorQueue += line;
}

void judgeDiagnostic(const char *line) { sayOnError(std::string("judge: ") + line); }

// The child's standard error, each line prefixed and control bytes made visible.
std::string errorLine;

void emitErrorLine() {
    sayOnError("strategy: " + errorLine + "\n");
    errorLine.clear();
}

void passOnError(const char *data, size_t n) {
    errorTotal += (long long)n;
    for (size_t k = 0; k < n; ++k) {
        if (errorSeen >= errorShown) {
            errorDropped += (long long)(n - k);
            return;
        }
        unsigned char c = (unsigned char)data[k];
        if (c == '\n') {
            emitErrorLine();
            continue;
        }
        errorLine += c == '\t' || (c >= 0x20 && c != 0x7f) ? char(c) : '?';
        if (errorLine.size() >= errorPiece) emitErrorLine();
    }
}

// last, when not empty: a line of the judge's that comes after everything else, cut or not.
void finishError(const std::string &last = "") {
    if (!errorLine.empty()) emitErrorLine();
    if (errorDropped > 0) {
        errorQueue += "judge: standard error was cut after " + std::to_string(errorShown) +
                      " bytes; " + std::to_string(errorDropped) + " more bytes dropped\n";
        errorDropped = 0;
    }
    if (!last.empty()) errorQueue += "judge: " + last + "\n";
    flushErrors(now() + errorGrace);
    errorQueue.clear(); // what standard error did not take in time is given up
}

// At every exit of the judge: nothing of the child's outlives it.
void atJudgeExit() {
    endChild(child);
    finishError();
}

// Before a verdict of the judge's own, the strategy is ended; after one that answers its messages
// (done, a broken line, the step limit) it may still say its last words.
void stopStrategy() {
    endChild(child);
    finishError();
}

// A verdict of the judge's own.
[[noreturn]] void end(Verdict v, const std::vector<std::string> &values = {}) {
    stopStrategy();
    grader_end(v, values);
}

// Memory for the verdict, released when the judge's own allocations fail, so that the run still
// ends with one; after the verdict (while the strategy says its last words) with no second one.
char *reserve = nullptr;
bool verdictGiven = false;
void outOfMemory() {
    std::free(reserve);
    reserve = nullptr;
    std::set_new_handler(nullptr);
    if (verdictGiven) {
        endChild(child);
        std::exit(0);
    }
    end(Verdict::judgeMemory);
}

// SIGTERM, SIGINT and SIGHUP end the run through the loop, which polls their pipe.
int stopPipe[2] = {-1, -1};
void onStop(int sig) {
    unsigned char s = (unsigned char)sig;
    int saved = errno;
    if (write(stopPipe[1], &s, 1) < 0) {}
    errno = saved;
}

[[noreturn]] void stopped() {
    unsigned char s = 0;
    if (read(stopPipe[0], &s, 1) < 0) {}
    end(Verdict::stopped, {std::to_string(s)});
}

[[noreturn]] void timeLimit() {
    end(nothingHeard() ? Verdict::silence : Verdict::timeLimit, {shortNumber(wallSeconds)});
}

// Reads what is there now; false at end of file or on an error that closes the stream. While the
// child lives, reading pauses when it leaves its replies unread: it then blocks or reads them.
// A child that never stops writing still meets the wall limit here.
bool readOutput(bool paced = true) {
    for (;;) {
        if (paced && now() >= deadline) timeLimit();
        ssize_t n = readMessages(child.out.get());
        if (n <= 0) return n < 0;
        if (paced && repliesFull()) return true;
        // A pipe that gave less than was asked holds nothing more now: the next poll tells when
        // it does, without a read that finds it empty.
        if (paced && size_t(n) < readChunk) return true;
    }
}

bool readError() {
    char buf[65536];
    for (;;) {
        ssize_t n = readSome(child.err.get(), buf, sizeof buf);
        if (n <= 0) return n < 0;
        passOnError(buf, size_t(n));
        if (errorTotal > errorFlood) end(Verdict::floodError);
    }
}

void writeReplies() {
    if (sendReplies(child.in.get()) == Sent::closed) child.in.reset();
}

// Before a verdict that answers a message: the replies before it, as far as the pipe takes them.
void writeLastReplies() {
    if (child.in.get() >= 0 && sendRepliesNow(child.in.get()) == Sent::closed) child.in.reset();
}

// The child has ended: what it wrote before is read to the end, then its ending is judged.
[[noreturn]] void judgeExit() {
    if (child.err.get() >= 0) readError();
    if (child.out.get() >= 0) readOutput(false);
    messagesEnded();
    std::vector<std::string> values;
    Verdict v = describeEnding(child, confinement, values);
    end(v, values);
}

[[noreturn]] void limitReached(Verdict v) { end(v, limitOf(v, confinement)); }

// The memory that the strategy's processes hold together, and what was copied into its box,
// against the limit.
void checkMemory(const Usage &u) {
    long long copiedKiB = confinement.plan ? (long long)(confinement.plan->copied >> 10) : 0;
    if (confinement.limits && u.memoryKiB + copiedKiB > confinement.memoryMiB * 1024)
        limitReached(Verdict::memoryLimit);
}

// A reading of the whole run: its memory, its processes, which the judge's count of their starts
// keeps within the limit, and its CPU time, living and reaped. A process reaped while /proc is
// read may count twice, in its parent's time and its own, so a second reading confirms the CPU
// limit.
void checkUsage(const Usage &u) {
    checkMemory(u);
    if (u.processes > confinement.processes) limitReached(Verdict::processLimit);
    Usage again;
    if (u.cpuSeconds > double(confinement.cpuSeconds) && usageOf(child, again, true) &&
        again.cpuSeconds > double(confinement.cpuSeconds))
        limitReached(Verdict::cpuLimit);
}

// A task or a socket pair that the child is about to make, which the filter asks about.
void answerTask() {
    Usage u;
    switch (allowTask(child, confinement, u)) {
    case TaskAnswer::allowed:
        return checkMemory(u);
    case TaskAnswer::taskLimit:
        limitReached(Verdict::taskLimit);
    case TaskAnswer::processLimit:
        limitReached(Verdict::processLimit);
    case TaskAnswer::pairsUsedUp: {
        static bool said = false;
        if (!said)
            sayOnError("judge: the strategy asked for more than the " +
                       std::to_string(socketPairsPerRun) +
                       " socket pairs a run may make; the call failed with EMFILE\n");
        said = true;
        return;
    }
    case TaskAnswer::broken:
        child.notify.reset(); // the child's new tasks now fail
    }
}

// How often the whole run's memory, processes and CPU time are read while it runs.
const double readingPeriod = 0.02;

// After the verdict: the strategy's input is closed, and it has lastWordsGrace (within the wall
// limit) to end by itself while its standard error is passed on; its messages go nowhere now.
// Each wake reads one buffer at most, so a stream without end cannot hold the judge past it.
void hearLastWords() {
    child.in.reset();
    double until = std::fmin(now() + lastWordsGrace, deadline);
    char buf[65536];
    while (!childHasExited(child)) {
        double left = until - now();
        if (left <= 0) return;
        ChildWatch w(child);
        int outAt = w.add(child.out.get()), errAt = w.add(child.err.get()),
            taskAt = w.add(child.notify.get()), stopAt = w.add(stopPipe[0]);
        if (w.wait(left) < 0 || w.ready(stopAt)) return;
        // A task it starts on its way out waits for an answer; the verdict stands either way.
        Usage u;
        if (w.ready(taskAt) && allowTask(child, confinement, u) == TaskAnswer::broken)
            child.notify.reset();
        if (w.ready(errAt)) {
            ssize_t got = readSome(child.err.get(), buf, sizeof buf);
            if (got > 0) passOnError(buf, size_t(got));
            if (got == 0) child.err.reset();
        }
        if (w.ready(outAt) && readSome(child.out.get(), buf, sizeof buf) == 0) child.out.reset();
    }
    // It has ended: what it wrote is in the pipe, unless a process it left holds the pipe open.
    for (ssize_t got; child.err.get() >= 0 && now() < until;) {
        if ((got = readSome(child.err.get(), buf, sizeof buf)) <= 0) break;
        passOnError(buf, size_t(got));
    }
}

// Every verdict: its line at once, then the strategy's last words where it is still there, then
// its end and the rest of standard error.
// A run that did not submit (any verdict but done's) ends with a line that says which folders
// of the strategy's the box held: a file it looked for elsewhere is the likeliest cause.
[[noreturn]] void printVerdict(const GraderVerdict &v) {
    std::printf("%s\n", v.line);
    std::fflush(nullptr);
    verdictGiven = true;
    if (child.pid > 0 && !child.reaped) hearLastWords();
    endChild(child);
    bool submitted = v.verdict == Verdict::accepted || v.verdict == Verdict::missed ||
                     v.verdict == Verdict::invalid;
    finishError(submitted || !childStarted ? "" : heldLine(confinement));
    std::exit(0);
}

} // namespace

void go(double x, double y) {
    std::signal(SIGPIPE, SIG_IGN); // a child may exit before it reads a word
    if (pipe2(stopPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        std::fprintf(stderr, "construct-judge: pipe2: %s\n", std::strerror(errno));
        std::exit(2);
    }
    struct sigaction stop = {};
    stop.sa_handler = onStop;
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) sigaction(sig, &stop, nullptr);
    reserve = static_cast<char *>(std::malloc(1 << 20));
    std::set_new_handler(outOfMemory);
    grader_diagnostics_to(judgeDiagnostic);
    grader_verdict_to(printVerdict);
    std::atexit(atJudgeExit);
    std::string why;
    deadline = now() + wallSeconds; // the start is the strategy's time too
    int started = startChild(child, program, confinement, deadline, why);
    childStarted = started != 0;
    if (started < 0) timeLimit();
    if (started == 0) {
        std::fprintf(stderr, "construct-judge: cannot start %s: %s\n", program[0], why.c_str());
        std::exit(2);
    }
    startExchange({Verdict::floodOutput, stopStrategy, nullptr, writeLastReplies}, x, y);

    double graceEnd = 0, nextLook = now() + readingPeriod;
    for (;;) {
        if (child.proc.get() >= 0 && confinement.limits && now() >= nextLook) {
            Usage u;
            if (usageOf(child, u, true)) checkUsage(u);
            nextLook = now() + readingPeriod;
        }
        double left = (graceEnd > 0 ? std::fmin(deadline, graceEnd) : deadline) - now();
        if (left <= 0) {
            if (graceEnd > 0 && now() < deadline) end(Verdict::closedOutput);
            timeLimit();
        }
        ChildWatch w(child);
        int outAt = w.add(repliesFull() ? -1 : child.out.get()), errAt = w.add(child.err.get()),
            inAt = w.add(queuedReplies().empty() ? -1 : child.in.get(), POLLOUT),
            taskAt = w.add(child.notify.get()), stopAt = w.add(stopPipe[0]),
            errOutAt = w.add(errorQueue.empty() ? -1 : 2, POLLOUT);
        double wait = std::fmin(left, 3600.0);
        if (child.proc.get() >= 0 && confinement.limits)
            wait = std::fmin(wait, std::fmax(0, nextLook - now()));
        int ready = w.wait(wait);
        if (ready < 0) { // nothing to judge by: no verdict
            std::fprintf(stderr, "construct-judge: poll: %s\n", std::strerror(errno));
            std::exit(2);
        }
        if (ready == 0 && child.exit.get() >= 0) continue;
        if (w.ready(stopAt)) stopped();
        if (w.ready(taskAt)) answerTask();
        if (w.ready(errAt) && !readError()) child.err.reset();
        if (w.ready(outAt) && !readOutput()) {
            child.out.reset();
            messagesEnded();
            graceEnd = now() + exitGrace; // no answer can come now; wait briefly for the exit
        }
        // The replies at once: a pipe with room takes them without a poll of its own.
        if (w.ready(inAt) || (!queuedReplies().empty() && child.in.get() >= 0)) writeReplies();
        if (w.ready(errOutAt)) flushErrors(now());
        if (w.childEnded(child)) judgeExit();
    }
}
