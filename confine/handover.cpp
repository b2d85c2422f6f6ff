// The descriptors that the judge watches the strategy through, from the child to the judge: the
// filter's notifications of tasks to be started, and the box's /proc. The child sends them over
// its report socket and goes on at once: in flight they stay open, whatever it closes after, and
// a task that starts before the judge has them waits for the judge's answer. Both sides are here.
#include "confine.h"
#include "fd.h"
#include "layers.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace {
const char marker = 'H'; // a report of failure never starts so: it starts with a layer's name
}

bool handOver(int rep, int listener, int proc) {
    if (listener < 0 && proc < 0) return true;
    const char what[3] = {marker, listener >= 0 ? 'l' : '-', proc >= 0 ? 'p' : '-'};
    int fds[2], n = 0;
    for (int fd : {listener, proc})
        if (fd >= 0) fds[n++] = fd;
    if (!sendDescriptors(rep, what, sizeof what, fds, n))
        return reportFailure(rep, "handover", "sendmsg", errno), false;
    for (int k = 0; k < n; ++k) close(fds[k]);
    return true;
}

bool takeReport(int rep, bool &handed, int &listener, int &proc, std::string &why) {
    char buf[256];
    int fds[2] = {-1, -1}, got = 0;
    ssize_t n = receiveDescriptors(rep, buf, sizeof buf - 1, fds, 2, got);
    handed = false;
    if (n == 3 && buf[0] == marker && got == (buf[1] == 'l') + (buf[2] == 'p')) {
        int k = 0;
        if (buf[1] == 'l') listener = fds[k++];
        if (buf[2] == 'p') proc = fds[k++];
        return handed = true;
    }
    for (int k = 0; k < got; ++k) close(fds[k]);
    if (n == 0) return true; // closed at exec
    why = n < 0 ? std::string("reading the child's report: ") + std::strerror(errno)
                : std::string(buf, size_t(n));
    return false;
}
