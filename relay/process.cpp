// The strategy's process as construct-judge runs it: its start (the command resolved, the box
// planned, the child cloned, its report read), what its box holds (--show-box, the line after a
// run), the reading of its usage, the answers to its requests for a task, and how it ended; see
// process.h.
#include "process.h"
#include "box.h"
#include "failure.h"
#include "prepared.h"
#include "program.h"
#include "spawn.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <linux/memfd.h>
#include <linux/sched.h>
#include <linux/seccomp.h>
#include <memory>
#include <poll.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// Between clone and exec: the three pipes become the standard streams; the report socket, the
// judge's pidfd and the ending pipe their slots (all closed by exec); every other descriptor of
// the judge is closed. Then runConfined: the box where there is one, the layers, exec.
[[noreturn]] void runChild(const std::string &path, char **argv, const Confinement &conf, int in,
                           int out, int err, int rep, int ending) {
    setpgid(0, 0);
    defaultSignals();
    // Without a prepared tree its slot is left out, without a box the ending pipe too, and
    // without a pidfd the judge's slot.
    static_assert(2 < reportSlot && reportSlot < judgeSlot && judgeSlot < endingSlot &&
                      endingSlot < treeSlot,
                  "the slots follow the streams in the order in which they are left out");
    Slot slots[treeSlot + 1] = {{in, true}, {out, true}, {err, true}};
    slots[reportSlot] = {rep, false};
    slots[judgeSlot] = {conf.judgeFd, false};
    slots[endingSlot] = {ending, false};
    slots[treeSlot] = {conf.treeFd, false};
    int last = conf.boxed && conf.treeFd >= 0 ? treeSlot
               : conf.boxed                   ? endingSlot
               : conf.judgeFd >= 0            ? judgeSlot
                                              : reportSlot;
    if (!placeDescriptors(slots, last + 1)) {
        reportFailure(rep, "start", "dup2", errno);
        _exit(127);
    }
    runConfined(conf, reportSlot, path.c_str(), argv);
}

// The child, started in the box's namespaces where there are any, with its pidfd in pidfd. Where
// namespaces cannot be made (a user namespace refused to a user other than root, say), it starts
// without them, and standard error says so.
pid_t cloneChild(Confinement &conf, int &pidfd, std::string &why) {
    if (conf.namespaces) {
        clone_args args = {};
        args.flags = conf.namespaces | CLONE_PIDFD;
        args.pidfd = uint64_t(uintptr_t(&pidfd));
        args.exit_signal = SIGCHLD;
        conf.boxed = true; // as the child will see it
        long pid = syscall(SYS_clone3, &args, sizeof args);
        if (pid >= 0 || errno == EAGAIN || errno == ENOMEM) return pid_t(pid);
        std::fprintf(stderr,
                     "judge: no box here (clone3 with new namespaces: %s): the strategy runs "
                     "without a box of its own, seeing the machine's files as far as Landlock "
                     "lets it and its processes; what it starts may outlive a judge killed by "
                     "SIGKILL\n",
                     std::strerror(errno));
        conf.boxed = false;
        if (!leaveBox(conf, why)) return -2;
    }
    pid_t pid = fork();
    if (pid > 0) pidfd = int(syscall(SYS_pidfd_open, pid, 0));
    return pid;
}

} // namespace

namespace {

// Each path of the command that stays outside the box, with the option that puts it there.
void outsideNotes(const Command &command, const Confinement &conf,
                  std::vector<std::string> &notes) {
    if (!conf.box) return;
    for (const std::string &p : command.paths)
        if (!inBox(*conf.plan, absolutePath(conf.plan->cwd, p)))
            notes.push_back(p + " is not in the strategy's box; --allow-read " + p +
                            " puts it there");
}

} // namespace

int showBox(char **program, Confinement &conf, std::FILE *out, std::string &why) {
    Command command;
    std::vector<std::string> notes;
    if (!resolveCommand(program, command, why)) return 0;
    if (!planConfinement(conf, command.grants, command.notes, why)) return 0;
    outsideNotes(command, conf, command.notes);
    std::string typed;
    for (const std::string &a : command.argv) typed += " " + a;
    std::fprintf(out, "runs %s:%s\n", command.file.c_str(), typed.c_str());
    std::fprintf(out, "the box holds (nothing of it writable but /dev/null):\n");
    for (const std::string &line : describeBox(*conf.plan))
        std::fprintf(out, "  %s\n", line.c_str());
    for (const std::string &n : command.notes) std::fprintf(out, "judge: %s\n", n.c_str());
    return 1;
}

extern char **environ;

namespace {

const char *const carriedHead = "construct-judge plan 1\n";

// What a plan depends on beyond the files that it reads: the working directory, the command, the
// environment (PATH, HOME, a version manager's variables) and the options that change the plan.
// A batch's judgings share it; a judging with another takes no plan made for it.
std::string commandKey(char **program, const Confinement &conf) {
    std::string key;
    char here[PATH_MAX];
    putWord(key, getcwd(here, sizeof here) ? here : "");
    std::vector<const char *> words;
    for (char **a = program; *a; ++a) words.push_back(*a);
    for (char **e = environ; e && *e; ++e) words.push_back(*e);
    for (int k = 0; k < conf.allowedCount; ++k) words.push_back(conf.allowRead[k]);
    for (const char *w : words) putWord(key, w);
    for (long v : {long(words.size()), long(conf.allowedCount), conf.memoryMiB, long(conf.box),
                   long(conf.landlock), long(conf.limits)})
        putWord(key, (unsigned long long)v);
    return key;
}

// The command and plan that --prepare-box made for a batch, from the descriptor after its tree,
// where they are this command's: true, with them in command and conf. Otherwise the judging
// plans as any other, and the tree's stamp then says whether the tree is its plan's.
bool takeCarried(int fd, char **program, Confinement &conf, Command &command) {
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > (16 << 20)) return false;
    std::string text(size_t(st.st_size), '\0');
    if (pread(fd, &text[0], text.size(), 0) != ssize_t(text.size())) return false;
    size_t at = std::strlen(carriedHead);
    std::string key;
    unsigned long long n;
    if (text.compare(0, at, carriedHead) != 0 || !takeWord(text, at, key, text.size()) ||
        key != commandKey(program, conf) || !takeWord(text, at, command.file))
        return false;
    for (auto *list : {&command.argv, &command.notes}) {
        if (!takeWord(text, at, n) || n > text.size()) return false;
        list->assign(size_t(n), "");
        for (std::string &w : *list)
            if (!takeWord(text, at, w)) return false;
    }
    auto plan = std::make_unique<BoxPlan>();
    if (!loadPlan(text, at, *plan) || at != text.size()) return false;
    delete conf.plan;
    conf.plan = plan.release();
    return conf.planCarried = true;
}

} // namespace

int prepareBox(char **program, Confinement &conf, int socket, std::string &why) {
    if (geteuid() != 0 || !conf.box) return -1; // each judging builds its own, or has none
    Command command;
    if (!resolveCommand(program, command, why)) return 0;
    if (!planConfinement(conf, command.grants, command.notes, why)) return 0;
    outsideNotes(command, conf, command.notes);
    for (const std::string &n : command.notes) std::fprintf(stderr, "judge: %s\n", n.c_str());
    BoxPlan &plan = *conf.plan;
    if (!identifyAll(plan, why)) return 0;
    std::string stamp = treeStamp(plan, plan.entries.size());
    Fd tree(buildTree(plan, plan.entries.size(), stamp, why));
    if (tree.get() < 0) return 0;
    // The command and the plan, for the judgings to take instead of planning each: a sealed
    // file in memory.
    std::string carried = carriedHead;
    putWord(carried, commandKey(program, conf));
    putWord(carried, command.file);
    for (const auto *list : {&command.argv, &command.notes}) {
        putWord(carried, list->size());
        for (const std::string &w : *list) putWord(carried, w);
    }
    savePlan(plan, carried);
    Fd memo(int(syscall(SYS_memfd_create, "construct-box-plan", MFD_CLOEXEC | MFD_ALLOW_SEALING)));
    if (memo.get() < 0 ||
        write(memo.get(), carried.data(), carried.size()) != ssize_t(carried.size()) ||
        fcntl(memo.get(), F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) !=
            0)
        return why = std::string("keeping the box's plan: ") + std::strerror(errno), 0;
    int fds[2] = {tree.get(), memo.get()};
    if (!sendDescriptors(socket, stamp.data(), stamp.size(), fds, 2))
        return why = std::string("handing the box over on standard output: ") +
                     std::strerror(errno) + " (it must be a Unix socket)",
               0;
    return 1;
}

std::string heldLine(const Confinement &conf) {
    if (!conf.plan || !(conf.box || conf.landlock)) return "";
    std::string held;
    for (const auto &[folder, why] : conf.plan->held)
        held += (held.empty() ? "" : "; ") + folder + " (" + why + ")";
    return (held.empty() ? "the box held no folder of the strategy's, only the files that the "
                           "command names"
                         : "the box held, of the strategy's: " + held) +
           "; --allow-read PATH adds others";
}

int startChild(Child &c, char **program, Confinement &conf, double deadline, std::string &why) {
    Command command;
    // A batch's judging takes the plan made with its box, where it is this command's.
    bool carried = conf.preparedTree >= 0 && geteuid() == 0 && conf.box &&
                   takeCarried(conf.preparedTree + 1, program, conf, command);
    if (!carried) command = Command(); // nothing of a plan that was not taken
    if (!carried && !resolveCommand(program, command, why)) return 0;
    std::vector<std::string> notes = command.notes;
    bool prepared = prepareConfinement(conf, command.grants, notes, why);
    if (prepared && !carried) outsideNotes(command, conf, notes);
    for (const std::string &n : notes) std::fprintf(stderr, "judge: %s\n", n.c_str());
    if (!prepared) return 0;
    const std::string &path = command.file;
    std::vector<char *> argv;
    for (std::string &a : command.argv) argv.push_back(&a[0]);
    argv.push_back(nullptr);
    int in[2], out[2], err[2], rep[2], ending[2] = {-1, -1};
    if (!pipeCloexec(in) || !pipeCloexec(out) || !pipeCloexec(err) ||
        (conf.namespaces && !pipeCloexec(ending))) {
        why = std::string("pipe2: ") + std::strerror(errno);
        return 0;
    }
    // A socket, to carry descriptors: the child hands some over before exec.
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, rep) != 0) {
        why = std::string("socketpair: ") + std::strerror(errno);
        return 0;
    }
    // Whatever an unboxed child starts and leaves behind is re-parented here, to be killed.
    prctl(PR_SET_CHILD_SUBREAPER, 1);
    c.sweep = true;
    std::fflush(nullptr);
    int pidfd = -1;
    pid_t pid = cloneChild(conf, pidfd, why);
    if (pid < 0) {
        if (pid == -1) why = std::string("clone3: ") + std::strerror(errno);
        return 0;
    }
    if (pid == 0) runChild(path, argv.data(), conf, in[0], out[1], err[1], rep[1], ending[1]);
    setpgid(pid, pid); // also here, so that the group exists before any kill of it
    c.pid = pid;
    close(in[0]), close(out[1]), close(err[1]), close(rep[1]);
    if (ending[1] >= 0) close(ending[1]);
    c.in.reset(in[1]), c.out.reset(out[0]), c.err.reset(err[0]);
    // In a box the strategy's end is told on the ending pipe; outside one, by its pidfd.
    c.boxed = conf.boxed;
    if (c.boxed) {
        c.exit.reset(ending[0]), nonBlocking(ending[0]);
        close(pidfd);
    } else {
        c.exit.reset(pidfd);
        if (ending[0] >= 0) close(ending[0]);
    }
    Fd report(rep[0]);
    // The report socket closes at a successful exec and carries the reason of a failed start;
    // before that, the descriptors that the child hands over.
    for (bool handed = true; handed;) {
        pollfd p = {report.get(), POLLIN, 0};
        int ms = int(std::ceil(std::fmax(0, deadline - now()) * 1000));
        int ready = poll(&p, 1, ms);
        if (ready < 0 && errno == EINTR) continue;
        if (ready == 0) return endChild(c), -1;
        int listener = -1, proc = -1;
        bool ok = takeReport(report.get(), handed, listener, proc, why);
        if (listener >= 0) c.notify.reset(listener);
        if (proc >= 0) c.proc.reset(proc);
        if (!ok) return endChild(c), 0;
    }
    if (conf.boxed) {
        c.group = 0; // the box's /proc shows the box alone
    } else if (conf.limits) {
        c.proc.reset(open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        c.group = pid;
    }
    for (int fd : {c.in.get(), c.out.get(), c.err.get()}) nonBlocking(fd);
    return 1;
}

bool usageOf(const Child &c, Usage &u, bool cpu) {
    u = Usage();
    if (c.proc.get() < 0) return false;
    static const double tick = double(sysconf(_SC_CLK_TCK));
    return eachProcess(c.proc.get(), [&](long pid) {
        // From the parent's pid on: the group at 1; user and system time, its own at 10 and 11,
        // of the children it reaped at 12 and 13.
        long fields[14];
        bool boxInit = c.group == 0 && pid == 1, stat = cpu || c.group != 0;
        if (stat && !statFields(c.proc.get(), pid, fields, cpu ? 14 : 2)) return;
        if (c.group != 0 && fields[1] != c.group) return;
        // The box's first process runs none of the strategy's code, but reaps what it leaves.
        if (cpu)
            u.cpuSeconds +=
                double((boxInit ? 0 : fields[10] + fields[11]) + fields[12] + fields[13]) / tick;
        if (boxInit) return;
        char name[32], buf[4096];
        std::snprintf(name, sizeof name, "%ld/status", pid);
        if (!readAt(c.proc.get(), name, buf, sizeof buf)) return;
        const char *state = std::strstr(buf, "\nState:\t");
        if (!state || (state[8] != 'Z' && state[8] != 'X')) ++u.processes; // not ended
        for (const char *key : {"\nThreads:", "\nRssAnon:", "\nRssShmem:", "\nVmPTE:"}) {
            const char *at = std::strstr(buf, key);
            long v = at ? std::strtol(at + std::strlen(key), nullptr, 10) : 0;
            if (key[1] == 'T')
                u.tasks += v;
            else
                u.memoryKiB += v;
        }
    });
}

namespace {

// The tasks (by their pids outside the box) whose start of a process was allowed and may not have
// returned: until it has, its process may not show in /proc, and is counted all the same.
std::vector<long> starting;
long socketPairs = 0; // made by the run so far

// Whether task, which was allowed to start a process, may still be in that call: so while the
// kernel shows it in clone, fork or vfork, or running, when it cannot tell; not once it is gone.
bool stillStarting(long task) {
    char name[48], buf[32];
    std::snprintf(name, sizeof name, "/proc/%ld/syscall", task); // the judge's /proc
    errno = 0;
    if (!readAt(AT_FDCWD, name, buf, sizeof buf)) return errno != ENOENT && errno != ESRCH;
    char *end;
    long call = std::strtol(buf, &end, 10);
    if (end == buf) return true; // "running"
#ifdef SYS_fork
    if (call == SYS_fork || call == SYS_vfork) return true;
#endif
    return call == SYS_clone;
}

} // namespace

TaskAnswer allowTask(Child &c, const Confinement &conf, Usage &u) {
    static seccomp_notif_sizes sizes = {};
    u = Usage();
    if (sizes.seccomp_notif == 0 && syscall(SYS_seccomp, SECCOMP_GET_NOTIF_SIZES, 0, &sizes) != 0)
        return TaskAnswer::broken;
    // The kernel's structures may be larger than this build's: buffers of its sizes.
    std::string in(std::max<size_t>(sizes.seccomp_notif, sizeof(seccomp_notif)), '\0');
    std::string out(std::max<size_t>(sizes.seccomp_notif_resp, sizeof(seccomp_notif_resp)), '\0');
    auto *note = reinterpret_cast<seccomp_notif *>(&in[0]);
    if (ioctl(c.notify.get(), SECCOMP_IOCTL_NOTIF_RECV, note) != 0)
        return errno == EINTR || errno == ENOENT ? TaskAnswer::allowed // nothing, or gone already
                                                 : TaskAnswer::broken;
    long asking = long(note->pid);
    TaskAnswer a = TaskAnswer::allowed;
    if (note->data.nr == SYS_socketpair) {
        a = socketPairs < socketPairsPerRun ? TaskAnswer::allowed : TaskAnswer::pairsUsedUp;
        socketPairs += a == TaskAnswer::allowed;
    } else {
        bool thread = note->data.nr == SYS_clone && (note->data.args[0] & CLONE_THREAD);
        // A task that asks again has returned from its last start. Before a process's start, the
        // others are looked at first, so that a process that has started shows in what follows.
        starting.erase(std::remove(starting.begin(), starting.end(), asking), starting.end());
        if (!thread)
            starting.erase(std::remove_if(starting.begin(), starting.end(),
                                          [](long t) { return !stillStarting(t); }),
                           starting.end());
        if (!usageOf(c, u) || u.tasks >= conf.tasks)
            a = TaskAnswer::taskLimit;
        else if (!thread && u.processes + long(starting.size()) >= conf.processes)
            a = TaskAnswer::processLimit;
        else if (!thread)
            starting.push_back(asking);
    }
    auto *answer = reinterpret_cast<seccomp_notif_resp *>(&out[0]);
    answer->id = note->id;
    answer->flags = a == TaskAnswer::allowed ? SECCOMP_USER_NOTIF_FLAG_CONTINUE : 0;
    answer->error = a == TaskAnswer::allowed ? 0 : a == TaskAnswer::pairsUsedUp ? -EMFILE : -EAGAIN;
    if (ioctl(c.notify.get(), SECCOMP_IOCTL_NOTIF_SEND, answer) != 0) {
        if (errno != ENOENT) return TaskAnswer::broken;
        // Gone before the answer: it started nothing.
        starting.erase(std::remove(starting.begin(), starting.end(), asking), starting.end());
    }
    return a;
}

std::vector<std::string> limitOf(Verdict v, const Confinement &conf) {
    long n = v == Verdict::cpuLimit       ? conf.cpuSeconds
             : v == Verdict::memoryLimit  ? conf.memoryMiB
             : v == Verdict::processLimit ? conf.processes
                                          : conf.tasks;
    return {std::to_string(n)};
}

Verdict describeEnding(Child &c, const Confinement &conf, std::vector<std::string> &values) {
    reapChild(c);
    values.clear();
    int status = c.status;
    bool signalled = WIFSIGNALED(status);
    int sig = signalled ? WTERMSIG(status) : 0;
    Verdict v = Verdict::exited;
    // SIGKILL comes at the hard limit, a second after the soft one, or at once where the judge's
    // inherited hard limit is as low; the process's own usage may then read a few milliseconds
    // below the kernel's count.
    if (conf.limits &&
        (sig == SIGXCPU || (sig == SIGKILL && c.cpuSeconds >= double(conf.cpuSeconds) - 0.05)))
        v = Verdict::cpuLimit;
    else if (conf.limits && sig == SIGXFSZ)
        v = Verdict::fileLimit;
    else if (conf.seccomp && sig == SIGSYS)
        v = Verdict::refused;
    // A failed allocation under the data limit has no signal of its own: an abnormal end after
    // half the limit was resident is taken as the limit's.
    else if (conf.limits && (signalled || (WIFEXITED(status) && WEXITSTATUS(status) != 0)) &&
             c.peakKiB * 2 >= conf.memoryMiB * 1024)
        v = Verdict::memoryLimit;
    else
        return endedBySignal(c, values) ? Verdict::killed : Verdict::exited;
    if (v != Verdict::fileLimit && v != Verdict::refused) values = limitOf(v, conf);
    return v;
}
