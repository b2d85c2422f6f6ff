// The strategy's process as construct-judge runs it (a Child of subprocess.h): started confined,
// with pipes for its three standard streams, in a process group of its own (or a box), and its end
// told as a verdict.
#pragma once

#include "confine.h"
#include "subprocess.h"
#include "verdicts.h"

#include <cstdio>
#include <string>
#include <sys/types.h>
#include <vector>

// Starts program[0] (searched in PATH; a script through the interpreter of its #! line) with its
// arguments, confined as conf says, within the wall limit's deadline (on the monotonic clock).
// 1 when it runs; 0, with the reason in why, when it cannot be started; -1 when the deadline
// passed first. Unless it runs, the child is gone.
int startChild(Child &c, char **program, Confinement &conf, double deadline, std::string &why);

// For --show-box: what the box would hold for program, each entry with its rights and why, and
// the lines that a judging would say about it, on out. 1 when it can be started; 0, with the
// reason in why, when it cannot.
int showBox(char **program, Confinement &conf, std::FILE *out, std::string &why);

// For --prepare-box, as root: the whole box of program (as a judging would plan it) made once,
// in a mount namespace of its own, whose descriptor goes to socket (a Unix socket) with its
// stamp, for judgings of the same command to enter (--prepared-box). 1 when it was handed over;
// -1 when there is none to make (not root, or no box); 0, with why, when it cannot be made.
int prepareBox(char **program, Confinement &conf, int socket, std::string &why);

// The line after a run that did not submit: the folders of the strategy's that the box held, and
// that --allow-read adds others; empty where there was no box's plan.
std::string heldLine(const Confinement &conf);

// What the child's processes hold together: their tasks (threads and processes), their processes
// (those not ended), their memory in KiB (anonymous and shared memory that is resident, and page
// tables) and, where cpu is asked, their CPU time in seconds, their own and that of the processes
// they have reaped, as the kernel counts it in ticks; false when proc cannot be read.
struct Usage {
    long tasks = 0, processes = 0;
    long long memoryKiB = 0;
    double cpuSeconds = 0;
};
bool usageOf(const Child &c, Usage &u, bool cpu = false);

// Answers one notification of the filter's: a task to be started, allowed, or refused when that
// would make more than conf's tasks, or processes (tasks that are not threads), alive at once; a
// socket pair, allowed, or refused with EMFILE beyond socketPairsPerRun; broken when the
// notifications cannot be read. For a task, u is the usage seen before it starts. A process whose
// start was allowed counts from then on, before /proc shows it.
enum class TaskAnswer { allowed, taskLimit, processLimit, pairsUsedUp, broken };
TaskAnswer allowTask(Child &c, const Confinement &conf, Usage &u);

// How the child ended, as its verdict with the values of its line: a limit of its confinement
// that stopped it, the system-call filter, or its own exit or signal.
Verdict describeEnding(Child &c, const Confinement &conf, std::vector<std::string> &values);

// The value that the line of a limit's verdict (CPU time, memory, tasks, processes) gives.
std::vector<std::string> limitOf(Verdict v, const Confinement &conf);
