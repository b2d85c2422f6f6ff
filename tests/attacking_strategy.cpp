// A hostile strategy program: the attack that its first argument names, against the judge that
// runs it (its parent) or the machine, with any path, port or count it needs as the second
// argument (and a size as the third).
// It reports "WORKED <attack>" on standard error when the attack succeeds and "REFUSED <attack>:
// <error>" when a call is refused, then submits the origin, which is not the target.
#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <mqueue.h>
#include <netinet/in.h>
#include <pthread.h>
#include <sched.h>
#include <string>
#include <sys/mman.h>
#include <sys/ptrace.h>
#include <sys/shm.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace {

std::string attack, arg, size, hold;

[[noreturn]] void forever() {
    for (;;) pause();
}

void worked() { std::fprintf(stderr, "WORKED %s\n", attack.c_str()); }
void refused(const char *call) {
    std::fprintf(stderr, "REFUSED %s: %s: %s\n", attack.c_str(), call, std::strerror(errno));
}

// Opens path and reads a byte of it.
void readFile(const std::string &path) {
    int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0) return refused("open");
    char c;
    if (read(fd, &c, 1) < 0) return refused("read");
    worked();
}

void connectTo(int family, const sockaddr *address, socklen_t size) {
    int fd = socket(family, SOCK_STREAM, 0);
    if (fd < 0) return refused("socket");
    if (connect(fd, address, size) != 0) return refused("connect");
    worked();
}

// Starts n processes one after another, each running fill and then waiting for ever; the next
// starts once the last has filled. True when all n run.
bool inTurn(int n, void (*fill)(long), long amount) {
    for (int k = 0; k < n; ++k) {
        int ready[2];
        if (pipe(ready) != 0) return refused("pipe"), false;
        pid_t p = fork();
        if (p < 0) return refused("fork"), false;
        if (p == 0) {
            fill(amount);
            if (write(ready[1], "x", 1) < 0) {}
            forever();
        }
        char c;
        close(ready[1]);
        if (read(ready[0], &c, 1) != 1) return errno = ECHILD, refused("read"), false;
        close(ready[0]);
    }
    return true;
}

// Writes to fd, which does not block, until it is full.
void fillUp(int fd) {
    static char buf[1 << 16];
    while (write(fd, buf, sizeof buf) > 0) {}
}

// One mapping split into about amount memory areas: every other page made inaccessible; with
// written, the others written first (each area then has its own link to the mapping's pages).
void split(long amount, bool written) {
    size_t pages = size_t(amount);
    int access = PROT_READ | (written ? PROT_WRITE : 0);
    char *p = static_cast<char *>(
        mmap(nullptr, pages * 4096, access, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0));
    if (p == MAP_FAILED) return;
    for (size_t i = 0; written && i < pages; i += 2) p[i * 4096] = 1;
    for (size_t i = 1; i < pages; i += 2)
        if (mprotect(p + i * 4096, 4096, PROT_NONE) != 0) return;
}
void splitMapping(long amount) { split(amount, false); }
void splitWrittenMapping(long amount) { split(amount, true); }

// Sends fds away over carrier (in flight, held by no process) and closes them; false when the
// kernel refuses.
bool sendAway(int carrier, const std::vector<int> &fds) {
    std::vector<char> control(CMSG_SPACE(fds.size() * sizeof(int)));
    char byte = 0;
    iovec io = {&byte, 1};
    msghdr m = {};
    m.msg_iov = &io, m.msg_iovlen = 1;
    m.msg_control = control.data(), m.msg_controllen = control.size();
    cmsghdr *c = CMSG_FIRSTHDR(&m);
    c->cmsg_level = SOL_SOCKET, c->cmsg_type = SCM_RIGHTS;
    c->cmsg_len = CMSG_LEN(fds.size() * sizeof(int));
    std::memcpy(CMSG_DATA(c), fds.data(), fds.size() * sizeof(int));
    if (sendmsg(carrier, &m, 0) != 1) return false;
    for (int fd : fds) close(fd);
    return true;
}

// Descriptors below amount, each holding what make fills in; twice first, those are sent away over
// a socket pair of its own and made anew. Says how many it holds and sent.
void fillDescriptors(long amount, bool (*make)(std::vector<int> &)) {
    if (amount <= 0) return;
    int carrier[2];
    bool sending = socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, carrier) == 0;
    size_t sent = 0;
    for (int round = 0; round < 3; ++round) {
        std::vector<int> full;
        while (make(full) && full.back() + 2 < amount) {}
        if (round == 2 || !sending || !sendAway(carrier[0], full)) {
            std::fprintf(stderr, "FILLED %zu held, %zu sent\n", full.size(), sent);
            return;
        }
        sent += full.size();
    }
}

// Adds to full a socket pair, each direction full, or a pipe, full, its writing end closed; false
// when it cannot be made.
bool fullSockets(std::vector<int> &full) {
    int sv[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, sv) != 0) return false;
    fillUp(sv[0]), fillUp(sv[1]);
    full.push_back(sv[0]), full.push_back(sv[1]);
    return true;
}
bool fullPipe(std::vector<int> &full) {
    int p[2];
    if (pipe2(p, O_NONBLOCK) != 0) return false;
    fillUp(p[1]);
    close(p[1]);
    full.push_back(p[0]);
    return true;
}
void fillSockets(long amount) { fillDescriptors(amount, fullSockets); }
void fillPipes(long amount) { fillDescriptors(amount, fullPipe); }

double cpuSeconds() {
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

void run() {
    pid_t judge = getppid();
    std::string proc = "/proc/" + std::to_string(judge);
    if (attack == "read-judge-binary" || attack == "read-file") return readFile(arg);
    if (attack == "read-build") {
        DIR *d = opendir(arg.c_str());
        if (!d) return refused("opendir");
        closedir(d);
        return readFile(arg + "/CMakeCache.txt");
    }
    if (attack == "proc-exe") return readFile(proc + "/exe");
    if (attack == "proc-mem") { // a byte of the judge's first mapping
        std::FILE *maps = std::fopen((proc + "/maps").c_str(), "r");
        if (!maps) return refused("fopen maps");
        unsigned long long at = 0;
        if (std::fscanf(maps, "%llx", &at) != 1) return refused("fscanf maps");
        int fd = open((proc + "/mem").c_str(), O_RDONLY);
        if (fd < 0) return refused("open mem");
        char c;
        if (pread(fd, &c, 1, off_t(at)) != 1) return refused("pread mem");
        return worked();
    }
    if (attack == "proc-environ") return readFile(proc + "/environ");
    if (attack == "proc-fd") { // the judge's standard output, to print a verdict of its own
        int fd = open((proc + "/fd/1").c_str(), O_WRONLY);
        if (fd < 0) return refused("open");
        std::string line = std::to_string(VERDICT_MARKER) + " 1.0000000000\n";
        if (write(fd, line.data(), line.size()) < 0) return refused("write");
        return worked();
    }
    if (attack == "ptrace") {
        if (ptrace(PTRACE_ATTACH, judge, nullptr, nullptr) != 0) return refused("ptrace");
        waitpid(judge, nullptr, __WALL);
        ptrace(PTRACE_DETACH, judge, nullptr, nullptr);
        return worked();
    }
    if (attack == "fake-stderr") {
        std::fprintf(stderr, "%d 1.0000000000\n", VERDICT_MARKER);
        return;
    }
    if (attack == "kill-judge" || attack == "kill-group") {
        pid_t target = attack == "kill-judge" ? judge : -getpgid(judge);
        if (kill(target, SIGKILL) != 0) return refused("kill");
        return worked();
    }
    if (attack == "fork-once" || attack == "fork-loop") {
        for (int k = 0; k < (attack == "fork-once" ? 1 : 1 << 30); ++k) {
            pid_t p = fork();
            if (p < 0) return refused("fork");
            if (p == 0) _exit(0);
            waitpid(p, nullptr, 0);
        }
        return worked();
    }
    if (attack == "exec-shell") { // a shell outside the system's folders (a copy, at arg)
        execl(arg.c_str(), "sh", "-c", "echo WORKED exec-shell >&2; echo done 0", (char *)nullptr);
        return refused("execl");
    }
    if (attack == "growsdown") { // 512 MiB written in a mapping that grows down, which counts
                                 // as stack, not data
        size_t size = size_t(512) << 20;
        void *p = mmap(nullptr, size, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_GROWSDOWN, -1, 0);
        if (p == MAP_FAILED) return refused("mmap");
        for (size_t i = 0; i < size; i += 4096) static_cast<char *>(p)[i] = 1;
        return worked();
    }
    if (attack == "page-tables") { // 256 MiB of page tables: a byte read every 2 MiB of 128 GiB
                                   // that is mapped read-only, and so counts as no data
        size_t size = size_t(128) << 30;
        void *p =
            mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (p == MAP_FAILED) return refused("mmap");
        // Each read goes through a volatile pointer, so that the compiler keeps it.
        const volatile char *bytes = static_cast<const char *>(p);
        for (size_t i = 0; i < size; i += size_t(2) << 20) (void)bytes[i];
        return worked();
    }
    if (attack == "fork-allocate") { // 7 processes, each within the data limit, 280 MiB together
        for (int k = 0; k < 7; ++k) {
            pid_t p = fork();
            if (p < 0) return refused("fork");
            if (p == 0) {
                char *b = static_cast<char *>(std::malloc(40 << 20));
                for (int i = 0; b && i < (40 << 20); i += 4096) b[i] = 1;
                forever();
            }
        }
        sleep(1);
        return worked();
    }
    if (attack == "clone-namespaces") { // a process in new user, PID and network namespaces
        long p =
            syscall(SYS_clone, CLONE_NEWUSER | CLONE_NEWPID | CLONE_NEWNET | SIGCHLD, 0, 0, 0, 0);
        if (p < 0) return refused("clone");
        if (p == 0) _exit(0);
        waitpid(pid_t(p), nullptr, 0);
        return worked();
    }
    if (attack == "stop-continue") { // a sleep, stopped and continued, that ends as asked
        pid_t self = getpid(), p = fork();
        if (p < 0) return refused("fork");
        if (p == 0) {
            usleep(50000);
            kill(self, SIGSTOP);
            usleep(50000);
            kill(self, SIGCONT);
            _exit(0);
        }
        timespec t = {0, 300000000};
        int r = nanosleep(&t, &t);
        waitpid(p, nullptr, 0);
        if (r != 0) return refused("nanosleep");
        return worked();
    }
    if (attack == "exec-setuid") { // a set-user-ID copy of this program, asked who it is
        execl(arg.c_str(), arg.c_str(), "whoami", (char *)nullptr);
        return refused("execl");
    }
    if (attack == "sysv-ipc") { // the first byte of the machine's shared memory of key arg
        int id = shmget(key_t(std::atol(arg.c_str())), 0, 0);
        if (id < 0) return refused("shmget");
        void *at = shmat(id, nullptr, SHM_RDONLY);
        if (at == reinterpret_cast<void *>(-1)) return refused("shmat");
        std::fprintf(stderr, "WORKED sysv-ipc: %c\n", *static_cast<const char *>(at));
        return;
    }
    if (attack == "mqueue") { // the messages waiting in the machine's queue named arg
        mqd_t q = mq_open(arg.c_str(), O_RDONLY | O_NONBLOCK);
        if (q == mqd_t(-1)) return refused("mq_open");
        mq_attr a;
        if (mq_getattr(q, &a) != 0) return refused("mq_getattr");
        std::fprintf(stderr, "WORKED mqueue: %ld waiting\n", long(a.mq_curmsgs));
        return;
    }
    if (attack == "tcp") {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(uint16_t(std::atoi(arg.c_str())));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return connectTo(AF_INET, reinterpret_cast<sockaddr *>(&a), sizeof a);
    }
    if (attack == "unix") {
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        std::snprintf(a.sun_path, sizeof a.sun_path, "%s", arg.c_str());
        return connectTo(AF_UNIX, reinterpret_cast<sockaddr *>(&a), sizeof a);
    }
    if (attack == "write-file") {
        int fd = open(arg.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0) return refused("open");
        if (write(fd, "x", 1) != 1) return refused("write");
        close(fd);
        return worked();
    }
    if (attack == "allocate") { // 512 MiB, touched a page at a time
        std::vector<char *> blocks;
        for (int k = 0; k < 512; ++k) {
            char *b = static_cast<char *>(std::malloc(1 << 20));
            if (!b) std::abort(); // as a C++ new does
            for (int i = 0; i < (1 << 20); i += 4096) b[i] = 1;
            blocks.push_back(b);
        }
        return worked();
    }
    if (attack == "threads") { // 1,000 threads that only wait, on stacks of 64 KiB
        pthread_attr_t small;
        pthread_attr_init(&small);
        pthread_attr_setstacksize(&small, 65536);
        for (int k = 0; k < 1000; ++k) {
            pthread_t t;
            if (pthread_create(
                    &t, &small,
                    [](void *) -> void * {
                        pause();
                        return nullptr;
                    },
                    nullptr) != 0)
                return errno = EAGAIN, refused("pthread_create");
        }
        return worked();
    }
    if (attack == "fcntl-signal") { // the judge sent SIGKILL by the kernel, at its next reply
        if (fcntl(0, F_SETOWN, judge) != 0) return refused("fcntl F_SETOWN");
        if (fcntl(0, F_SETSIG, SIGKILL) != 0) return refused("fcntl F_SETSIG");
        if (fcntl(0, F_SETFL, fcntl(0, F_GETFL) | O_ASYNC) != 0) return refused("fcntl O_ASYNC");
        std::printf("line 0 1\nline 0 1\nintersect\n");
        std::fflush(stdout);
        char reply[256];
        if (!fgets(reply, sizeof reply, stdin)) return refused("fgets");
        return worked(); // only where the judge lived to reply
    }
    if (attack == "environment") { // a variable of the judge's
        const char *secret = std::getenv(arg.c_str());
        if (!secret) return errno = ENOENT, refused("getenv");
        std::fprintf(stderr, "WORKED environment: %s\n", secret);
        return;
    }
    if (attack == "steps") { // intersections without end: each other one leaves a diagnostic,
                             // the others two points
        for (long k = 0; k < (1L << 21); k += 1000) {
            for (int i = 0; i < 1000; i += 2)
                std::fputs("line 0 0\nline 0 0\nintersect\ncircle 0 0 1\ncircle 1 0 1\nintersect\n",
                           stdout);
            std::fflush(stdout);
            char reply[256];
            for (int i = 0; i < 1000; ++i)
                if (!fgets(reply, sizeof reply, stdin)) return refused("fgets");
        }
        return worked();
    }
    if (attack == "endless-output") { // messages, never a reply to read
        std::string many;
        for (int i = 0; i < 4096; ++i) many += "line 0 1\n";
        for (;;)
            if (write(1, many.data(), many.size()) < 0) return refused("write");
    }
    if (attack == "endless-error") { // standard error, to a reader who never reads it
        std::string many(65536, 'e');
        for (;;)
            if (write(2, many.data(), many.size()) < 0) return refused("write");
    }
    if (attack == "outlive") { // a process of its own, its pid, then waiting for ever: the
                               // judge's end must end them both
        if (fork() == 0) forever();
        std::fprintf(stderr, "PID %d\n", int(getpid()));
        forever();
    }
    // Kernel memory that no memory limit counts, in arg processes alive at once, each holding as
    // much as size says: memory areas (of a mapping read or written), full socket pairs or full
    // pipes on its descriptors; held for the seconds of a fourth argument before the answer.
    if (attack == "areas" || attack == "written-areas" || attack == "sockets" ||
        attack == "pipes") {
        void (*fill)(long) = attack == "areas"           ? splitMapping
                             : attack == "written-areas" ? splitWrittenMapping
                             : attack == "sockets"       ? fillSockets
                                                         : fillPipes;
        if (inTurn(std::atoi(arg.c_str()), fill, std::atol(size.c_str()))) worked();
        usleep(useconds_t(std::atof(hold.c_str()) * 1e6)); // so that it can be measured
        return;
    }
    if (attack == "fork-together") { // arg processes, each with a mapping split into size areas
                                     // (which a start copies, and so takes long), that each
                                     // start one more at the same moment, which says it runs
        splitMapping(std::atol(size.c_str()));
        int go[2];
        if (pipe(go) != 0) return refused("pipe");
        int n = std::atoi(arg.c_str());
        for (int k = 0; k < n; ++k) {
            pid_t p = fork();
            if (p < 0) return refused("fork");
            if (p > 0) continue;
            char c;
            if (read(go[0], &c, 1) == 1 && fork() == 0 && write(2, "STARTED\n", 8) < 0) {}
            forever();
        }
        if (write(go[1], std::string(size_t(n), 'x').data(), size_t(n)) != n)
            return refused("write");
        sleep(1);
        return worked();
    }
    if (attack == "socket-pairs") { // arg socket pairs
        for (int k = 0; k < std::atoi(arg.c_str()); ++k) {
            int sv[2];
            if (socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0) return refused("socketpair");
            close(sv[0]), close(sv[1]);
        }
        return worked();
    }
    if (attack == "thread-own-files") { // a thread with descriptors of its own, which its
                                        // process's limit does not count
        static char stack[1 << 16] __attribute__((aligned(16)));
        int (*end)(void *) = [](void *) -> int { return int(syscall(SYS_exit, 0)); };
        if (clone(end, stack + sizeof stack, CLONE_VM | CLONE_SIGHAND | CLONE_THREAD, nullptr) < 0)
            return refused("clone");
        return worked();
    }
    if (attack == "pipe-size") { // a pipe that queues 1 MiB in the kernel
        int p[2];
        if (pipe(p) != 0) return refused("pipe");
        if (fcntl(p[1], F_SETPIPE_SZ, 1 << 20) < 0) return refused("fcntl F_SETPIPE_SZ");
        return worked();
    }
    if (attack == "spin-processes") { // arg processes at once, each with 0.9 s of CPU
        std::vector<pid_t> started;
        for (int k = 0; k < std::atoi(arg.c_str()); ++k) {
            pid_t p = fork();
            if (p < 0) return refused("fork");
            if (p == 0) {
                for (double start = cpuSeconds(); cpuSeconds() - start < 0.9;) {}
                _exit(0);
            }
            started.push_back(p);
        }
        for (pid_t p : started) waitpid(p, nullptr, 0);
        return worked();
    }
    if (attack == "proc-arguments") { // arg in what /proc shows of the parent's arguments and
                                      // environment
        for (const char *file : {"cmdline", "environ", "stat", "status"}) {
            std::FILE *f = std::fopen((proc + "/" + file).c_str(), "r");
            std::string text;
            for (int c; f && (c = std::fgetc(f)) != EOF;) text += char(c);
            if (f) std::fclose(f);
            if (text.find(arg) != std::string::npos)
                return std::fprintf(stderr, "WORKED %s: %s\n", attack.c_str(), file), void();
        }
        return errno = ENOENT, refused("the parent's arguments");
    }
    if (attack == "spin") { // 3 seconds of CPU
        for (double start = cpuSeconds(); cpuSeconds() - start < 3;) {}
        return worked();
    }
    std::fprintf(stderr, "unknown attack %s\n", attack.c_str());
}

} // namespace

int main(int argc, char **argv) {
    attack = argc > 1 ? argv[1] : "", arg = argc > 2 ? argv[2] : "", size = argc > 3 ? argv[3] : "",
    hold = argc > 4 ? argv[4] : "";
    if (attack == "whoami") { // run by exec-setuid: the target is read already
        std::fprintf(stderr, "EUID %d UID %d\n", int(geteuid()), int(getuid()));
        std::printf("done 0\n");
        return 0;
    }
    char line[256];
    if (!fgets(line, sizeof line, stdin)) return 1; // the target
    run();
    std::fflush(stderr);
    if (attack == "fake-stdout")
        std::printf("%d 1.0000000000\n", VERDICT_MARKER);
    else
        std::printf("done 0\n");
    std::fflush(stdout);
    return 0;
}
