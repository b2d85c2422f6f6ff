// A child process as construct-judge and tools/evaluate start, watch and end it: pipes for its
// standard streams, a descriptor that tells its end (a pidfd, or for construct-judge's box the
// pipe on which the box's first process tells it), its process group, killed whole at the end,
// and the wait status it ended with. The one reader of /proc is here too.
#pragma once

#include "fd.h"
#include "spawn.h"

#include <functional>
#include <poll.h>
#include <string>
#include <sys/resource.h>
#include <sys/types.h>
#include <vector>

// The monotonic clock, in seconds.
double now();

bool pipeCloexec(int fds[2]);

// What the box's first process writes on the child's end descriptor when the strategy's process
// ends: its wait status and usage, which only its parent can learn.
struct ChildEnding {
    int status;
    struct rusage use;
};

// The child: the program's process, or in construct-judge's box the box's first process, whose
// child the strategy's is.
struct Child {
    pid_t pid = -1;
    Fd in, out, err;    // this process's ends of the child's standard input, output and error
    Fd exit;            // readable once the child has ended: a pidfd, or in a box the pipe on
                        // which the box's first process tells it; -1 where the kernel has neither
    Fd notify;          // construct-judge: the filter's notifications of tasks to be started
    Fd proc;            // construct-judge: the /proc that shows the child's tasks
    pid_t group = 0;    // the child's process group in proc; 0 for the box's, all but its init
    bool boxed = false; // pid is the box's first process
    bool sweep = false; // this process is the subreaper of what the child leaves: endChild kills it
    bool reaped = false;
    int status = 0;        // the wait status, once reaped
    double cpuSeconds = 0; // the child's CPU time, once reaped
    long long peakKiB = 0; // the child's largest resident size, once reaped
};

// Starts argv[0] (a path) as spawnProgram starts it, with a pipe for each standard stream and
// one more for each of extra's count descriptors, the child's 3 on, that it writes: their read
// ends in extra, and the rest in c, every read end non-blocking; and the descriptors of inherit
// (at most two) as the child's next ones after those. False, with the reason in why, when it
// cannot be started.
bool startProgram(Child &c, char *const *argv, Fd *extra, int count, std::string &why,
                  const std::vector<int> &inherit = {});

// Whether the child has ended. Outside a box it is left to be reaped (by reapChild or endChild),
// so that its process group keeps its id until endChild has killed what is left of it.
bool childHasExited(Child &c);

// Reaps the child, which has ended, for its wait status and usage (in a box, as the box's first
// process has told them).
void reapChild(Child &c);

// Kills the child's process group (and, with sweep, every process that it left behind) and reaps
// the child; a box's first process is killed, and the box ends with it. Safe to call again.
void endChild(Child &c);

// How the reaped child ended: true when a signal ended it, with its number and name in values;
// false when it exited, with its status there.
bool endedBySignal(const Child &c, std::vector<std::string> &values);

// The descriptors to wait on while the child runs: the child's end, where a descriptor tells it,
// and those added, most of them in all.
struct ChildWatch {
    static constexpr int most = 8;
    explicit ChildWatch(const Child &c) { exitAt = add(c.exit.get()); }
    // Adds fd to wait for events on: its place, or -1 for fd -1 (nothing to watch). One more than
    // most is a fault of the caller's, which would never be watched: it ends the program, with a
    // line on standard error that says so.
    int add(int fd, short events = POLLIN);
    bool ready(int at) const { return at >= 0 && fds[at].revents != 0; }
    // Waits up to seconds for a descriptor, and where no descriptor tells the child's end, 10 ms
    // at most, so that it is looked for now and then: how many are ready, 0 when none are (or a
    // signal came), -1 on an error.
    int wait(double seconds);
    // Whether the child has ended: as its descriptor tells after wait, or by a look.
    bool childEnded(Child &c) const { return exitAt >= 0 ? ready(exitAt) : childHasExited(c); }

    pollfd fds[most];
    int count = 0, exitAt = -1;
};

// /proc, under the folder proc (the machine's, or a box's own): the text of the file name into
// buf (up to its size, 0-terminated), false when it cannot be read; the fields of a process's stat
// after its state, from its parent's pid on, as many as count; each pid that proc shows.
bool readAt(int proc, const char *name, char *buf, size_t size);
bool statFields(int proc, long pid, long *fields, int count);
bool eachProcess(int proc, const std::function<void(long pid)> &f);
