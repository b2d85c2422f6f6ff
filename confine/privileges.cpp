// The privilege layers: no capabilities, a user of the run's own under root, death with the
// judge, and no new privileges.
#include "layers.h"

#include <cerrno>
#include <csignal>
#include <grp.h>
#include <linux/capability.h>
#include <poll.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace {
const uid_t nobody = 65534; // where the system's id mapping has no room for a user of the run's own
}

// An empty capability bounding set, so that nothing the strategy runs regains one. A child of
// root then runs as a user and group of its own with no supplementary groups; in a user
// namespace the child is the judge's user already, and loses the namespace's capabilities at exec.
bool dropPrivileges(const Confinement &c, int rep) {
    if (geteuid() != 0 && !c.userNamespace) return true;
    for (int cap = 0; cap <= CAP_LAST_CAP; ++cap)
        if (prctl(PR_CAPBSET_DROP, cap, 0, 0, 0) != 0 && errno != EINVAL)
            return reportFailure(rep, "privileges", "prctl PR_CAPBSET_DROP", errno), false;
    if (c.userNamespace) return true;
    if (setgroups(0, nullptr) != 0)
        return reportFailure(rep, "privileges", "setgroups", errno), false;
    uid_t id = c.runUid;
    if (setresgid(id, id, id) != 0) {
        if (errno != EINVAL || setresgid(nobody, nobody, nobody) != 0)
            return reportFailure(rep, "privileges", "setresgid", errno), false;
        id = nobody;
    }
    if (setresuid(id, id, id) != 0)
        return reportFailure(rep, "privileges", "setresuid", errno), false;
    if (getuid() != id || geteuid() != id || getgid() != id)
        return reportFailure(rep, "privileges", "getuid", EPERM), false;
    return true;
}

// After the privileges, whose change would clear the request. The judge's pidfd, open in the
// child, is readable once the judge has ended: then the request came too late, and the child ends.
bool dieWithJudge(const Confinement &c, int rep) {
    if (prctl(PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0) != 0)
        return reportFailure(rep, "death", "prctl PR_SET_PDEATHSIG", errno), false;
    pollfd judge = {judgeSlot, POLLIN, 0};
    if (c.judgeFd >= 0 ? poll(&judge, 1, 0) != 0 : getppid() != c.judge) _exit(127);
    return true;
}

bool noNewPrivileges(int rep) {
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0)
        return reportFailure(rep, "no_new_privs", "prctl PR_SET_NO_NEW_PRIVS", errno), false;
    return true;
}
