// The judge's side of the exchange with a strategy, one for construct-judge (a child's pipes) and
// construct-interactor (its own standard streams): the target's line first, then the strategy's
// output cut into lines, each checked as a message and handed to the judge's operations, each
// reply queued; and the caps and the verdicts that end an exchange (a line that is no message,
// the step limit, a flood). Each program holds one exchange.
#pragma once

#include "verdicts.h"

#include <cstddef>
#include <string>
#include <sys/types.h>

// Intersections a run may make: far beyond any construction that scores (0 from 163 steps on),
// and a bound on the point table, which grows by two points at most a step.
const int stepLimit = 1 << 20;
const size_t replyCap = 1 << 20;          // bytes of replies queued for a strategy that reads none
const long long outputFlood = 64LL << 20; // bytes of messages that end the run
const size_t readChunk = 65536;           // bytes read at once

// What differs between the programs.
struct ExchangeSetup {
    Verdict flood; // the flood's verdict, in the program's words
    // Called before the flood's verdict, the one that answers no message, to end the strategy.
    void (*beforeFlood)() = nullptr;
    // Called with each line as it arrives, before it is taken.
    void (*heard)(const char *line, size_t length) = nullptr;
    // Called before a verdict that answers a message (done, a line that is no message, the step
    // limit), to write the replies queued before it with sendRepliesNow: they come in order.
    void (*lastReplies)() = nullptr;
};

// Starts the exchange for the target (x, y), whose line is the first reply queued.
void startExchange(const ExchangeSetup &setup, double x, double y);

// Reads once from fd, the strategy's output, and takes every line that it completes: a message
// for the judge, whose reply is queued; done, the step limit, a line that is no message or a
// flood ends the run with its verdict there. Returns the bytes read, 0 at the end of the stream
// (or at an error that ends it), -1 when nothing is there now.
ssize_t readMessages(int fd);

// The strategy's output has ended: a line left open is no message, whose verdict ends the run.
void messagesEnded();

// Whether nothing at all came from the strategy: no line, nor the start of one.
bool nothingHeard();

// The replies queued and not yet written.
const std::string &queuedReplies();
bool repliesFull(); // replyCap bytes or more

// Writes the queued replies to fd while it takes them: all of them, or blocked where fd would
// block, or closed where the strategy reads no more (its replies are dropped from then on).
enum class Sent { all, blocked, closed };
Sent sendReplies(int fd);
// The same without ever blocking, whether fd would block or not: what the pipe takes now, a page
// at a time.
Sent sendRepliesNow(int fd);
