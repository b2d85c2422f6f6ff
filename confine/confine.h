// Confinement of the strategy's process. The strategy starts in a box of its own: the first
// process of new PID, mount and UTS namespaces (a user namespace too unless the judge runs as
// root, an IPC namespace where the filter is waived; as root, the mount namespace is made by
// entering a tree prepared once, box.cpp), whose root holds the system's program folders, a few
// devices, its own /proc and the strategy's files. In the child, between clone and exec, the
// layers follow in a fixed order, each failing closed with the call and the error that stopped
// it; the box is made while the strategy's process takes the first four:
//   box | privileges, death with the judge, no new privileges, seccomp and its handover;
//   then Landlock, limits
#pragma once

#include "subprocess.h"

#include <linux/filter.h>
#include <string>
#include <sys/resource.h>
#include <sys/types.h>
#include <vector>

struct BoxPlan;
struct Grant;

// How many resource limits the strategy's process sets.
const int limitCount = 9;

// Signals queued at once and POSIX timers, for a user of the run's own.
const long queuedSignals = 128;

// What confinement is asked for: construct-judge's options fill it (relay/options.h). Plain data:
// the options are read before any global's constructor runs.
struct ConfinementSettings {
    bool box = true, limits = true, privileges = true, landlock = true, seccomp = true;
    // Set by the options, whose table (arguments/arguments.h) holds their defaults.
    long cpuSeconds = 0; // of each process, and of all the run's processes together
    long memoryMiB = 0;
    long tasks = 0;     // threads and processes alive at once
    long processes = 0; // processes (tasks that are not threads) alive at once
    long files = 64;    // descriptors of each process
    static const int maxAllowed = 32;
    const char *allowRead[maxAllowed] = {};
    int allowedCount = 0;
    const char *passEnv[maxAllowed] = {}; // variables of the judge's environment passed on
    int passedCount = 0;
    int preparedTree = -1; // --prepared-box: a tree of the whole plan, prepared for a batch
};

// The settings, then what the judge prepared before clone. Plain data too.
struct Confinement : ConfinementSettings {
    // Prepared by prepareConfinement in the judge:
    pid_t judge = 0;               // the judge's pid, which the child dies with
    int judgeFd = -1;              // a pidfd of the judge, -1 where the kernel has none
    uid_t runUid = 0;              // a child of root runs as this user and group, its own
    BoxPlan *plan = nullptr;       // the box's tree; Landlock's rules where there is no box
    unsigned long namespaces = 0;  // the clone flags of the box's namespaces, 0 for no box
    bool userNamespace = false;    // one of them is a user namespace
    bool boxed = false;            // the child was started in them (set when it is)
    int landlockAbi = 0;           // the kernel's Landlock ABI, 0 where it has none
    sock_filter *filter = nullptr; // the system-call filter's program
    unsigned filterLength = 0;
    bool countsTasks = false;     // the filter asks the judge before a task or a socket pair
    char **environment = nullptr; // the child's environment
    // The resource limits that the strategy's process sets (limits.cpp): the judge's own, or the
    // judge's inherited hard limit where that is lower.
    struct Limit {
        int resource;
        rlim_t soft, hard;
    } rlimits[limitCount] = {};
    // The mount namespace of a prepared tree that the box enters (prepared.h), or -1 where the
    // box is built whole; whether it holds the whole plan (a batch's) or the shared entries; and
    // the stamp it must bear.
    int treeFd = -1;
    bool treeWhole = false;
    char treeStamp[96] = "";
    bool planCarried = false; // plan is a batch's, made once with its tree (--prepared-box)
};

// The first user and group of the range from which a child of root gets its own: the judge's pid
// is added, so that no two judges running at once share one, nor their per-user task count.
const uid_t runUidBase = 1u << 30;

// Address space beyond the memory limit, for what runtimes reserve without writing (the JVM's
// class space and code cache, V8's ranges); it bounds the page tables of what is touched.
const long addressSpareMiB = 4096;

// Socket pairs that one run may make, in all its processes together: the only sockets it can
// have, each of which queues up to the kernel's socket buffer, held or in flight.
const long socketPairsPerRun = 16;

// Where the child keeps its report socket, the judge's pidfd and, in a box, the pipe of the
// strategy's ending and the prepared tree to enter, until exec closes them.
const int reportSlot = 3, judgeSlot = 4, endingSlot = 5, treeSlot = 6;

// What the box's first process writes on the ending pipe when the strategy's process ends.
using Ending = ChildEnding;

// In the judge, before clone, as the judge's user: plans the box for what grants give (the
// program that is executed, the strategy's files and folders as the command names them) and
// --allow-read, and builds the system-call filter and the environment. Adds to notes what the
// judge should tell (each a line, without its prefix), such as the layers that the strategy runs
// without. False, with the reason, when confinement cannot be had.
bool prepareConfinement(Confinement &conf, const std::vector<Grant> &grants,
                        std::vector<std::string> &notes, std::string &why);

// The box's plan alone (prepareConfinement's first step, and all that --show-box needs): false,
// with why, where a grant cannot be given or what must be copied in passes the memory limit.
bool planConfinement(Confinement &conf, const std::vector<Grant> &grants,
                     std::vector<std::string> &notes, std::string &why);

// In the judge, where the box's namespaces cannot be made: the child starts without them, under
// the filter for that. False, with why, when the filter cannot be had.
bool leaveBox(Confinement &conf, std::string &why);

// In the child: applies every layer that is on, in order, and executes path with argv. On a
// failure writes "layer: call: error" to report and exits with status 127 without running it.
[[noreturn]] void runConfined(const Confinement &conf, int report, const char *path,
                              char *const *argv);

// In the judge: reads one report of the child's: the reason of a failed start into why (false),
// or the descriptors that it hands over (true, with handed set), or the end of the report at exec
// (true, handed clear).
bool takeReport(int report, bool &handed, int &listener, int &proc, std::string &why);

// The kernel's Landlock ABI, 0 where it has none.
int landlockAbi();
