// The descriptors that the judge watches the strategy through, from the child to the judge: the
// filter's notifications of tasks to be started, and the box's /proc. The child sends them over
// its report socket and waits; the judge answers with one byte on the child's standard input.
// Both sides are here.
#include "confine.h"
#include "layers.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <unistd.h>

namespace {
const char marker = 'H'; // a report of failure never starts so: it starts with a layer's name
}

bool handOver(int rep, int listener, int proc) {
    if (listener < 0 && proc < 0) return true;
    char what[3] = {marker, listener >= 0 ? 'l' : '-', proc >= 0 ? 'p' : '-'};
    int fds[2], n = 0;
    for (int fd : {listener, proc})
        if (fd >= 0) fds[n++] = fd;
    iovec v = {what, sizeof what};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof fds)] = {};
    msghdr m = {};
    m.msg_iov = &v, m.msg_iovlen = 1;
    m.msg_control = control, m.msg_controllen = CMSG_SPACE(n * sizeof(int));
    cmsghdr *c = CMSG_FIRSTHDR(&m);
    c->cmsg_level = SOL_SOCKET, c->cmsg_type = SCM_RIGHTS, c->cmsg_len = CMSG_LEN(n * sizeof(int));
    std::memcpy(CMSG_DATA(c), fds, n * sizeof(int));
    char ack;
    if (sendmsg(rep, &m, MSG_NOSIGNAL) != ssize_t(sizeof what) || read(0, &ack, 1) != 1)
        return reportFailure(rep, "handover", "the judge's acknowledgement", errno), false;
    // The judge holds its copies now.
    for (int k = 0; k < n; ++k) close(fds[k]);
    return true;
}

bool takeReport(int rep, int acknowledge, bool &handed, int &listener, int &proc,
                std::string &why) {
    char buf[256];
    int fds[2] = {-1, -1};
    iovec v = {buf, sizeof buf - 1};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof fds)] = {};
    msghdr m = {};
    m.msg_iov = &v, m.msg_iovlen = 1;
    m.msg_control = control, m.msg_controllen = sizeof control;
    ssize_t n;
    while ((n = recvmsg(rep, &m, MSG_CMSG_CLOEXEC)) < 0 && errno == EINTR) {}
    handed = false;
    int got = 0;
    for (cmsghdr *c = CMSG_FIRSTHDR(&m); c; c = CMSG_NXTHDR(&m, c))
        if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_RIGHTS) {
            got = int((c->cmsg_len - CMSG_LEN(0)) / sizeof(int));
            std::memcpy(fds, CMSG_DATA(c), std::min<size_t>(got, 2) * sizeof(int));
        }
    if (n == 3 && buf[0] == marker && got == (buf[1] == 'l') + (buf[2] == 'p')) {
        int k = 0;
        if (buf[1] == 'l') listener = fds[k++];
        if (buf[2] == 'p') proc = fds[k++];
        handed = true;
        if (write(acknowledge, "A", 1) == 1) return true;
        why = std::string("acknowledging the handover: ") + std::strerror(errno);
        return false;
    }
    for (int k = 0; k < got && k < 2; ++k) close(fds[k]);
    if (n == 0) return true; // closed at exec
    why = n < 0 ? std::string("reading the child's report: ") + std::strerror(errno)
                : std::string(buf, size_t(n));
    return false;
}
