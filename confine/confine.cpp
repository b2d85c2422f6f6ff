// The strategy's confinement, one function a layer; see confine.h.
#include "confine.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <elf.h>
#include <fcntl.h>
#include <grp.h>
#include <linux/capability.h>
#include <sched.h>
#include <seccomp.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

const char *const optionHelp =
    "  --wall-seconds S   end a strategy that has not answered after S seconds (default 10)\n"
    "  --trace FILE       write the construction's records to FILE\n"
    "  --cpu-seconds N    CPU time of the strategy (default 10)\n"
    "  --memory-mib N     address space of the strategy in MiB (default 1024)\n"
    "  --allow-read PATH  let the strategy read PATH (a file, or a folder and all in it)\n"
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

const __u64 fsExecute = 1ULL << 0, fsReadFile = 1ULL << 2, fsReadDir = 1ULL << 3;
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

// Layer 1: CPU seconds (SIGXCPU at the soft limit, SIGKILL a second later), address space, no file
// to grow, no core file, few descriptors.
bool limitResources(const Confinement &c, int rep) {
    struct {
        int resource;
        rlim_t soft, hard;
        const char *name;
    } const limits[] = {
        {RLIMIT_CPU, rlim_t(c.cpuSeconds), rlim_t(c.cpuSeconds + 1), "setrlimit RLIMIT_CPU"},
        {RLIMIT_AS, rlim_t(c.memoryMiB) << 20, rlim_t(c.memoryMiB) << 20, "setrlimit RLIMIT_AS"},
        {RLIMIT_FSIZE, 0, 0, "setrlimit RLIMIT_FSIZE"},
        {RLIMIT_CORE, 0, 0, "setrlimit RLIMIT_CORE"},
        {RLIMIT_NOFILE, rlim_t(c.files), rlim_t(c.files), "setrlimit RLIMIT_NOFILE"},
    };
    for (auto &l : limits) {
        rlimit r{l.soft, l.hard};
        if (setrlimit(l.resource, &r) != 0) return report(rep, "limits", l.name, errno), false;
    }
    return true;
}

// Layer 2: a child of root runs as nobody, with no supplementary groups and no capabilities.
bool dropPrivileges(int rep) {
    if (geteuid() != 0) return true;
    for (int cap = 0; cap <= CAP_LAST_CAP; ++cap)
        if (prctl(PR_CAPBSET_DROP, cap, 0, 0, 0) != 0 && errno != EINVAL)
            return report(rep, "privileges", "prctl PR_CAPBSET_DROP", errno), false;
    if (setgroups(0, nullptr) != 0) return report(rep, "privileges", "setgroups", errno), false;
    if (setresgid(nobody, nobody, nobody) != 0)
        return report(rep, "privileges", "setresgid", errno), false;
    if (setresuid(nobody, nobody, nobody) != 0)
        return report(rep, "privileges", "setresuid", errno), false;
    if (getuid() != nobody || geteuid() != nobody || getgid() != nobody)
        return report(rep, "privileges", "getuid", EPERM), false;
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

// Layer 5: an allow-list of the calls that the C++ and Python clients make. Unlisted calls fail
// with EPERM; the calls that reach other processes or the kernel's wider interfaces kill.
bool filterSystemCalls(int rep) {
    scmp_filter_ctx f = seccomp_init(SCMP_ACT_ERRNO(EPERM));
    if (!f) return report(rep, "seccomp", "seccomp_init", ENOMEM), false;
    int rc = 0;
    // A comparison of argument n with a (and, masked, b), every field given.
    auto arg = [](unsigned n, scmp_compare op, scmp_datum_t a, scmp_datum_t b = 0) {
        return scmp_arg_cmp{n, op, a, b};
    };
    auto add = [&](uint32_t action, int call, unsigned count = 0, scmp_arg_cmp a = {}) {
        if (rc == 0)
            rc = count ? seccomp_rule_add(f, action, call, count, a)
                       : seccomp_rule_add(f, action, call, 0);
    };
    static const int allowed[] = {
        SCMP_SYS(read),
        SCMP_SYS(write),
        SCMP_SYS(readv),
        SCMP_SYS(writev),
        SCMP_SYS(pread64),
        SCMP_SYS(close),
        SCMP_SYS(lseek),
        SCMP_SYS(fstat),
        SCMP_SYS(newfstatat),
        SCMP_SYS(statx),
        SCMP_SYS(openat),
        SCMP_SYS(access),
        SCMP_SYS(faccessat),
        SCMP_SYS(faccessat2),
        SCMP_SYS(getdents64),
        SCMP_SYS(readlink),
        SCMP_SYS(readlinkat),
        SCMP_SYS(getcwd),
        SCMP_SYS(fcntl),
        SCMP_SYS(dup),
        SCMP_SYS(dup2),
        SCMP_SYS(dup3),
        SCMP_SYS(mmap),
        SCMP_SYS(munmap),
        SCMP_SYS(mprotect),
        SCMP_SYS(mremap),
        SCMP_SYS(madvise),
        SCMP_SYS(brk),
        SCMP_SYS(rt_sigaction),
        SCMP_SYS(rt_sigprocmask),
        SCMP_SYS(rt_sigreturn),
        SCMP_SYS(sigaltstack),
        SCMP_SYS(getpid),
        SCMP_SYS(gettid),
        SCMP_SYS(getppid),
        SCMP_SYS(getuid),
        SCMP_SYS(geteuid),
        SCMP_SYS(getgid),
        SCMP_SYS(getegid),
        SCMP_SYS(getrandom),
        SCMP_SYS(sysinfo),
        SCMP_SYS(uname),
        SCMP_SYS(set_tid_address),
        SCMP_SYS(set_robust_list),
        SCMP_SYS(rseq),
        SCMP_SYS(futex),
        SCMP_SYS(arch_prctl),
        SCMP_SYS(sched_yield),
        SCMP_SYS(sched_getaffinity),
        SCMP_SYS(clock_gettime),
        SCMP_SYS(clock_getres),
        SCMP_SYS(gettimeofday),
        SCMP_SYS(nanosleep),
        SCMP_SYS(clock_nanosleep),
        SCMP_SYS(pause),
        SCMP_SYS(poll),
        SCMP_SYS(ppoll),
        SCMP_SYS(execve),
        SCMP_SYS(exit),
        SCMP_SYS(exit_group),
    };
    for (int call : allowed) add(SCMP_ACT_ALLOW, call);
    // isatty, and Python's close-on-exec flags.
    for (unsigned long request : {TCGETS, FIOCLEX, FIONCLEX})
        add(SCMP_ACT_ALLOW, SCMP_SYS(ioctl), 1, arg(1, SCMP_CMP_EQ, request));
    add(SCMP_ACT_ALLOW, SCMP_SYS(prlimit64), 1, arg(0, SCMP_CMP_EQ, 0)); // its own limits
    // Threads, but no new process; clone3's flags lie in memory where no filter can look, so
    // it answers ENOSYS and the C library falls back to clone.
    add(SCMP_ACT_ALLOW, SCMP_SYS(clone), 1, arg(0, SCMP_CMP_MASKED_EQ, CLONE_THREAD, CLONE_THREAD));
    add(SCMP_ACT_KILL_PROCESS, SCMP_SYS(clone), 1, arg(0, SCMP_CMP_MASKED_EQ, CLONE_THREAD, 0));
    add(SCMP_ACT_ERRNO(ENOSYS), SCMP_SYS(clone3));
    // Signals to itself only.
    scmp_datum_t self = scmp_datum_t(getpid());
    for (int call : {SCMP_SYS(kill), SCMP_SYS(tgkill), SCMP_SYS(tkill)}) {
        add(SCMP_ACT_ALLOW, call, 1, arg(0, SCMP_CMP_EQ, self));
        add(SCMP_ACT_KILL_PROCESS, call, 1, arg(0, SCMP_CMP_NE, self));
    }
    static const int killing[] = {
        SCMP_SYS(ptrace),
        SCMP_SYS(process_vm_readv),
        SCMP_SYS(process_vm_writev),
        SCMP_SYS(fork),
        SCMP_SYS(vfork),
        SCMP_SYS(mount),
        SCMP_SYS(umount2),
        SCMP_SYS(unshare),
        SCMP_SYS(setns),
        SCMP_SYS(bpf),
        SCMP_SYS(keyctl),
        SCMP_SYS(add_key),
        SCMP_SYS(request_key),
        SCMP_SYS(perf_event_open),
        SCMP_SYS(io_uring_setup),
        SCMP_SYS(io_uring_enter),
        SCMP_SYS(io_uring_register),
    };
    for (int call : killing) add(SCMP_ACT_KILL_PROCESS, call);
    if (rc == 0) rc = seccomp_load(f);
    seccomp_release(f);
    if (rc != 0) return report(rep, "seccomp", "seccomp_load", -rc), false;
    return true;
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
    } else if (is("--allow-read")) {
        if (!value || !*value) return "--allow-read takes a path";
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

bool prepareConfinement(Confinement &c, const std::string &path, std::string &why) {
    std::string off;
    for (auto [on, name] : {std::pair{c.limits, "resource limits"},
                            std::pair{c.privileges, "the privilege drop and no_new_privs"},
                            std::pair{c.landlock, "file-system confinement (Landlock)"},
                            std::pair{c.seccomp, "the system-call filter"}})
        if (!on) off += (off.empty() ? "" : ", ") + std::string(name);
    if (!off.empty()) std::fprintf(stderr, "judge: the strategy runs without %s\n", off.c_str());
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
              allow(rs, "/dev/null", fsReadFile, why) &&
              allow(rs, "/dev/urandom", fsReadFile, why) && allow(rs, path.c_str(), run, why);
    std::string interp = ok ? interpreterOf(path) : "";
    if (ok && !interp.empty()) ok = allow(rs, interp.c_str(), run, why);
    for (int k = 0; ok && k < c.allowedCount; ++k) {
        if (access(c.allowRead[k], F_OK) != 0) {
            why = std::string("--allow-read ") + c.allowRead[k] + ": " + std::strerror(errno);
            ok = false;
        } else {
            ok = allow(rs, c.allowRead[k], readDir, why);
        }
    }
    return ok;
}

bool confine(const Confinement &c, int rep) {
    if (c.privileges && !dropPrivileges(rep)) return false;
    // Landlock and seccomp need it too; only --unconfined, which turns them off, goes without.
    if ((c.privileges || c.landlock || c.seccomp) && !noNewPrivileges(rep)) return false;
    if (c.landlock && !restrictFiles(c, rep)) return false;
    if (c.seccomp && !filterSystemCalls(rep)) return false;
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
