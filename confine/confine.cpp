// The strategy's confinement, one function a layer; see confine.h.
#include "confine.h"
#include "filter.h"
#include "runtimes.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <elf.h>
#include <fcntl.h>
#include <grp.h>
#include <linux/capability.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sched.h>
#include <set>
#include <string>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

const char *const optionHelp =
    "  --wall-seconds S   end a strategy that has not answered after S seconds (default 10)\n"
    "  --trace FILE       write the construction's records to FILE\n"
    "  --cpu-seconds N    CPU time of the strategy (default 10)\n"
    "  --memory-mib N     address space of the strategy in MiB (default 1024)\n"
    "  --tasks N          threads and processes of the strategy alive at once (default 64)\n"
    "  --allow-read PATH  let the strategy read PATH (a file, or a folder and all in it)\n"
    "  --pass-env NAME    pass the variable NAME of this environment to the strategy\n"
    "  --no-limits        no resource limits\n"
    "  --no-seccomp       no system-call filter\n"
    "  --no-landlock      no file-system confinement (also where the kernel has none)\n"
    "  --unconfined       none of the layers, for debugging: the strategy can do what you can\n";

namespace {

// The kernel's Landlock interface, as far as this judge uses it (linux/landlock.h of older
// systems lacks the later fields).
struct RulesetAttr {
    __u64 handledFs, handledNet, scoped;
};
struct PathBeneathAttr {
    __u64 allowed;
    __s32 parent;
} __attribute__((packed));

const __u64 fsExecute = 1ULL << 0, fsWriteFile = 1ULL << 1, fsReadFile = 1ULL << 2,
            fsReadDir = 1ULL << 3;
const __u64 fsAllV1 = (1ULL << 13) - 1; // execute to make_sym
const __u64 fsRefer = 1ULL << 13, fsTruncate = 1ULL << 14, fsIoctlDev = 1ULL << 15;
const __u64 netBindTcp = 1ULL << 0, netConnectTcp = 1ULL << 1;
const __u64 scopeAbstractUnix = 1ULL << 0, scopeSignal = 1ULL << 1;
const int rulePathBeneath = 1;
const unsigned createRulesetVersion = 1;

const uid_t nobody = 65534; // the unprivileged user and group of a child of root

void report(int fd, const char *layer, const char *call, int error) {
    char buf[256];
    int n = std::snprintf(buf, sizeof buf, "%s: %s: %s", layer, call, std::strerror(error));
    if (n > 0 && write(fd, buf, size_t(n) < sizeof buf ? size_t(n) : sizeof buf - 1) < 0) {}
}

bool positive(const char *value, long most, long &out) {
    if (!value) return false;
    char *end;
    errno = 0;
    long v = std::strtol(value, &end, 10);
    if (*end || errno || v < 1 || v > most) return false;
    out = v;
    return true;
}

// The ELF interpreter named by the program's PT_INTERP, or "" for a static program (or a file
// that is not ELF).
std::string interpreterOf(const std::string &path) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return "";
    Elf64_Ehdr eh;
    std::string interp;
    if (pread(fd, &eh, sizeof eh, 0) == ssize_t(sizeof eh) &&
        std::memcmp(eh.e_ident, ELFMAG, SELFMAG) == 0 && eh.e_ident[EI_CLASS] == ELFCLASS64 &&
        eh.e_phentsize == sizeof(Elf64_Phdr) && eh.e_phnum < 256) {
        for (int k = 0; k < eh.e_phnum; ++k) {
            Elf64_Phdr ph;
            if (pread(fd, &ph, sizeof ph, off_t(eh.e_phoff + k * sizeof ph)) != ssize_t(sizeof ph))
                break;
            if (ph.p_type != PT_INTERP || ph.p_filesz == 0 || ph.p_filesz > 4096) continue;
            std::string s(ph.p_filesz, '\0');
            if (pread(fd, &s[0], s.size(), off_t(ph.p_offset)) == ssize_t(s.size()))
                interp = s.c_str();
            break;
        }
    }
    close(fd);
    return interp;
}

// Adds a rule that lets the child do allowed under path; a path that is not there is skipped.
bool allow(int ruleset, const char *path, __u64 allowed, std::string &why) {
    int fd = open(path, O_PATH | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT ||
               (why = std::string("open ") + path + ": " + std::strerror(errno), false);
    struct stat st;
    if (fstat(fd, &st) == 0 && !S_ISDIR(st.st_mode)) allowed &= ~fsReadDir; // file rights only
    PathBeneathAttr rule{allowed, fd};
    long r = syscall(SYS_landlock_add_rule, ruleset, rulePathBeneath, &rule, 0);
    int error = errno;
    close(fd);
    if (r != 0) why = std::string("landlock_add_rule ") + path + ": " + std::strerror(error);
    return r == 0;
}

// Layer 1: CPU seconds (SIGXCPU at the soft limit, SIGKILL a second later), data and stack, no
// file to grow, no core file, few descriptors, and, for a user of the child's own, its tasks.
bool limitResources(const Confinement &c, int rep) {
    struct {
        int resource;
        rlim_t soft, hard;
        const char *name;
    } const limits[] = {
        {RLIMIT_CPU, rlim_t(c.cpuSeconds), rlim_t(c.cpuSeconds + 1), "setrlimit RLIMIT_CPU"},
        // What is written, not what is reserved: the JVM and V8 reserve far more address space
        // than they touch, and a reservation without access is not data.
        {RLIMIT_DATA, rlim_t(c.memoryMiB) << 20, rlim_t(c.memoryMiB) << 20,
         "setrlimit RLIMIT_DATA"},
        {RLIMIT_STACK, std::min(rlim_t(8) << 20, rlim_t(c.memoryMiB) << 20),
         rlim_t(c.memoryMiB) << 20, "setrlimit RLIMIT_STACK"},
        {RLIMIT_FSIZE, 0, 0, "setrlimit RLIMIT_FSIZE"},
        {RLIMIT_CORE, 0, 0, "setrlimit RLIMIT_CORE"},
        {RLIMIT_NOFILE, rlim_t(c.files), rlim_t(c.files), "setrlimit RLIMIT_NOFILE"},
        // Counted per user: only a user of the child's own counts the child's tasks alone.
        {RLIMIT_NPROC, rlim_t(c.tasks), rlim_t(c.tasks), "setrlimit RLIMIT_NPROC"},
    };
    for (auto &l : limits) {
        if (l.resource == RLIMIT_NPROC && (c.runUid == 0 || getuid() != c.runUid)) continue;
        rlimit r{l.soft, l.hard};
        if (setrlimit(l.resource, &r) != 0) return report(rep, "limits", l.name, errno), false;
    }
    return true;
}

// Layer 2: a child of root runs as a user and group of its own (nobody, where the system's id
// mapping has no room for one), with no supplementary groups and no capabilities.
bool dropPrivileges(const Confinement &c, int rep) {
    if (geteuid() != 0) return true;
    for (int cap = 0; cap <= CAP_LAST_CAP; ++cap)
        if (prctl(PR_CAPBSET_DROP, cap, 0, 0, 0) != 0 && errno != EINVAL)
            return report(rep, "privileges", "prctl PR_CAPBSET_DROP", errno), false;
    if (setgroups(0, nullptr) != 0) return report(rep, "privileges", "setgroups", errno), false;
    uid_t id = c.runUid;
    if (setresgid(id, id, id) != 0) {
        if (errno != EINVAL || setresgid(nobody, nobody, nobody) != 0)
            return report(rep, "privileges", "setresgid", errno), false;
        id = nobody;
    }
    if (setresuid(id, id, id) != 0) return report(rep, "privileges", "setresuid", errno), false;
    if (getuid() != id || geteuid() != id || getgid() != id)
        return report(rep, "privileges", "getuid", EPERM), false;
    return true;
}

// After the privileges, whose change would clear it: the child is killed when its judge ends,
// and if the judge has ended already (before the request took hold), it ends now.
bool dieWithJudge(const Confinement &c, int rep) {
    if (prctl(PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0) != 0)
        return report(rep, "death", "prctl PR_SET_PDEATHSIG", errno), false;
    if (getppid() != c.judge) _exit(127);
    return true;
}

// Layer 3: neither a set-user-ID program nor file capabilities can give the child more.
bool noNewPrivileges(int rep) {
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0)
        return report(rep, "no_new_privs", "prctl PR_SET_NO_NEW_PRIVS", errno), false;
    return true;
}

// Layer 4: the ruleset that the judge built, for this process and all it runs.
bool restrictFiles(const Confinement &c, int rep) {
    if (syscall(SYS_landlock_restrict_self, c.ruleset, 0) != 0)
        return report(rep, "landlock", "landlock_restrict_self", errno), false;
    close(c.ruleset);
    return true;
}

// The child's pid in the filter's comparisons, until the child writes its own there: no pid is
// this large (the kernel's pid_max is at most 2^22), nor is any other constant of the filter.
const uint32_t placeholderPid = 0x3ead0f1d;

// In the judge: an allow-list of the calls that the C++ and Python clients make, with
// placeholderPid for the child's pid. Unlisted calls fail with EPERM; the calls that reach other
// processes or the kernel's wider interfaces kill.
bool buildFilter(Confinement &c, std::string &why) {
    std::vector<Rule> rules;
    auto all = [&](std::initializer_list<long> calls, uint32_t action) {
        for (long call : calls) rules.push_back({call, {}, action});
    };
    auto when = [&](long call, std::vector<Match> m, uint32_t action) {
        rules.push_back({call, std::move(m), action});
    };
    const uint32_t every = 0xffffffffu;
    all({__NR_read,
         __NR_write,
         __NR_readv,
         __NR_writev,
         __NR_pread64,
         __NR_close,
         __NR_lseek,
         __NR_fstat,
         __NR_newfstatat,
         __NR_statx,
         __NR_openat,
         __NR_access,
         __NR_faccessat,
         __NR_faccessat2,
         __NR_getdents64,
         __NR_readlink,
         __NR_readlinkat,
         __NR_getcwd,
         __NR_dup,
         __NR_dup2,
         __NR_dup3,
         __NR_munmap,
         __NR_mprotect,
         __NR_mremap,
         __NR_madvise,
         __NR_brk,
         __NR_rt_sigaction,
         __NR_rt_sigprocmask,
         __NR_rt_sigreturn,
         __NR_sigaltstack,
         __NR_getpid,
         __NR_gettid,
         __NR_getppid,
         __NR_getuid,
         __NR_geteuid,
         __NR_getgid,
         __NR_getegid,
         __NR_getrandom,
         __NR_sysinfo,
         __NR_uname,
         __NR_set_tid_address,
         __NR_set_robust_list,
         __NR_rseq,
         __NR_futex,
         __NR_arch_prctl,
         __NR_sched_yield,
         __NR_sched_getaffinity,
         __NR_clock_gettime,
         __NR_clock_getres,
         __NR_gettimeofday,
         __NR_nanosleep,
         __NR_clock_nanosleep,
         __NR_pause,
         __NR_poll,
         __NR_ppoll,
         __NR_execve,
         __NR_exit,
         __NR_exit_group},
        allowCall());
    // Memory shared with nothing: a mapping that is shared and anonymous is not counted in the
    // data limit.
    when(__NR_mmap, {{3, MAP_SHARED | MAP_ANONYMOUS, MAP_SHARED | MAP_ANONYMOUS}}, failCall(EPERM));
    when(__NR_mmap, {}, allowCall());
    // isatty, and Python's close-on-exec flags.
    for (uint32_t request : {uint32_t(TCGETS), uint32_t(FIOCLEX), uint32_t(FIONCLEX)})
        when(__NR_ioctl, {{1, every, request}}, allowCall());
    when(__NR_prlimit64, {{0, every, 0}}, allowCall()); // its own limits
    // fcntl, but none of the commands that make the kernel signal a process of the caller's
    // choosing (the owner of a descriptor, its signal, leases, notifications, O_ASYNC).
    for (uint32_t command : {F_SETOWN, F_SETOWN_EX, F_SETSIG, F_SETLEASE, F_NOTIFY})
        when(__NR_fcntl, {{1, every, command}}, failCall(EPERM));
    when(__NR_fcntl, {{1, every, F_SETFL}, {2, O_ASYNC, O_ASYNC}}, failCall(EPERM));
    when(__NR_fcntl, {}, allowCall());
    // Threads, but no new process; clone3's flags lie in memory where no filter can look, so
    // it answers ENOSYS and the C library falls back to clone. Each new thread is the judge's to
    // count against the task limit.
    // A runtime that starts processes has them counted the same way.
    c.countsTasks = c.limits;
    uint32_t counted = c.countsTasks ? notifyJudge() : allowCall();
    bool forks = c.runtime && c.runtime->forks;
    when(__NR_clone, {{0, CLONE_THREAD, CLONE_THREAD}}, counted);
    when(__NR_clone, {}, forks ? counted : killProcess());
    for (long call : {__NR_fork, __NR_vfork}) when(call, {}, forks ? counted : killProcess());
    when(__NR_clone3, {}, failCall(ENOSYS));
    // Signals to itself only.
    for (long call : {__NR_kill, __NR_tgkill, __NR_tkill}) {
        when(call, {{0, every, placeholderPid}}, allowCall());
        when(call, {}, killProcess());
    }
    all({__NR_ptrace, __NR_process_vm_readv, __NR_process_vm_writev, __NR_mount, __NR_umount2,
         __NR_unshare, __NR_setns, __NR_bpf, __NR_keyctl, __NR_add_key, __NR_request_key,
         __NR_perf_event_open, __NR_io_uring_setup, __NR_io_uring_enter, __NR_io_uring_register},
        killProcess());
    // The runtime's own rules come first; one without matches replaces the common ones for its
    // call, which could never be reached after it.
    std::vector<Rule> ordered;
    std::set<long> decided;
    if (c.runtime)
        for (const Rule &r : c.runtime->calls) {
            ordered.push_back(r);
            if (r.when.empty()) decided.insert(r.call);
        }
    for (const Rule &r : rules)
        if (!decided.count(r.call)) ordered.push_back(r);
    std::vector<sock_filter> code;
    if (!compileFilter(ordered, failCall(EPERM), code))
        return why = "the system-call filter cannot be compiled (too long, or a rule that can "
                     "never hold)",
               false;
    c.filter = static_cast<sock_filter *>(std::malloc(code.size() * sizeof(sock_filter)));
    if (!c.filter) return why = "the system-call filter: out of memory", false;
    std::copy(code.begin(), code.end(), c.filter);
    c.filterLength = unsigned(code.size());
    return true;
}

// Layer 5: the judge's filter, with this process's pid written in. Where it asks the judge
// before a task is started, its notification descriptor goes to the judge, which acknowledges
// with a byte on standard input once it holds it: the child's own copy closes at exec.
bool filterSystemCalls(const Confinement &c, int rep) {
    uint32_t self = uint32_t(getpid());
    for (unsigned k = 0; k < c.filterLength; ++k)
        if (c.filter[k].k == placeholderPid) c.filter[k].k = self;
    sock_fprog program{(unsigned short)c.filterLength, c.filter};
    unsigned flags = c.countsTasks ? SECCOMP_FILTER_FLAG_NEW_LISTENER : 0;
    long listener = syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, flags, &program);
    if (listener < 0)
        return report(rep, "seccomp", "seccomp SECCOMP_SET_MODE_FILTER", errno), false;
    if (!c.countsTasks) return true;
    char hand[5] = {listenerMarker};
    int fd = int(listener);
    std::memcpy(hand + 1, &fd, sizeof fd);
    char ack;
    if (write(rep, hand, sizeof hand) != ssize_t(sizeof hand) || read(0, &ack, 1) != 1)
        return report(rep, "seccomp", "handing over the notification descriptor", errno), false;
    close(fd);
    return true;
}

// What the strategy's environment holds: a fixed search path, the C locale, a home it cannot
// write, and the variables passed by name; nothing else of the judge's.
char **cleanEnvironment(const Confinement &c) {
    std::vector<std::string> env;
    for (int k = 0; k < c.passedCount; ++k) // first, so that they win over the runtime's own
        if (const char *v = std::getenv(c.passEnv[k]))
            env.push_back(std::string(c.passEnv[k]) + "=" + v);
    for (std::string e : {"PATH=/usr/local/bin:/usr/bin:/bin", "LANG=C", "HOME=/"})
        env.push_back(e);
    for (const char *p = c.runtime ? c.runtime->environment : ""; *p;) {
        const char *end = std::strchr(p, '\n');
        std::string e(p, end ? end : p + std::strlen(p));
        for (size_t at; (at = e.find("{memory}")) != std::string::npos;)
            e.replace(at, 8, std::to_string(c.memoryMiB));
        env.push_back(e);
        p = end ? end + 1 : p + std::strlen(p);
    }
    char **out = static_cast<char **>(std::calloc(env.size() + 1, sizeof(char *)));
    for (size_t k = 0; out && k < env.size(); ++k) out[k] = strdup(env[k].c_str());
    return out;
}

} // namespace

const char *confinementOption(Confinement &c, const char *a, const char *value, int &i) {
    auto is = [&](const char *name) { return std::strcmp(a, name) == 0; };
    if (is("--cpu-seconds")) {
        if (!positive(value, 86400, c.cpuSeconds)) return "--cpu-seconds takes 1 to 86400";
        ++i;
    } else if (is("--memory-mib")) {
        if (!positive(value, 1 << 20, c.memoryMiB)) return "--memory-mib takes 1 to 1048576";
        ++i;
    } else if (is("--tasks")) {
        if (!positive(value, 4096, c.tasks)) return "--tasks takes 1 to 4096";
        c.tasksGiven = true, ++i;
    } else if (is("--pass-env")) {
        if (!value || !*value || std::strchr(value, '='))
            return "--pass-env takes a variable's name";
        if (c.passedCount == Confinement::maxAllowed) return "too many --pass-env names";
        c.passEnv[c.passedCount++] = value, ++i;
    } else if (is("--allow-read")) {
        if (!value || !*value) return "--allow-read takes a path";
        if (access(value, F_OK) != 0) {
            static std::string message; // read before any other option is taken
            message = std::string("--allow-read ") + value + ": " + std::strerror(errno);
            return message.c_str();
        }
        if (c.allowedCount == Confinement::maxAllowed) return "too many --allow-read paths";
        c.allowRead[c.allowedCount++] = value, ++i;
    } else if (is("--no-limits")) {
        c.limits = false;
    } else if (is("--no-seccomp")) {
        c.seccomp = false;
    } else if (is("--no-landlock")) {
        c.landlock = false;
    } else if (is("--unconfined")) {
        c.limits = c.privileges = c.landlock = c.seccomp = false;
    } else {
        return "unknown option";
    }
    return nullptr;
}

bool prepareConfinement(Confinement &c, const std::string &path,
                        const std::vector<std::string> &command, std::string &why) {
    c.runtime = &runtimeFor(path);
    if (!c.tasksGiven && c.runtime->tasks) c.tasks = c.runtime->tasks;
    std::string off;
    for (auto [on, name] : {std::pair{c.limits, "resource limits"},
                            std::pair{c.privileges, "the privilege drop and no_new_privs"},
                            std::pair{c.landlock, "file-system confinement (Landlock)"},
                            std::pair{c.seccomp, "the system-call filter"}})
        if (!on) off += (off.empty() ? "" : ", ") + std::string(name);
    if (!off.empty()) std::fprintf(stderr, "judge: the strategy runs without %s\n", off.c_str());
    c.judge = getpid();
    c.runUid = runUidBase + uid_t(c.judge);
    c.environment = cleanEnvironment(c);
    if (c.seccomp && !buildFilter(c, why)) return false;
    if (!c.landlock) return true;
    long abi = syscall(SYS_landlock_create_ruleset, nullptr, 0, createRulesetVersion);
    if (abi < 1) {
        why = std::string("this kernel offers no Landlock (") + std::strerror(errno) +
              "): the strategy cannot be confined to its files; --no-landlock runs it without";
        return false;
    }
    c.landlockAbi = int(abi);
    // Every right that this ABI knows is handled, so that all of them are refused but the rules'.
    RulesetAttr attr{fsAllV1, 0, 0};
    size_t size = sizeof attr.handledFs;
    if (abi >= 2) attr.handledFs |= fsRefer;
    if (abi >= 3) attr.handledFs |= fsTruncate;
    if (abi >= 4) attr.handledNet = netBindTcp | netConnectTcp, size = 2 * sizeof(__u64);
    if (abi >= 5) attr.handledFs |= fsIoctlDev;
    if (abi >= 6) attr.scoped = scopeAbstractUnix | scopeSignal, size = sizeof attr;
    int rs = int(syscall(SYS_landlock_create_ruleset, &attr, size, 0));
    if (rs < 0) return why = std::string("landlock_create_ruleset: ") + std::strerror(errno), false;
    c.ruleset = rs;
    const __u64 readDir = fsReadFile | fsReadDir, run = fsReadFile | fsExecute;
    // The loader and an interpreter read the system's libraries and the loader's cache.
    bool ok = allow(rs, "/usr", readDir, why) && allow(rs, "/lib", readDir, why) &&
              allow(rs, "/lib64", readDir, why) && allow(rs, "/etc/ld.so.cache", fsReadFile, why) &&
              allow(rs, "/dev/null", fsReadFile | fsWriteFile | (abi >= 3 ? fsTruncate : 0), why) &&
              allow(rs, "/dev/urandom", fsReadFile, why) && allow(rs, path.c_str(), run, why);
    std::string interp = ok ? interpreterOf(path) : "";
    if (ok && !interp.empty()) ok = allow(rs, interp.c_str(), run, why);
    // The runtime's own files, the strategy's files on its command line, and what the user named.
    for (const std::string &p : expandReads(c.runtime->reads))
        ok = ok && allow(rs, p.c_str(), readDir, why);
    for (const std::string &p : strategyFiles(*c.runtime, command))
        ok = ok && allow(rs, p.c_str(), readDir, why);
    for (int k = 0; ok && k < c.allowedCount; ++k) ok = allow(rs, c.allowRead[k], readDir, why);
    return ok;
}

bool confine(const Confinement &c, int rep) {
    if (c.privileges && !dropPrivileges(c, rep)) return false;
    if (!dieWithJudge(c, rep)) return false;
    // Landlock and seccomp need it too; only --unconfined, which turns them off, goes without.
    if ((c.privileges || c.landlock || c.seccomp) && !noNewPrivileges(rep)) return false;
    if (c.landlock && !restrictFiles(c, rep)) return false;
    if (c.seccomp && !filterSystemCalls(c, rep)) return false;
    // Last, so that nothing of the judge's code but exec runs under the address-space limit:
    // libseccomp allocates, and a sanitizer's run-time maps far more than the limit.
    if (c.limits && !limitResources(c, rep)) return false;
    return true;
}

bool stoppedByConfinement(const Confinement &c, int status, double cpuSeconds, long long peakKiB,
                          std::string &kind, std::string &words) {
    bool signalled = WIFSIGNALED(status);
    int sig = signalled ? WTERMSIG(status) : 0;
    if (c.limits && (sig == SIGXCPU || (sig == SIGKILL && cpuSeconds >= double(c.cpuSeconds)))) {
        kind = "limit", words = "CPU time of " + std::to_string(c.cpuSeconds) + " s used up";
        return true;
    }
    if (c.limits && sig == SIGXFSZ) {
        kind = "limit", words = "no file may be written";
        return true;
    }
    if (c.seccomp && sig == SIGSYS) {
        kind = "refused", words = "the strategy made a system call that the filter forbids";
        return true;
    }
    // A failed allocation under the address-space limit has no signal of its own: an abnormal end
    // after half the limit was resident is taken as the limit's.
    bool abnormal = signalled || (WIFEXITED(status) && WEXITSTATUS(status) != 0);
    if (c.limits && abnormal && peakKiB * 2 >= c.memoryMiB * 1024) {
        kind = "limit", words = "memory of " + std::to_string(c.memoryMiB) + " MiB used up";
        return true;
    }
    return false;
}
