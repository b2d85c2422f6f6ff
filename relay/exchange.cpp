// The exchange with a strategy; see exchange.h.
#include "exchange.h"

#include "fd.h"
#include "grader.h"
#include "grader_hooks.h"
#include "integer.h"
#include "protocol.h"
#include "target.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <poll.h>
#include <unistd.h>

static_assert(statesNumber(verdicts[int(Verdict::stepLimit)].line, stepLimit),
              "the step limit's verdict line states stepLimit");
static_assert(outputFlood % (1 << 20) == 0 &&
                  statesNumber(verdicts[int(Verdict::floodOutput)].line, outputFlood >> 20) &&
                  statesNumber(verdicts[int(Verdict::submissionFlood)].line, outputFlood >> 20),
              "the floods' verdict lines state outputFlood in MiB");

namespace {

ExchangeSetup setup;
LineReader reader;
std::string replies;    // queued for the strategy
bool dropped = false;   // the strategy reads no more replies
long long received = 0; // bytes of messages
int intersections = 0;

// "R", then each point's index and coordinates, as many as R says.
void reply(int r, int i1, double x1, double y1, int i2, double x2, double y2) {
    char buf[128];
    replies.append(buf, size_t(std::snprintf(buf, sizeof buf, "%d", r)));
    if (r >= 1)
        replies.append(buf, size_t(std::snprintf(buf, sizeof buf, " %d %.17g %.17g", i1, x1, y1)));
    if (r == 2)
        replies.append(buf, size_t(std::snprintf(buf, sizeof buf, " %d %.17g %.17g", i2, x2, y2)));
    replies += '\n';
}

// Before a verdict that answers a message: the replies to the messages that came before it in
// the same read are still queued.
void answerEarlier() {
    if (setup.lastReplies && !replies.empty()) setup.lastReplies();
}

// Writes up to size bytes of the queue; false once it is blocked or closed, with the outcome.
bool writeSome(int fd, size_t size, Sent &outcome) {
    for (;;) {
        ssize_t n = write(fd, replies.data(), std::min(size, replies.size()));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) {
            outcome = Sent::blocked;
            return false;
        }
        if (n <= 0) { // the strategy closed its input: its replies go nowhere
            replies.clear();
            dropped = true;
            outcome = Sent::closed;
            return false;
        }
        replies.erase(0, size_t(n));
        return true;
    }
}

// The verdict for a line that is no message, which it quotes.
[[noreturn]] void broken(Broken why, long long message, const std::string &line) {
    answerEarlier();
    grader_end(Verdict::broken, {std::to_string(message), describe(why) + std::string(" in ") +
                                                              quoteLine(line.data(), line.size())});
}

// A fault of the reader, in the line it has begun (with the NUL byte that stopped it).
[[noreturn]] void brokenPartial(Broken why) {
    std::string line = reader.partial();
    if (why == Broken::nulByte) line += '\0';
    broken(why, reader.lines() + 1, line);
}

// One line of the strategy's output (without its line feed): a message, or the end of the run.
void take(const char *text, size_t length) {
    if (setup.heard) setup.heard(text, length);
    Message m;
    Broken fault = parseMessage(text, length, m);
    if (fault != Broken::none) broken(fault, reader.lines(), std::string(text, length));
    switch (m.word) {
    case Word::line:
        define_line(m.index[0], m.index[1]);
        break;
    case Word::circle:
        define_circle(m.index[0], m.index[1], m.index[2]);
        break;
    case Word::intersect: {
        if (intersections == stepLimit) {
            answerEarlier();
            grader_end(Verdict::stepLimit);
        }
        ++intersections;
        int i1 = 0, i2 = 0;
        double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        int r = intersect(i1, x1, y1, i2, x2, y2);
        if (!dropped) reply(r, i1, x1, y1, i2, x2, y2);
        break;
    }
    case Word::done:
        answerEarlier();
        done(m.index[0]);
    }
}

} // namespace

void startExchange(const ExchangeSetup &s, double x, double y) {
    setup = s;
    replies = targetLine(x, y);
}

ssize_t readMessages(int fd) {
    char buf[readChunk];
    ssize_t n = readSome(fd, buf, sizeof buf);
    if (n <= 0) return n;
    if ((received += n) > outputFlood) {
        if (setup.beforeFlood) setup.beforeFlood();
        grader_end(setup.flood);
    }
    Broken why = reader.feed(buf, size_t(n), take);
    if (why != Broken::none) brokenPartial(why);
    return n;
}

void messagesEnded() {
    Broken why = reader.finish();
    if (why != Broken::none) brokenPartial(why);
}

bool nothingHeard() { return reader.lines() == 0 && reader.partial().empty(); }

const std::string &queuedReplies() { return replies; }

bool repliesFull() { return replies.size() >= replyCap; }

Sent sendReplies(int fd) {
    Sent outcome = Sent::all;
    while (!replies.empty())
        if (!writeSome(fd, replies.size(), outcome)) return outcome;
    return Sent::all;
}

Sent sendRepliesNow(int fd) {
    Sent outcome = Sent::all;
    while (!replies.empty()) {
        pollfd p = {fd, POLLOUT, 0};
        if (poll(&p, 1, 0) < 0 && errno == EINTR) continue;
        // A pipe that polls writable takes a page without blocking; one that polls an error
        // fails the write, which tells why.
        if (!(p.revents & (POLLOUT | POLLERR | POLLNVAL))) return Sent::blocked;
        if (!writeSome(fd, 4096, outcome)) return outcome;
    }
    return Sent::all;
}
