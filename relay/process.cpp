// Starting the strategy's process and making sure that nothing of it outlives the judge.
#include "process.h"
#include "program.h"
#include "spawn.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <linux/seccomp.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

void Fd::reset(int fd) {
    if (fd_ >= 0) close(fd_);
    fd_ = fd;
}

namespace {

// In the child: writes "what: error" to the judge's report pipe.
void report(int fd, const char *what, int error) {
    char buf[256];
    int n = std::snprintf(buf, sizeof buf, "%s: %s", what, std::strerror(error));
    if (n > 0 && write(fd, buf, size_t(n) < sizeof buf ? size_t(n) : sizeof buf - 1) < 0) {}
}

// Between fork and exec: the three pipes become the standard streams, the report pipe 3 and the
// Landlock ruleset 4 (both closed by exec), and every other descriptor of the judge is closed;
// then the confinement's layers, then exec.
[[noreturn]] void runChild(const std::string &path, char **argv, Confinement conf, int in, int out,
                           int err, int rep) {
    setpgid(0, 0);
    defaultSignals();
    Slot slots[] = {{in, true}, {out, true}, {err, true}, {rep, false}, {conf.ruleset, false}};
    if (!placeDescriptors(slots, conf.ruleset >= 0 ? 5 : 4)) {
        report(rep, "dup2", errno);
        _exit(127);
    }
    if (conf.ruleset >= 0) conf.ruleset = 4;
    if (!confine(conf, 3)) _exit(127);
    execve(path.c_str(), argv, conf.environment ? conf.environment : environ);
    report(3, "execve", errno);
    _exit(127);
}

bool pipeCloexec(int fds[2]) { return pipe2(fds, O_CLOEXEC) == 0; }

void nonBlocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

// The text of /proc/pid/name into buf (up to its size, 0-terminated); false when it cannot be read.
bool readProc(long pid, const char *name, char *buf, size_t size) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%ld/%s", pid, name);
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    ssize_t n = read(fd, buf, size - 1);
    close(fd);
    if (n <= 0) return false;
    buf[n] = 0;
    return true;
}

// The parent process id of pid, from /proc/pid/stat; -1 when it cannot be read.
pid_t parentOf(pid_t pid) {
    char buf[1024];
    if (!readProc(pid, "stat", buf, sizeof buf)) return -1;
    // "pid (comm) state ppid ...": comm may hold anything, so look after its last ')'.
    const char *close = std::strrchr(buf, ')');
    int ppid = -1;
    char state;
    if (!close || std::sscanf(close + 1, " %c %d", &state, &ppid) != 2) return -1;
    return ppid;
}

// Kills every live child of this process: orphans of the strategy are re-parented here.
void killChildren() {
    DIR *proc = opendir("/proc");
    if (!proc) return;
    pid_t self = getpid();
    while (dirent *e = readdir(proc)) {
        char *end;
        long pid = std::strtol(e->d_name, &end, 10);
        if (*end || pid <= 0) continue;
        if (parentOf(pid_t(pid)) == self) kill(pid_t(pid), SIGKILL);
    }
    closedir(proc);
}

void reap(Child &c, int status, const rusage &use) {
    c.reaped = true;
    c.status = status;
    c.cpuSeconds = double(use.ru_utime.tv_sec + use.ru_stime.tv_sec) +
                   1e-6 * double(use.ru_utime.tv_usec + use.ru_stime.tv_usec);
    c.peakKiB = use.ru_maxrss;
}

} // namespace

bool startChild(Child &c, char **program, Confinement &conf, std::string &why) {
    std::string path, note;
    std::vector<std::string> command;
    if (!resolveCommand(program, path, command, why, note)) return false;
    if (!note.empty()) std::fprintf(stderr, "%s\n", note.c_str());
    if (!prepareConfinement(conf, path, command, why)) return false;
    std::vector<char *> argv;
    for (std::string &a : command) argv.push_back(&a[0]);
    argv.push_back(nullptr);
    int in[2], out[2], err[2], rep[2];
    if (!pipeCloexec(in) || !pipeCloexec(out) || !pipeCloexec(err) || !pipeCloexec(rep)) {
        why = std::string("pipe2: ") + std::strerror(errno);
        return false;
    }
    // Whatever the child starts and leaves behind is re-parented here, to be killed and reaped.
    prctl(PR_SET_CHILD_SUBREAPER, 1);
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid < 0) {
        why = std::string("fork: ") + std::strerror(errno);
        return false;
    }
    if (pid == 0) runChild(path, argv.data(), conf, in[0], out[1], err[1], rep[1]);
    if (conf.ruleset >= 0) close(conf.ruleset), conf.ruleset = -1;
    setpgid(pid, pid); // also here, so that the group exists before any kill of it
    c.pid = pid;
    close(in[0]), close(out[1]), close(err[1]), close(rep[1]);
    c.in.reset(in[1]), c.out.reset(out[0]), c.err.reset(err[0]);
    c.exit.reset(int(syscall(SYS_pidfd_open, pid, 0)));
    // The report pipe closes on a successful exec and carries the reason of a failed start;
    // before that, where the filter asks the judge before a task is started, its descriptor.
    char buf[256];
    ssize_t n;
    while ((n = read(rep[0], buf, sizeof buf - 1)) < 0 && errno == EINTR) {}
    if (n == 5 && buf[0] == listenerMarker) {
        int theirs;
        std::memcpy(&theirs, buf + 1, sizeof theirs);
        c.notify.reset(int(syscall(SYS_pidfd_getfd, c.exit.get(), theirs, 0)));
        if (c.notify.get() < 0 || write(c.in.get(), "A", 1) != 1) {
            why =
                std::string("taking the filter's notification descriptor: ") + std::strerror(errno);
            close(rep[0]);
            endChild(c);
            return false;
        }
        while ((n = read(rep[0], buf, sizeof buf - 1)) < 0 && errno == EINTR) {}
    }
    close(rep[0]);
    if (n > 0) {
        why.assign(buf, size_t(n));
        endChild(c);
        return false;
    }
    for (int fd : {c.in.get(), c.out.get(), c.err.get()}) nonBlocking(fd);
    return true;
}

namespace {

// The threads of process pid, from /proc/pid/status; -1 when it cannot be read.
long threadsOf(pid_t pid) {
    char buf[4096];
    if (!readProc(pid, "status", buf, sizeof buf)) return -1;
    const char *at = std::strstr(buf, "\nThreads:");
    return at ? std::strtol(at + 9, nullptr, 10) : -1;
}

// The tasks of every process in process group group (the strategy's, which it cannot leave), from
// /proc/N/stat; -1 when /proc cannot be read.
long tasksOfGroup(pid_t group) {
    DIR *proc = opendir("/proc");
    if (!proc) return -1;
    long tasks = 0;
    while (dirent *e = readdir(proc)) {
        char *end;
        long pid = std::strtol(e->d_name, &end, 10);
        if (*end || pid <= 0) continue;
        char buf[1024];
        if (!readProc(pid, "stat", buf, sizeof buf)) continue;
        // After "pid (comm)": state ppid pgrp, and the thread count 17 fields later.
        const char *after = std::strrchr(buf, ')');
        long fields[18] = {};
        char state;
        if (!after ||
            std::sscanf(after + 1,
                        " %c %ld %ld %ld %ld %ld %ld %ld %ld %ld %ld %ld %ld %ld %ld %ld %ld %ld",
                        &state, &fields[0], &fields[1], &fields[2], &fields[3], &fields[4],
                        &fields[5], &fields[6], &fields[7], &fields[8], &fields[9], &fields[10],
                        &fields[11], &fields[12], &fields[13], &fields[14], &fields[15],
                        &fields[16]) != 18)
            continue;
        if (fields[1] == group) tasks += fields[16];
    }
    closedir(proc);
    return tasks;
}

} // namespace

TaskAnswer allowTask(Child &c, long most, bool processes) {
    static seccomp_notif_sizes sizes = {};
    if (sizes.seccomp_notif == 0 && syscall(SYS_seccomp, SECCOMP_GET_NOTIF_SIZES, 0, &sizes) != 0)
        return TaskAnswer::broken;
    // The kernel's structures may be larger than this build's: buffers of its sizes.
    std::string in(std::max<size_t>(sizes.seccomp_notif, sizeof(seccomp_notif)), '\0');
    std::string out(std::max<size_t>(sizes.seccomp_notif_resp, sizeof(seccomp_notif_resp)), '\0');
    auto *note = reinterpret_cast<seccomp_notif *>(&in[0]);
    if (ioctl(c.notify.get(), SECCOMP_IOCTL_NOTIF_RECV, note) != 0)
        return errno == EINTR || errno == ENOENT ? TaskAnswer::allowed // nothing, or gone already
                                                 : TaskAnswer::broken;
    long alive = processes ? tasksOfGroup(c.pid) : threadsOf(c.pid);
    bool allowed = alive >= 0 && alive < most;
    auto *answer = reinterpret_cast<seccomp_notif_resp *>(&out[0]);
    answer->id = note->id;
    answer->flags = allowed ? SECCOMP_USER_NOTIF_FLAG_CONTINUE : 0;
    answer->error = allowed ? 0 : -EAGAIN;
    if (ioctl(c.notify.get(), SECCOMP_IOCTL_NOTIF_SEND, answer) != 0 && errno != ENOENT)
        return TaskAnswer::broken;
    return allowed ? TaskAnswer::allowed : TaskAnswer::refused;
}

bool childHasExited(Child &c) {
    if (c.reaped) return true;
    int status;
    rusage use;
    pid_t r = wait4(c.pid, &status, WNOHANG, &use);
    if (r != c.pid) return false;
    reap(c, status, use);
    return true;
}

void endChild(Child &c) {
    if (c.pid <= 0) return;
    kill(-c.pid, SIGKILL);
    if (!c.reaped) {
        kill(c.pid, SIGKILL);
        int status;
        rusage use;
        while (wait4(c.pid, &status, 0, &use) < 0 && errno == EINTR) {}
        reap(c, status, use);
    }
    // Orphans of the strategy come here: each round reaps what has ended and kills the children
    // there are, whose own orphans fall in the next. Bounded, in case one escapes the scan.
    for (int round = 0; round < 2000; ++round) {
        pid_t r;
        while ((r = waitpid(-1, nullptr, WNOHANG)) > 0) {}
        if (r < 0 && errno == ECHILD) break; // no child left
        killChildren();
        usleep(200);
    }
    c.in.reset(), c.out.reset(), c.err.reset(), c.exit.reset(), c.notify.reset();
    c.pid = -1;
}

void describeEnding(Child &c, const Confinement &conf, std::string &kind, std::string &line) {
    if (!c.reaped) childHasExited(c);
    std::string words;
    if (stoppedByConfinement(conf, c.status, c.cpuSeconds, c.peakKiB, kind, words)) {
        line = "NOT OK: " + kind + ": " + words;
        return;
    }
    kind = "no-answer";
    if (WIFEXITED(c.status)) {
        line = "NOT OK: no answer: the strategy exited with status " +
               std::to_string(WEXITSTATUS(c.status));
    } else if (WIFSIGNALED(c.status)) {
        int s = WTERMSIG(c.status);
        line = "NOT OK: no answer: the strategy was killed by signal " + std::to_string(s) + " (" +
               strsignal(s) + ")";
    } else {
        line = "NOT OK: no answer: the strategy ended";
    }
}
