// The start of a child, and its descriptors and signals before exec; see spawn.h.
#include "spawn.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SANITIZED_ADDRESSES 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(SANITIZED_ADDRESSES)
#include <sanitizer/asan_interface.h>
#else
#define ASAN_UNPOISON_MEMORY_REGION(at, size) ((void)(at), (void)(size))
#endif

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

namespace {

struct Body {
    int (*run)(void *);
    void *arg;
};

// In the child, on the stack that spawnFunction lends it: every signal that the caller handles
// goes back to its default before any is let in.
int startBody(void *arg) {
    const Body &b = *static_cast<const Body *>(arg);
    struct sigaction dfl = {}, old;
    dfl.sa_handler = SIG_DFL;
    for (int sig = 1; sig < NSIG; ++sig)
        if (sig != SIGKILL && sig != SIGSTOP && sigaction(sig, nullptr, &old) == 0 &&
            old.sa_handler != SIG_DFL && (old.sa_handler != SIG_IGN || sig == SIGPIPE))
            sigaction(sig, &dfl, nullptr);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    return b.run(b.arg);
}

} // namespace

pid_t startAlongside(int (*body)(void *), void *arg) {
    sigset_t all, mask;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &mask);
    long pid = syscall(SYS_clone, CLONE_FS | SIGCHLD, 0, 0, 0, 0);
    if (pid == 0) {
        Body b = {body, arg};
        _exit(startBody(&b));
    }
    int error = errno;
    pthread_sigmask(SIG_SETMASK, &mask, nullptr);
    errno = error;
    return pid_t(pid);
}

namespace {

struct Spawn {
    const Slot *slots;
    int count;
    char *const *argv, *const *envp;
    int error; // written by the child, in the memory that it shares, when it cannot exec
};

// In the child: only calls that touch nothing of the caller's but the Spawn it is given.
int execProgram(void *arg) {
    Spawn &s = *static_cast<Spawn *>(arg);
    setpgid(0, 0);
    if (placeDescriptors(s.slots, s.count)) execve(s.argv[0], s.argv, s.envp);
    s.error = errno;
    _exit(127);
}

} // namespace

pid_t spawnFunction(int (*body)(void *), void *arg) {
    Body b = {body, arg};
    alignas(16) static thread_local char stack[64 << 10];
    // A child that ended in exec left its frames there as AddressSanitizer marked them.
    ASAN_UNPOISON_MEMORY_REGION(stack, sizeof stack);
    // Every signal held until the child has set its handlers to their defaults.
    sigset_t all, mask;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &mask);
    pid_t pid = clone(startBody, stack + sizeof stack, CLONE_VM | CLONE_VFORK | SIGCHLD, &b);
    int error = errno;
    pthread_sigmask(SIG_SETMASK, &mask, nullptr);
    errno = error;
    return pid;
}

extern char **environ;

pid_t spawnProgram(const Slot *slots, int count, char *const *argv, char *const *envp) {
    Spawn s = {slots, count, argv, envp ? envp : environ, 0};
    pid_t pid = spawnFunction(execProgram, &s);
    int error = pid < 0 ? errno : s.error;
    if (pid > 0 && error) { // it ended without executing the program
        waitpid(pid, nullptr, 0);
        pid = -1;
    }
    if (pid > 0) setpgid(pid, pid); // also here, so that the group exists before any kill of it
    errno = error;
    return pid;
}
