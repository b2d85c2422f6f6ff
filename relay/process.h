// The strategy's process as construct-judge runs it: started with pipes for its three standard
// streams, in a process group of its own, and ended with everything it started.
#pragma once

#include "confine.h"
#include "verdicts.h"

#include <string>
#include <sys/types.h>
#include <vector>

// A descriptor closed when its owner goes.
class Fd {
  public:
    constexpr Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    ~Fd() { reset(); }
    int get() const { return fd_; }
    void reset(int fd = -1);

  private:
    int fd_ = -1;
};

// The child that the judge starts: the strategy's process, or in a box the box's first process,
// whose child the strategy's is.
struct Child {
    pid_t pid = -1;
    Fd in, out, err;    // the judge's ends of the child's standard input, output and error
    Fd exit;            // readable once the strategy has ended: a pidfd, or in a box the pipe on
                        // which the box's first process tells it; -1 where the kernel has neither
    Fd notify;          // the filter's notifications of tasks to be started, where it sends them
    Fd proc;            // the /proc that shows the child's tasks: the box's own, or the machine's
    pid_t group = 0;    // the child's process group in proc; 0 for the box's, all but its init
    bool boxed = false; // pid is the box's first process
    bool reaped = false;
    int status = 0;        // the wait status, once reaped
    double cpuSeconds = 0; // the child's CPU time, once reaped
    long long peakKiB = 0; // the child's largest resident size, once reaped
};

// Starts program[0] (searched in PATH; a script through the interpreter of its #! line) with its
// arguments, confined as conf says, within the wall limit's deadline (on the monotonic clock).
// 1 when it runs; 0, with the reason in why, when it cannot be started; -1 when the deadline
// passed first. Unless it runs, the child is gone.
int startChild(Child &c, char **program, Confinement &conf, double deadline, std::string &why);

// Reaps the child if it has ended; true then.
bool childHasExited(Child &c);

// What the child's processes hold together: their tasks (threads and processes), and their
// memory in KiB (anonymous and shared memory that is resident, and page tables); false when
// proc cannot be read.
struct Usage {
    long tasks = 0;
    long long memoryKiB = 0;
};
bool usageOf(const Child &c, Usage &u);

// Answers one notification of a task to be started: allowed, or refused when that would make
// more than most tasks alive at once; broken when the notifications cannot be read. u is the
// usage seen before the task starts.
enum class TaskAnswer { allowed, refused, broken };
TaskAnswer allowTask(Child &c, long most, Usage &u);

// Kills the child's process group and every process that it left behind (this process is their
// subreaper), and reaps them all. Safe to call again.
void endChild(Child &c);

// How the child ended, as its verdict with the values of its line: a limit of its confinement
// that stopped it, the system-call filter, or its own exit or signal.
Verdict describeEnding(Child &c, const Confinement &conf, std::vector<std::string> &values);

// The value that the line of a limit's verdict (CPU time, memory, tasks) gives.
std::vector<std::string> limitOf(Verdict v, const Confinement &conf);

// The monotonic clock, in seconds.
double now();
