// The strategy's confinement: what the judge prepares from its settings, and the one function
// that applies the layers in the child; see confine.h. Each layer lives in a file of its own.
#include "confine.h"
#include "box.h"
#include "filter.h"
#include "layers.h"
#include "policy.h"
#include "prepared.h"
#include "spawn.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <string>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// What the strategy's environment holds: a fixed search path, the C locale, a home it cannot
// write, the JVM's settings (for whatever starts a JVM: java, the kotlin runner), and the
// variables passed by name; nothing else of the judge's.
char **cleanEnvironment(const Confinement &c) {
    std::vector<std::string> env;
    for (int k = 0; k < c.passedCount; ++k) // first, so that they win over the judge's own
        if (const char *v = std::getenv(c.passEnv[k]))
            env.push_back(std::string(c.passEnv[k]) + "=" + v);
    // One collector thread and one compiler tier, which start fastest and keep within the task
    // limit; no performance file, which would need a writable /tmp; a heap of three quarters of
    // the memory limit, and a class space and code cache that fit the address space left.
    for (std::string e :
         {std::string("PATH=/usr/local/bin:/usr/bin:/bin"), std::string("LANG=C"),
          std::string("HOME=/"),
          "JAVA_TOOL_OPTIONS=-XX:+UseSerialGC -XX:TieredStopAtLevel=1 -XX:-UsePerfData "
          "-XX:MaxRAM=" +
              std::to_string(c.memoryMiB) + "m -XX:MaxRAMPercentage=75"})
        env.push_back(e);
    char **out = static_cast<char **>(std::calloc(env.size() + 1, sizeof(char *)));
    for (size_t k = 0; out && k < env.size(); ++k) out[k] = strdup(env[k].c_str());
    return out;
}

// The system-call filter for the policy, with or without a box, as the build compiled it; a
// copy, which the child may write its pid into.
bool buildFilter(Confinement &c, std::string &why) {
    if (!c.seccomp) return true;
    const CompiledPolicy &p = compiledPolicies[c.countsTasks][c.namespaces != 0];
    std::free(c.filter);
    c.filter = static_cast<sock_filter *>(std::malloc(p.length * sizeof(sock_filter)));
    if (!c.filter) return why = "the system-call filter: out of memory", false;
    std::copy(p.code, p.code + p.length, c.filter);
    c.filterLength = p.length;
    return true;
}

// Boxes that add this many of their own entries to a prepared tree clone each from the host
// first, a descriptor each: beyond this the box is built whole.
const size_t mostOwnEntries = 256;

// As root: the prepared tree that the box enters, where there is one: the one handed over with
// --prepared-box, of the whole plan; else the machine's tree of the entries that every box
// shares. False, with why, for a tree handed over that is none of root's.
bool chooseTree(Confinement &c, std::vector<std::string> &notes, std::string &why) {
    BoxPlan &plan = *c.plan;
    std::string stamp;
    if (c.preparedTree >= 0) {
        if (!trustedTree(c.preparedTree, why))
            return why = "--prepared-box " + std::to_string(c.preparedTree) + ": " + why, false;
        if (!c.planCarried && !identifyAll(plan, why)) return false;
        stamp = treeStamp(plan, plan.entries.size());
        c.treeFd = c.preparedTree, c.treeWhole = true;
    } else {
        if (!treeFits(plan) || plan.entries.size() - plan.shared > mostOwnEntries) return true;
        stamp = treeStamp(plan, plan.shared);
        std::string note;
        c.treeFd = sharedTree(plan, stamp, note);
        if (!note.empty()) notes.push_back(note);
        if (c.treeFd < 0) return true;
    }
    std::snprintf(c.treeStamp, sizeof c.treeStamp, "%s", stamp.c_str());
    return true;
}

} // namespace

bool leaveBox(Confinement &c, std::string &why) {
    if (c.treeFd >= 0 && c.treeFd != c.preparedTree) close(c.treeFd); // the shared tree's
    c.namespaces = 0, c.userNamespace = false, c.treeFd = -1;
    return buildFilter(c, why);
}

bool planConfinement(Confinement &c, const std::vector<Grant> &grants,
                     std::vector<std::string> &notes, std::string &why) {
    std::vector<Grant> granted = grants;
    for (int k = 0; k < c.allowedCount; ++k)
        granted.push_back({Grant::named, c.allowRead[k], "--allow-read"});
    delete c.plan;
    c.plan = new BoxPlan;
    if (!(c.box || c.landlock)) return true;
    if (!planBox(granted, geteuid() == 0 && c.box, *c.plan, notes, why)) return false;
    // What is copied in stays in memory for the whole run, holes and all: it counts against the
    // limit, and a copy beyond it is refused before anything starts.
    unsigned long long copied = 0, most = (unsigned long long)c.memoryMiB << 20;
    for (const BoxEntry &e : c.plan->entries) {
        if (e.kind != BoxEntry::copy) continue;
        copied += pages(e.bytes);
        if (c.limits && copied > most)
            return why = e.from + " (" + std::to_string(e.bytes) +
                         " bytes, holes included) would be copied into the box, which passes the "
                         "memory limit of " +
                         std::to_string(c.memoryMiB) +
                         " MiB: give it a mode that others may read, or raise --memory-mib",
                   false;
    }
    return true;
}

bool prepareConfinement(Confinement &c, const std::vector<Grant> &grants,
                        std::vector<std::string> &notes, std::string &why) {
    std::string off;
    for (auto [on, name] :
         {std::pair{c.box, "a box of its own"}, std::pair{c.limits, "resource limits"},
          std::pair{c.privileges, "the privilege drop and no_new_privs"},
          std::pair{c.landlock, "file-system confinement (Landlock)"},
          std::pair{c.seccomp, "the system-call filter"}})
        if (!on) off += (off.empty() ? "" : ", ") + std::string(name);
    if (!off.empty()) notes.push_back("the strategy runs without " + off);
    c.judge = getpid();
    c.judgeFd = int(syscall(SYS_pidfd_open, c.judge, 0));
    c.runUid = runUidBase + uid_t(c.judge);
    c.environment = cleanEnvironment(c);
    bool root = geteuid() == 0;
    if (!c.planCarried && !planConfinement(c, grants, notes, why)) return false;
    // The box needs the judge's pidfd to tell whether the judge lives: its parent is outside.
    if (c.box && c.judgeFd >= 0) {
        c.userNamespace = !root;
        if (root && !chooseTree(c, notes, why)) return false;
        if (!root && c.preparedTree >= 0)
            notes.push_back("--prepared-box is for root alone: the box is built for this judging");
        // A box that enters a prepared tree makes its mount namespace then. The filter refuses
        // SysV IPC and message queues, and the box has no /dev/shm: an IPC namespace of its own
        // (some 0.2 ms a start, its message queues' mount torn down after a grace period) is
        // needed only without the filter.
        c.namespaces = CLONE_NEWPID | (c.treeFd >= 0 ? 0 : CLONE_NEWNS) | CLONE_NEWUTS |
                       (c.seccomp ? 0 : CLONE_NEWIPC) | (c.userNamespace ? CLONE_NEWUSER : 0);
    } else if (c.box) {
        notes.push_back(std::string("no pidfd here (pidfd_open: ") + std::strerror(errno) +
                        "): the strategy runs without a box of its own");
    }
    if (c.limits) planLimits(c, notes);
    c.countsTasks = c.seccomp && c.limits;
    if (!buildFilter(c, why)) return false;
    if (!c.landlock) return true;
    c.landlockAbi = landlockAbi();
    if (c.landlockAbi == 0)
        return why = std::string("this kernel offers no Landlock (") + std::strerror(errno) +
                     "): the strategy cannot be confined to its files; --no-landlock runs it "
                     "without",
               false;
    return true;
}

namespace {

// Where the strategy's process in a box waits for the box's first process to say that the box is
// whole: the slot of the prepared tree, closed by then.
const int readySlot = treeSlot;

// The layers, then exec: in the strategy's process. In a box the first of them (privileges,
// death with the judge, no new privileges, the filter and its handover) run while the box's first
// process makes the tree; Landlock's rules, which name the tree's entries, wait for it (ready, a
// pipe on which it writes one byte).
[[noreturn]] void runStrategy(const Confinement &c, int rep, int ready, const char *path,
                              char *const *argv) {
    if (c.privileges && !dropPrivileges(c, rep)) _exit(127);
    if (!dieWithJudge(c, rep)) _exit(127);
    // Landlock and seccomp need it too; only --unconfined, which turns them off, goes without.
    if ((c.privileges || c.landlock || c.seccomp || c.boxed) && !noNewPrivileges(rep)) _exit(127);
    int listener = -1;
    if (c.seccomp && !filterSystemCalls(c, rep, listener)) _exit(127);
    if (!handOver(rep, listener, -1)) _exit(127);
    char whole;
    if (ready >= 0 && (read(ready, &whole, 1) != 1 || close(ready) != 0)) _exit(127);
    if (c.landlock && !restrictFiles(c, rep)) _exit(127);
    // Last, so that nothing of the judge's code but exec runs under them.
    if (c.limits && !limitResources(c, rep)) _exit(127);
    execve(path, argv, c.environment);
    reportFailure(rep, "execve", path, errno);
    _exit(127);
}

struct Start {
    const Confinement *c;
    int rep, ready;
    const char *path;
    char *const *argv;
};

// The strategy's process of a box: of the first process's descriptors only its slots, and the
// end of the pipe that says the box is whole, at readySlot.
int startStrategy(void *arg) {
    const Start &s = *static_cast<const Start *>(arg);
    if (s.ready >= 0 && (dup2(s.ready, readySlot) != readySlot ||
                         syscall(SYS_close_range, unsigned(readySlot + 1), ~0u, 0u) != 0)) {
        reportFailure(s.rep, "start", "dup2", errno);
        _exit(127);
    }
    close(endingSlot); // the box's first process alone writes the ending
    runStrategy(*s.c, s.rep, s.ready >= 0 ? readySlot : -1, s.path, s.argv);
}

} // namespace

void runConfined(const Confinement &c, int rep, const char *path, char *const *argv) {
    if (!c.boxed) runStrategy(c, rep, -1, path, argv);
    // The box's first process. Its namespaces ready, it starts the strategy's process beside it,
    // on a copy of its memory but sharing its root and working directory, so that the tree it
    // makes next is the strategy's too, and the strategy's first layers run meanwhile; then it
    // hands the box's /proc to the judge (to count the box's tasks and memory by), says the box
    // is whole, and supervises. On a batch's tree, which needs only its /proc, there is nothing to
    // run beside: the strategy's process starts after it, sharing its memory until its exec.
    BoxEntering entering;
    int proc = -1;
    if (!enterBoxNamespaces(c, entering, rep)) _exit(127);
    pid_t started;
    if (c.treeWhole) {
        if (!finishBox(c, entering, rep, proc) || !handOver(rep, -1, proc)) _exit(127);
        Start s = {&c, rep, -1, path, argv};
        started = spawnFunction(startStrategy, &s);
    } else {
        int ready[2];
        if (pipe2(ready, O_CLOEXEC) != 0) {
            reportFailure(rep, "start", "pipe2", errno);
            _exit(127);
        }
        Start s = {&c, rep, ready[0], path, argv};
        started = startAlongside(startStrategy, &s);
        close(ready[0]);
        if (started >= 0 && (!finishBox(c, entering, rep, proc) || !handOver(rep, -1, proc) ||
                             write(ready[1], "+", 1) != 1))
            _exit(127);
        close(ready[1]);
    }
    if (started < 0) {
        reportFailure(rep, "start", "clone", errno);
        _exit(127);
    }
    superviseBox(started, rep);
}
