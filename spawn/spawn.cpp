// Descriptors and signals of a child between fork and exec; see spawn.h.
#include "spawn.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {
const int mostSlots = 16;
}

bool placeDescriptors(const Slot *slots, int count) {
    if (count < 0 || count > mostSlots) return errno = EINVAL, false;
    int moved[mostSlots];
    for (int k = 0; k < count; ++k)
        if ((moved[k] = fcntl(slots[k].fd, F_DUPFD_CLOEXEC, count)) < 0) return false;
    for (int k = 0; k < count; ++k) {
        if (dup2(moved[k], k) < 0) return false;
        if (!slots[k].inherit && fcntl(k, F_SETFD, FD_CLOEXEC) < 0) return false;
    }
    if (syscall(SYS_close_range, unsigned(count), ~0u, 0u) != 0)
        for (int fd = count; fd < 65536; ++fd) close(fd);
    return true;
}

void defaultSignals() {
    struct sigaction dfl = {};
    dfl.sa_handler = SIG_DFL;
    sigaction(SIGPIPE, &dfl, nullptr);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
}
