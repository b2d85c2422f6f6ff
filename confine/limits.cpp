// The resource limits: planned in the judge, within the hard limits that the judge inherited, and
// set last in the strategy's process, so that nothing of the judge's code but exec runs under
// them.
#include "layers.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// Each limit as a failure and the line of a lowered one name it; the unit of its line: 1 << 20
// for MiB, else 1.
const struct {
    int resource;
    const char *call, *what;
    rlim_t unit;
    const char *unitName;
} named[limitCount] = {
    {RLIMIT_CPU, "setrlimit RLIMIT_CPU", "CPU time (RLIMIT_CPU)", 1, " s"},
    {RLIMIT_DATA, "setrlimit RLIMIT_DATA", "data (RLIMIT_DATA)", 1 << 20, " MiB"},
    {RLIMIT_AS, "setrlimit RLIMIT_AS", "address space (RLIMIT_AS)", 1 << 20, " MiB"},
    {RLIMIT_STACK, "setrlimit RLIMIT_STACK", "stack (RLIMIT_STACK)", 1 << 20, " MiB"},
    {RLIMIT_FSIZE, "setrlimit RLIMIT_FSIZE", "file size (RLIMIT_FSIZE)", 1, " bytes"},
    {RLIMIT_CORE, "setrlimit RLIMIT_CORE", "core file size (RLIMIT_CORE)", 1, " bytes"},
    {RLIMIT_NOFILE, "setrlimit RLIMIT_NOFILE", "descriptors (RLIMIT_NOFILE)", 1, ""},
    {RLIMIT_NPROC, "setrlimit RLIMIT_NPROC", "tasks (RLIMIT_NPROC)", 1, ""},
    {RLIMIT_SIGPENDING, "setrlimit RLIMIT_SIGPENDING",
     "queued signals and timers (RLIMIT_SIGPENDING)", 1, ""},
};

std::string amount(rlim_t v, int k) {
    char text[64];
    std::snprintf(text, sizeof text, "%g%s", double(v) / double(named[k].unit), named[k].unitName);
    return text;
}

} // namespace

// CPU seconds (SIGXCPU at the soft limit, SIGKILL a second later), data, address space and stack,
// no file to grow, no core file, few descriptors, and, for a user of the run's own, its tasks and
// its queued signals. A hard limit that the judge inherited lower than one of these is kept, and
// said: a process may lower its hard limits but never raise them.
void planLimits(Confinement &c, std::vector<std::string> &notes) {
    const rlim_t memory = rlim_t(c.memoryMiB) << 20;
    const struct {
        rlim_t soft, hard;
    } wanted[limitCount] = {
        {rlim_t(c.cpuSeconds), rlim_t(c.cpuSeconds + 1)},
        // What is written, not what is reserved: the JVM and V8 reserve far more address space
        // than they touch, and a reservation without access is not data.
        {memory, memory},
        // The reservations, bounded all the same: page tables grow with the address space
        // touched, and no limit counts them.
        {memory + (rlim_t(addressSpareMiB) << 20), memory + (rlim_t(addressSpareMiB) << 20)},
        {std::min(rlim_t(8) << 20, memory), memory},
        {0, 0},
        {0, 0},
        {rlim_t(c.files), rlim_t(c.files)},
        // Counted per user (and user namespace): only a user of the run's own counts its tasks
        // alone.
        {rlim_t(c.tasks), rlim_t(c.tasks)},
        // Per user too: each POSIX timer holds a queued signal of its own in the kernel, 384
        // bytes, and the machine's default lets a user hold 96,333 of them.
        {rlim_t(queuedSignals), rlim_t(queuedSignals)},
    };
    for (int k = 0; k < limitCount; ++k) {
        rlimit inherited{RLIM_INFINITY, RLIM_INFINITY};
        getrlimit(named[k].resource, &inherited);
        rlim_t hard = std::min(wanted[k].hard, inherited.rlim_max);
        c.rlimits[k] = {named[k].resource, std::min(wanted[k].soft, hard), hard};
        if (hard == wanted[k].hard) continue;
        notes.push_back(std::string("this judge's hard limit of ") + named[k].what + " is " +
                        amount(hard, k) + ", below the " + amount(wanted[k].hard, k) +
                        " it would set: the strategy runs under " + amount(hard, k));
        // The judge's own readings and verdicts go by what the kernel holds the strategy to.
        if (named[k].resource == RLIMIT_CPU) c.cpuSeconds = long(c.rlimits[k].soft);
        if (named[k].resource == RLIMIT_NPROC)
            c.tasks = long(hard), c.processes = std::min(c.processes, c.tasks);
    }
}

bool limitResources(const Confinement &c, int rep) {
    bool ownUser = c.userNamespace || (c.runUid != 0 && getuid() == c.runUid);
    for (int k = 0; k < limitCount; ++k) {
        const Confinement::Limit &l = c.rlimits[k];
        if ((l.resource == RLIMIT_NPROC || l.resource == RLIMIT_SIGPENDING) && !ownUser) continue;
        rlimit r{l.soft, l.hard};
        if (setrlimit(l.resource, &r) != 0)
            return reportFailure(rep, "limits", named[k].call, errno), false;
    }
    return true;
}
