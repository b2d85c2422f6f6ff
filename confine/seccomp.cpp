// The seccomp layer: the policy's filter, compiled before the child starts, loaded in it.
#include "layers.h"
#include "policy.h"

#include <cerrno>
#include <linux/seccomp.h>
#include <sys/syscall.h>
#include <unistd.h>

// Without a box the filter names the strategy's own pid, which is known only here.
bool filterSystemCalls(const Confinement &c, int rep, int &listener) {
    if (!c.boxed) {
        uint32_t self = uint32_t(getpid());
        for (unsigned k = 0; k < c.filterLength; ++k)
            if (c.filter[k].k == placeholderPid) c.filter[k].k = self;
    }
    sock_fprog program{(unsigned short)c.filterLength, c.filter};
    unsigned flags = c.countsTasks ? SECCOMP_FILTER_FLAG_NEW_LISTENER : 0;
    long fd = syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, flags, &program);
    if (fd < 0)
        return reportFailure(rep, "seccomp", "seccomp SECCOMP_SET_MODE_FILTER", errno), false;
    listener = c.countsTasks ? int(fd) : -1;
    return true;
}
