// A descriptor that closes with its owner, and the reading of what a pipe holds, for every
// program here that reads a child's or a submission's pipes.
#pragma once

#include <cerrno>
#include <fcntl.h>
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
