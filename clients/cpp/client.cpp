// The judge's operations for a strategy that runs as a program of its own under construct-judge:
// each call becomes one line of the protocol on standard output, and intersect reads its reply
// from standard input. With a main that reads the target and calls go, any source written
// against grader.h builds unchanged into such a program.
#include "grader.h"
#include "integer.h"
#include "target.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

std::FILE *toJudge = nullptr;   // the protocol's half on standard output
std::FILE *fromJudge = nullptr; // and on standard input

[[noreturn]] void lost(const char *what) {
    std::fprintf(stderr, "client: %s; ending\n", what);
    std::exit(1);
}

// The protocol keeps descriptors 0 and 1 for itself under other numbers; a strategy's own
// printing to standard output then goes to standard error instead of breaking the protocol.
void takeStandardStreams() {
    int in = fcntl(0, F_DUPFD_CLOEXEC, 3), out = fcntl(1, F_DUPFD_CLOEXEC, 3);
    if (in < 0 || out < 0 || dup2(2, 1) < 0) lost("cannot set up the standard streams");
    toJudge = fdopen(out, "w");
    fromJudge = fdopen(in, "r");
    if (!toJudge || !fromJudge) lost("cannot set up the standard streams");
}

void send(const char *line) {
    if (std::fputs(line, toJudge) < 0) lost("the judge stopped reading");
}

// Reads one reply line; false at the end of the stream.
bool receive(char *buf, size_t size) {
    if (!std::fgets(buf, int(size), fromJudge)) return false;
    return std::strchr(buf, '\n') != nullptr;
}

// The next field of a reply, after the spaces before it, as an integer in [least, most].
bool readInt(const char *&s, int least, int most, int &v) {
    while (*s == ' ') ++s;
    size_t n = std::strcspn(s, " \n");
    if (readInteger(s, n, least, most, v) != IntegerFault::none) return false;
    s += n;
    return true;
}

} // namespace

void define_line(int first, int second) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "line %d %d\n", first, second);
    send(buf);
}

void define_circle(int centre, int p, int q) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "circle %d %d %d\n", centre, p, q);
    send(buf);
}

int intersect(int &firstIndex, double &firstX, double &firstY, int &secondIndex, double &secondX,
              double &secondY) {
    send("intersect\n");
    if (std::fflush(toJudge) != 0) lost("the judge stopped reading");
    char buf[256];
    if (!receive(buf, sizeof buf)) lost("no reply from the judge");
    const char *s = buf;
    int r, index[2];
    double x[2], y[2];
    if (!readInt(s, -1, 2, r)) lost("a reply that is not a result");
    for (int k = 0; k < r; ++k)
        if (!readInt(s, INT32_MIN, INT32_MAX, index[k]) || !readNumber(s, x[k]) ||
            !readNumber(s, y[k]))
            lost("a reply with a broken point");
    if (r >= 1) firstIndex = index[0], firstX = x[0], firstY = y[0];
    if (r == 2) secondIndex = index[1], secondX = x[1], secondY = y[1];
    return r;
}

void done(int index) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "done %d\n", index);
    send(buf);
    std::fflush(toJudge);
    std::exit(0);
}

int main() {
    takeStandardStreams();
    char buf[256];
    double x = 0, y = 0;
    const char *s = buf;
    if (!receive(buf, sizeof buf) || !readNumber(s, x) || !readNumber(s, y))
        lost("no target from the judge");
    go(x, y);
    // Returning without done: the judge sees the end of the stream and gives its verdict.
    std::fflush(toJudge);
    return 0;
}
