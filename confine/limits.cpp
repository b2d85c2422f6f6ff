// The resource limits, set last so that nothing of the judge's code but exec runs under them.
#include "layers.h"

#include <algorithm>
#include <cerrno>
#include <sys/resource.h>
#include <unistd.h>

// CPU seconds (SIGXCPU at the soft limit, SIGKILL a second later), data, address space and stack,
// no file to grow, no core file, few descriptors, and, for a user of the run's own, its tasks.
bool limitResources(const Confinement &c, int rep) {
    const rlim_t memory = rlim_t(c.memoryMiB) << 20;
    struct {
        int resource;
        rlim_t soft, hard;
        const char *name;
    } const limits[] = {
        {RLIMIT_CPU, rlim_t(c.cpuSeconds), rlim_t(c.cpuSeconds + 1), "setrlimit RLIMIT_CPU"},
        // What is written, not what is reserved: the JVM and V8 reserve far more address space
        // than they touch, and a reservation without access is not data.
        {RLIMIT_DATA, memory, memory, "setrlimit RLIMIT_DATA"},
        // The reservations, bounded all the same: page tables grow with the address space
        // touched, and no limit counts them.
        {RLIMIT_AS, memory + (rlim_t(addressSpareMiB) << 20),
         memory + (rlim_t(addressSpareMiB) << 20), "setrlimit RLIMIT_AS"},
        {RLIMIT_STACK, std::min(rlim_t(8) << 20, memory), memory, "setrlimit RLIMIT_STACK"},
        {RLIMIT_FSIZE, 0, 0, "setrlimit RLIMIT_FSIZE"},
        {RLIMIT_CORE, 0, 0, "setrlimit RLIMIT_CORE"},
        {RLIMIT_NOFILE, rlim_t(c.files), rlim_t(c.files), "setrlimit RLIMIT_NOFILE"},
        // Counted per user (and user namespace): only a user of the run's own counts its tasks
        // alone.
        {RLIMIT_NPROC, rlim_t(c.tasks), rlim_t(c.tasks), "setrlimit RLIMIT_NPROC"},
    };
    bool ownUser = c.userNamespace || (c.runUid != 0 && getuid() == c.runUid);
    for (auto &l : limits) {
        if (l.resource == RLIMIT_NPROC && !ownUser) continue;
        rlimit r{l.soft, l.hard};
        if (setrlimit(l.resource, &r) != 0)
            return reportFailure(rep, "limits", l.name, errno), false;
    }
    return true;
}
