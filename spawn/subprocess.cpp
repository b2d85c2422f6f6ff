// Starting, watching and ending a child; see subprocess.h.
#include "subprocess.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

double now() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

bool pipeCloexec(int fds[2]) { return pipe2(fds, O_CLOEXEC) == 0; }

bool readAt(int proc, const char *name, char *buf, size_t size) {
    int fd = openat(proc, name, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    ssize_t n = read(fd, buf, size - 1);
    close(fd);
    if (n <= 0) return false;
    buf[n] = 0;
    return true;
}

// The fields of /proc/N/stat after "pid (comm)", whose comm may hold anything: the state, then
// from the parent's pid on as numbers.
bool statFields(int proc, long pid, long *fields, int count) {
    char name[32], buf[1024];
    std::snprintf(name, sizeof name, "%ld/stat", pid);
    if (!readAt(proc, name, buf, sizeof buf)) return false;
    const char *p = std::strrchr(buf, ')');
    if (!p || !*++p || !*++p) return false;
    ++p; // the state
    for (int k = 0; k < count; ++k) {
        char *end;
        fields[k] = std::strtol(p, &end, 10);
        if (end == p) return false;
        p = end;
    }
    return true;
}

bool eachProcess(int proc, const std::function<void(long pid)> &f) {
    int fd = openat(proc, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR *d = fd < 0 ? nullptr : fdopendir(fd);
    if (!d) {
        if (fd >= 0) close(fd);
        return false;
    }
    while (dirent *e = readdir(d)) {
        char *end;
        long pid = std::strtol(e->d_name, &end, 10);
        if (!*end && pid > 0) f(pid);
    }
    closedir(d);
    return true;
}

namespace {

// Kills every live child of this process: orphans of an unboxed strategy are re-parented here.
void killChildren() {
    int proc = open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (proc < 0) return;
    pid_t self = getpid();
    eachProcess(proc, [&](long pid) {
        long parent;
        if (statFields(proc, pid, &parent, 1) && parent == self) kill(pid_t(pid), SIGKILL);
    });
    close(proc);
}

void reap(Child &c, int status, const rusage &use) {
    c.reaped = true;
    c.status = status;
    c.cpuSeconds = double(use.ru_utime.tv_sec + use.ru_stime.tv_sec) +
                   1e-6 * double(use.ru_utime.tv_usec + use.ru_stime.tv_usec);
    c.peakKiB = use.ru_maxrss;
}

} // namespace

bool startProgram(Child &c, char *const *argv, Fd *extra, int count, std::string &why,
                  const std::vector<int> &inherit) {
    const int most = 4, mostInherited = 2;
    int pipes[3 + most][2];
    if (count < 0 || count > most || inherit.size() > size_t(mostInherited))
        return why = "too many descriptors", false;
    for (int k = 0; k < 3 + count; ++k)
        if (!pipeCloexec(pipes[k])) {
            why = std::string("pipe2: ") + std::strerror(errno);
            for (int j = 0; j < k; ++j) close(pipes[j][0]), close(pipes[j][1]);
            return false;
        }
    // The child's end of each pipe: its standard input reads, the others write.
    Slot slots[3 + most + mostInherited];
    for (int k = 0; k < 3 + count; ++k) slots[k] = {pipes[k][k == 0 ? 0 : 1], true};
    for (size_t k = 0; k < inherit.size(); ++k) slots[3 + count + int(k)] = {inherit[k], true};
    pid_t pid = spawnProgram(slots, 3 + count + int(inherit.size()), argv);
    int error = errno, ours[3 + most];
    for (int k = 0; k < 3 + count; ++k) {
        close(pipes[k][k == 0 ? 0 : 1]);
        ours[k] = pipes[k][k == 0 ? 1 : 0];
    }
    if (pid < 0) {
        for (int k = 0; k < 3 + count; ++k) close(ours[k]);
        return why = std::string("starting: ") + std::strerror(error), false;
    }
    c.pid = pid;
    c.in.reset(ours[0]), c.out.reset(ours[1]), c.err.reset(ours[2]);
    for (int k = 3; k < 3 + count; ++k) extra[k - 3].reset(ours[k]);
    for (int k = 1; k < 3 + count; ++k) nonBlocking(ours[k]);
    c.exit.reset(int(syscall(SYS_pidfd_open, pid, 0)));
    return true;
}

bool childHasExited(Child &c) {
    if (c.reaped) return true;
    if (c.boxed) { // the box's first process tells how the strategy's ended, or dies first
        ChildEnding e = {};
        ssize_t n = read(c.exit.get(), &e, sizeof e);
        if (n < 0) return false;
        if (n != ssize_t(sizeof e)) e.status = SIGKILL; // as killed
        reap(c, e.status, e.use);
        return true;
    }
    siginfo_t info = {};
    return waitid(P_PID, id_t(c.pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == c.pid;
}

void reapChild(Child &c) {
    if (c.reaped || c.pid <= 0) return;
    if (c.boxed) return void(childHasExited(c)); // as the box's first process tells it
    int status;
    rusage use;
    while (wait4(c.pid, &status, 0, &use) < 0 && errno == EINTR) {}
    reap(c, status, use);
}

void endChild(Child &c) {
    if (c.pid <= 0) return;
    if (c.boxed) {
        // The box ends with its first process; the kernel tears it down without the judge
        // waiting, since nothing of it can reach beyond it. Its /proc first, so that the box's
        // end, not this process's, takes that file system down.
        c.proc.reset();
        kill(c.pid, SIGKILL);
        c.reaped = true;
        c.in.reset(), c.out.reset(), c.err.reset(), c.exit.reset(), c.notify.reset(),
            c.proc.reset();
        c.pid = -1;
        return;
    }
    kill(-c.pid, SIGKILL);
    if (!c.reaped) kill(c.pid, SIGKILL);
    reapChild(c);
    // Orphans of the strategy come here: each round reaps what has ended and kills the children
    // there are, whose own orphans fall in the next. Bounded, in case one escapes the scan.
    for (int round = 0; c.sweep && round < 2000; ++round) {
        pid_t r;
        while ((r = waitpid(-1, nullptr, WNOHANG)) > 0) {}
        if (r < 0 && errno == ECHILD) break; // no child left
        killChildren();
        usleep(200);
    }
    c.in.reset(), c.out.reset(), c.err.reset(), c.exit.reset(), c.notify.reset(), c.proc.reset();
    c.pid = -1;
}

bool endedBySignal(const Child &c, std::vector<std::string> &values) {
    if (!WIFSIGNALED(c.status)) return values = {std::to_string(WEXITSTATUS(c.status))}, false;
    int sig = WTERMSIG(c.status);
    values = {std::to_string(sig), strsignal(sig)};
    return true;
}

int ChildWatch::add(int fd, short events) {
    if (fd < 0) return -1;
    if (count == most) {
        std::fprintf(stderr, "ChildWatch: no room for descriptor %d, beyond the %d it watches\n",
                     fd, most);
        std::abort();
    }
    fds[count] = {fd, events, 0};
    return count++;
}

int ChildWatch::wait(double seconds) {
    int ms = int(std::ceil(seconds * 1000));
    if (exitAt < 0) ms = std::min(ms, 10);
    int ready = poll(fds, nfds_t(count), ms);
    if (ready < 0) return errno == EINTR ? 0 : -1;
    return ready;
}
