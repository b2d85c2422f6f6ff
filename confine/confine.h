// Confinement of the strategy's process: layers applied in the child between fork and exec, in a
// fixed order, each failing closed with the call and the error that stopped it.
//   no privileges, death with the judge, no new privileges, Landlock, seccomp, and last the
//   resource limits
#pragma once

#include <linux/filter.h>
#include <string>
#include <sys/types.h>
#include <vector>

// Settings from construct-judge's command line, then what the judge prepared before fork. Plain
// data: the options are read before any global's constructor runs.
struct Confinement {
    bool limits = true, privileges = true, landlock = true, seccomp = true;
    long cpuSeconds = 10;
    long memoryMiB = 1024;
    long files = 64; // descriptors
    long tasks = 64; // threads and processes alive at once
    bool tasksGiven = false;
    static const int maxAllowed = 32;
    const char *allowRead[maxAllowed] = {};
    int allowedCount = 0;
    const char *passEnv[maxAllowed] = {}; // variables of the judge's environment passed on
    int passedCount = 0;
    // Prepared by prepareConfinement in the judge:
    const struct Runtime *runtime = nullptr; // the row of the runtime that is started
    pid_t judge = 0;                         // the judge's pid, which the child dies with
    uid_t runUid = 0;                        // a child of root runs as this user and group, its own
    int ruleset = -1;                        // the Landlock ruleset's descriptor
    int landlockAbi = 0;                     // the kernel's Landlock ABI, 0 where it has none
    sock_filter *filter = nullptr; // the system-call filter's program, the child's pid left open
    unsigned filterLength = 0;
    bool countsTasks = false;     // the filter asks the judge before a task is started
    char **environment = nullptr; // the child's environment
};

// The first user and group of the range from which a child of root gets its own: the judge's pid
// is added, so that no two judges running at once share one, nor their per-user task count.
const uid_t runUidBase = 1u << 30;

// The 5 bytes that the child writes to its report descriptor before the acknowledgement: a
// marker and the number of the filter's notification descriptor in the child.
const char listenerMarker = 'L';

// The options' help text, for the usage message.
extern const char *const optionHelp;

// Takes option a (with its value where it has one, advancing i past it); returns null when taken,
// or why it cannot be.
const char *confinementOption(Confinement &conf, const char *a, const char *value, int &i);

// In the judge, before fork, as the judge's user: chooses the runtime's row for the program file
// at path, started as command, and builds the Landlock ruleset (read and execute the program and
// its ELF interpreter; read the system's folders, the runtime's own files, the strategy's files
// that command names, and what the user allowed; write nothing) and the system-call filter.
// False, with the reason, when confinement cannot be had.
bool prepareConfinement(Confinement &conf, const std::string &path,
                        const std::vector<std::string> &command, std::string &why);

// In the child: applies every layer that is on, in order. On a failure writes "layer: call:
// error" to report and returns false; the child must then exit without running the program.
// Where the filter asks the judge before a task is started, the child hands its notification
// descriptor over through report (listenerMarker) and waits for one byte on standard input.
bool confine(const Confinement &conf, int report);

// How the layers ended a child with this wait status, CPU time and peak resident size: the
// verdict's kind ("limit", "refused") and its words; false when they did not.
bool stoppedByConfinement(const Confinement &conf, int status, double cpuSeconds, long long peakKiB,
                          std::string &kind, std::string &words);
