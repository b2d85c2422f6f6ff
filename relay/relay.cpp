// construct-judge: the judge in this process and the strategy a child program that speaks the line
// protocol over its standard input and output. This source is the judge's strategy: its go starts
// the child and relays every message to define_line, define_circle, intersect and done, so the
// judge's verdicts are those of construct. Nothing the child writes reaches standard output.
#include "grader.h"
#include "grader_hooks.h"
#include "process.h"
#include "protocol.h"

#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const size_t replyCap = 1 << 20;          // replies queued for a child that does not read
const long long outputFlood = 64LL << 20; // bytes of messages that end the run
const long long errorFlood = 16LL << 20;  // bytes of standard error that end the run
const size_t errorShown = 64 << 10;       // bytes of standard error passed on
const size_t errorPiece = 4096;           // longest piece of a line passed on at once
const double exitGrace = 0.5;             // seconds to wait for an exit after end of file

// Plain data only: these are set by readArguments, which runs before any global's constructor.
double wallSeconds = 10;
char **program = nullptr; // PROGRAM ARG..., the tail of argv, null-terminated
Confinement confinement;

[[noreturn]] void usage(const char *why) {
    std::fprintf(
        stderr,
        "construct-judge: %s\n"
        "usage: construct-judge [OPTION...] [--] PROGRAM [ARG...]\n"
        "Reads the target \"x y\" from standard input, runs PROGRAM as the strategy, which\n"
        "speaks the line protocol on its standard input and output, and prints one\n"
        "verdict line.\n%s",
        why, optionHelp);
    std::exit(2);
}

// glibc hands the program's arguments to constructors; options are read here, before the
// judge's entry reads standard input, so that a bad command line never waits for a target.
__attribute__((constructor)) void readArguments(int argc, char **argv, char **) {
    int i = 1;
    for (; i < argc; ++i) {
        const char *a = argv[i];
        if (std::strcmp(a, "--") == 0) {
            ++i;
            break;
        }
        if (a[0] != '-' || a[1] == '\0') break;
        const char *value = i + 1 < argc ? argv[i + 1] : nullptr;
        if (std::strcmp(a, "--wall-seconds") == 0) {
            char *end = nullptr;
            double s = value ? std::strtod(value, &end) : NAN;
            if (!value || *end || !(s > 0 && s <= 1e6))
                usage("--wall-seconds takes a number of seconds above 0, up to 1e6");
            wallSeconds = s, ++i;
        } else if (std::strcmp(a, "--trace") == 0) {
            if (!value) usage("--trace takes a file name");
            std::FILE *f = std::fopen(value, "we"); // close-on-exec: never the child's
            if (!f) {
                std::fprintf(stderr, "construct-judge: cannot write %s: %s\n", value,
                             std::strerror(errno));
                std::exit(2);
            }
            grader_trace_to(f), ++i;
        } else {
            const char *why = confinementOption(confinement, a, value, i);
            if (why) usage(why);
        }
    }
    if (i >= argc) usage("no strategy program given");
    program = argv + i;
}

double now() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

Child child;

// The child's standard error, each line prefixed, control bytes made visible, and cut off after
// errorShown bytes with one line that says how much was dropped.
std::string errorLine;
size_t errorSeen = 0;
long long errorDropped = 0, errorTotal = 0;

void emitErrorLine() {
    std::string out = "strategy: " + errorLine + "\n";
    for (size_t at = 0; at < out.size();) {
        ssize_t n = write(2, out.data() + at, out.size() - at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        at += size_t(n);
    }
    errorLine.clear();
}

void passOnError(const char *data, size_t n) {
    errorTotal += (long long)n;
    for (size_t k = 0; k < n; ++k) {
        if (errorSeen >= errorShown) {
            errorDropped += (long long)(n - k);
            return;
        }
        ++errorSeen;
        unsigned char c = (unsigned char)data[k];
        if (c == '\n') {
            emitErrorLine();
            continue;
        }
        errorLine += c == '\t' || (c >= 0x20 && c != 0x7f) ? char(c) : '?';
        if (errorLine.size() >= errorPiece) emitErrorLine();
    }
}

void finishError() {
    if (!errorLine.empty()) emitErrorLine();
    if (errorDropped > 0)
        std::fprintf(stderr,
                     "judge: the strategy's standard error was cut after %zu bytes; %lld more "
                     "bytes dropped\n",
                     errorShown, errorDropped);
    errorDropped = 0;
}

// At every exit of the judge: nothing of the child's outlives it.
void atJudgeExit() {
    endChild(child);
    finishError();
}

std::string replies; // queued for the child's standard input
LineReader reader;
long long outputTotal = 0;

[[noreturn]] void end(const char *kind, const std::string &line) {
    endChild(child); // before the verdict, so that a lingering child cannot write after it
    finishError();
    grader_end(kind, line.c_str());
}

[[noreturn]] void broken(Broken why, long long message) {
    end("broken",
        "NOT OK: protocol broken at message " + std::to_string(message) + ": " + describe(why));
}

void reply(int r, int i1, double x1, double y1, int i2, double x2, double y2) {
    if (child.in.get() < 0) return; // the child closed its standard input
    char buf[128];
    int n = std::snprintf(buf, sizeof buf, "%d", r);
    replies.append(buf, size_t(n));
    if (r >= 1)
        replies.append(buf, size_t(std::snprintf(buf, sizeof buf, " %d %.17g %.17g", i1, x1, y1)));
    if (r == 2)
        replies.append(buf, size_t(std::snprintf(buf, sizeof buf, " %d %.17g %.17g", i2, x2, y2)));
    replies += '\n';
}

// One line of the child's standard output: a message for the judge, or the end of the run.
void relay(const char *text, size_t length) {
    Message m;
    Broken why = parseMessage(text, length, m);
    if (why != Broken::none) broken(why, reader.lines());
    switch (m.word) {
    case Word::line:
        define_line(m.index[0], m.index[1]);
        break;
    case Word::circle:
        define_circle(m.index[0], m.index[1], m.index[2]);
        break;
    case Word::intersect: {
        int i1 = 0, i2 = 0;
        double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        int r = intersect(i1, x1, y1, i2, x2, y2);
        reply(r, i1, x1, y1, i2, x2, y2);
        break;
    }
    case Word::done:
        endChild(child);
        finishError();
        done(m.index[0]);
    }
}

// Reads what is there now; false at end of file or on an error that closes the stream. While the
// child lives, reading pauses when it leaves its replies unread: it then blocks or reads them.
bool readOutput(bool paced = true) {
    char buf[65536];
    for (;;) {
        ssize_t n = read(child.out.get(), buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno == EAGAIN;
        if (n == 0) return false;
        outputTotal += n;
        if (outputTotal > outputFlood)
            end("flood", "NOT OK: flood: more than 64 MiB on the strategy's standard output");
        Broken why = reader.feed(buf, size_t(n), relay);
        if (why != Broken::none) broken(why, reader.lines() + 1);
        if (paced && replies.size() >= replyCap) return true;
    }
}

bool readError() {
    char buf[65536];
    for (;;) {
        ssize_t n = read(child.err.get(), buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno == EAGAIN;
        if (n == 0) return false;
        passOnError(buf, size_t(n));
        if (errorTotal > errorFlood)
            end("flood", "NOT OK: flood: more than 16 MiB on the strategy's standard error");
    }
}

void writeReplies() {
    while (!replies.empty()) {
        ssize_t n = write(child.in.get(), replies.data(), replies.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) return;
        if (n < 0) { // the child closed its standard input: its replies go nowhere
            replies.clear();
            child.in.reset();
            return;
        }
        replies.erase(0, size_t(n));
    }
}

[[noreturn]] void noAnswer(const std::string &how) {
    end("no-answer", "NOT OK: no answer: " + how);
}

// The child has ended: what it wrote before is read to the end, then its ending is judged.
[[noreturn]] void judgeExit() {
    if (child.err.get() >= 0) readError();
    if (child.out.get() >= 0) readOutput(false);
    if (reader.finish() != Broken::none) broken(reader.finish(), reader.lines() + 1);
    std::string kind, line;
    describeEnding(child, confinement, kind, line);
    end(kind.c_str(), line);
}

} // namespace

void go(double x, double y) {
    std::signal(SIGPIPE, SIG_IGN); // a child may exit before it reads a word
    std::atexit(atJudgeExit);
    std::string why;
    if (!startChild(child, program, confinement, why)) {
        std::fprintf(stderr, "construct-judge: cannot start %s: %s\n", program[0], why.c_str());
        std::exit(2);
    }
    char target[96];
    replies.append(target, size_t(std::snprintf(target, sizeof target, "%.17g %.17g\n", x, y)));

    double deadline = now() + wallSeconds, graceEnd = 0;
    for (;;) {
        double left = (graceEnd > 0 ? std::fmin(deadline, graceEnd) : deadline) - now();
        if (left <= 0) {
            if (graceEnd > 0 && now() < deadline)
                noAnswer("the strategy closed its standard output");
            char line[96];
            std::snprintf(line, sizeof line, "NOT OK: time limit: no answer within %g s",
                          wallSeconds);
            end("timeout", line);
        }
        pollfd fds[4];
        int n = 0, outAt = -1, errAt = -1, inAt = -1, exitAt = -1;
        if (child.out.get() >= 0 && replies.size() < replyCap)
            outAt = n, fds[n++] = {child.out.get(), POLLIN, 0};
        if (child.err.get() >= 0) errAt = n, fds[n++] = {child.err.get(), POLLIN, 0};
        if (child.in.get() >= 0 && !replies.empty())
            inAt = n, fds[n++] = {child.in.get(), POLLOUT, 0};
        if (child.exit.get() >= 0) exitAt = n, fds[n++] = {child.exit.get(), POLLIN, 0};
        int ms = int(std::ceil(std::fmin(left, 3600.0) * 1000));
        if (child.exit.get() < 0) ms = std::min(ms, 10); // no pidfd: look for the exit now and then
        int ready = poll(fds, nfds_t(n), ms);
        if (ready < 0 && errno != EINTR) { // nothing to judge by: no verdict
            std::fprintf(stderr, "construct-judge: poll: %s\n", std::strerror(errno));
            std::exit(2);
        }
        if (ready <= 0 && child.exit.get() >= 0) continue;
        if (errAt >= 0 && fds[errAt].revents && !readError()) child.err.reset();
        if (outAt >= 0 && fds[outAt].revents && !readOutput()) {
            child.out.reset();
            Broken why = reader.finish();
            if (why != Broken::none) broken(why, reader.lines() + 1);
            graceEnd = now() + exitGrace; // no answer can come now; wait briefly for the exit
        }
        if (inAt >= 0 && fds[inAt].revents) writeReplies();
        bool exited = exitAt >= 0 ? fds[exitAt].revents != 0 : childHasExited(child);
        if (exited) judgeExit();
    }
}
