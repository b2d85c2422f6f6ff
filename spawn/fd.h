// A descriptor that closes with its owner, the reading of what a pipe holds, for every program
// here that reads a child's or a submission's pipes, and the bounded reading of a file's head.
#pragma once

#include <cerrno>
#include <fcntl.h>
#include <string>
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
