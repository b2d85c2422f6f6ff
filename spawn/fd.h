// A descriptor that closes with its owner, the reading of what a pipe holds, for every program
// here that reads a child's or a submission's pipes, the bounded reading of a file's head, and
// descriptors passed over a Unix socket.
#pragma once

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

class Fd {
  public:
    constexpr Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    ~Fd() { reset(); }
    int get() const { return fd_; }
    void reset(int fd = -1) {
        if (fd_ >= 0) close(fd_);
        fd_ = fd;
    }

  private:
    int fd_ = -1;
};

inline void nonBlocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

// One read of what fd holds into buf, retried after a signal: the bytes read, 0 at the end of
// the stream (or at an error that ends it), -1 when nothing is there now.
inline ssize_t readSome(int fd, char *buf, size_t size) {
    for (;;) {
        ssize_t n = read(fd, buf, size);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno == EAGAIN ? -1 : 0;
        return n;
    }
}

// The first most bytes of the regular file at path into text; false when it is not a regular file
// or cannot be read. Opened without blocking, so that a FIFO named there cannot hold the caller.
inline bool readHead(const char *path, size_t most, std::string &text) {
    text.clear();
    Fd fd(open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    struct stat st;
    if (fd.get() < 0 || fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    if (most > size_t(st.st_size)) most = size_t(st.st_size); // what it holds now, at the most
    text.resize(most);
    size_t got = 0;
    while (got < most) {
        ssize_t n = read(fd.get(), &text[got], most - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return text.clear(), false;
        if (n == 0) break;
        got += size_t(n);
    }
    text.resize(got);
    return true;
}

// The most descriptors that one message carries here.
const int mostPassed = 4;

// Sends the n bytes (at least one) and count descriptors (up to mostPassed) as one message on a
// Unix socket. In flight, the descriptors stay open whatever the sender closes after: true when
// the message went whole.
inline bool sendDescriptors(int socket, const char *bytes, size_t n, const int *fds, int count) {
    if (count < 0 || count > mostPassed) return errno = EINVAL, false;
    iovec v = {const_cast<char *>(bytes), n};
    alignas(cmsghdr) char control[CMSG_SPACE(mostPassed * sizeof(int))] = {};
    msghdr m = {};
    m.msg_iov = &v, m.msg_iovlen = 1;
    if (count > 0) {
        m.msg_control = control, m.msg_controllen = CMSG_SPACE(count * sizeof(int));
        cmsghdr *c = CMSG_FIRSTHDR(&m);
        c->cmsg_level = SOL_SOCKET, c->cmsg_type = SCM_RIGHTS;
        c->cmsg_len = CMSG_LEN(count * sizeof(int));
        std::memcpy(CMSG_DATA(c), fds, count * sizeof(int));
    }
    ssize_t sent;
    while ((sent = sendmsg(socket, &m, MSG_NOSIGNAL)) < 0 && errno == EINTR) {}
    return sent == ssize_t(n);
}

// Receives one message of up to size bytes on a Unix socket, with up to most descriptors
// (close-on-exec) in fds and their count in got; more than most are closed. The bytes' count, 0
// at the end of the stream, -1 on an error.
inline ssize_t receiveDescriptors(int socket, char *bytes, size_t size, int *fds, int most,
                                  int &got) {
    got = 0;
    iovec v = {bytes, size};
    alignas(cmsghdr) char control[CMSG_SPACE(mostPassed * sizeof(int))] = {};
    msghdr m = {};
    m.msg_iov = &v, m.msg_iovlen = 1;
    m.msg_control = control, m.msg_controllen = sizeof control;
    ssize_t n;
    while ((n = recvmsg(socket, &m, MSG_CMSG_CLOEXEC)) < 0 && errno == EINTR) {}
    for (cmsghdr *c = n < 0 ? nullptr : CMSG_FIRSTHDR(&m); c; c = CMSG_NXTHDR(&m, c)) {
        if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS) continue;
        int passed[mostPassed], count = int((c->cmsg_len - CMSG_LEN(0)) / sizeof(int));
        std::memcpy(passed, CMSG_DATA(c), std::min(count, mostPassed) * sizeof(int));
        for (int k = 0; k < count && k < mostPassed; ++k) {
            if (got < most)
                fds[got++] = passed[k];
            else
                close(passed[k]);
        }
    }
    return n;
}
