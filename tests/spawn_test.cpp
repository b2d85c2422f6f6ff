// Starting a child with given descriptors, where the descriptors it is given already sit at the
// numbers they must take or at each other's: each must arrive open, and nothing else. And a
// child watched to its end, with a pidfd and without one, and ended with its process group.
#include "spawn.h"
#include "subprocess.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

std::string drain(int fd) {
    std::string s;
    char buf[256];
    for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) s.append(buf, size_t(n));
    close(fd);
    return s;
}

// The child's ends of four pipes placed at the descriptor numbers in at (all close-on-exec, as
// pipe2 gives them), then handed to placeDescriptors as the child's 0 to 3. The shell reads its
// input and writes to 1, 2 and 3, and reports a descriptor beyond them that is open.
// With spawned, a process arranges the same and starts the shell through spawnProgram, which
// copies nothing of it, and ends as the shell ends.
void runWith(const std::vector<int> &at, bool spawned = false) {
    SCOPED_TRACE("child ends at " + std::to_string(at[0]) + " " + std::to_string(at[1]) + " " +
                 std::to_string(at[2]) + " " + std::to_string(at[3]) +
                 (spawned ? " (spawnProgram)" : ""));
    int p[4][2];
    for (auto &q : p) ASSERT_EQ(pipe2(q, O_CLOEXEC), 0);
    int leak = open("/dev/null", O_RDONLY); // not close-on-exec: must still not arrive
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        int ends[4] = {p[0][0], p[1][1], p[2][1], p[3][1]};
        for (int &e : ends) e = fcntl(e, F_DUPFD_CLOEXEC, 100);
        for (int fd = 0; fd < 10; ++fd)
            if (fd != leak) close(fd);
        for (int k = 0; k < 4; ++k) dup3(ends[k], at[k], O_CLOEXEC);
        Slot slots[4] = {{at[0], true}, {at[1], true}, {at[2], true}, {at[3], true}};
        std::string script = "read x; echo \"out $x\"; echo err >&2; echo three >&3; "
                             "if [ -e /dev/fd/" +
                             std::to_string(leak) + " ]; then echo leaked >&3; fi";
        if (spawned) {
            std::string sh = "/bin/sh", c = "-c";
            char *argv[] = {&sh[0], &c[0], &script[0], nullptr};
            pid_t shell = spawnProgram(slots, 4, argv);
            if (shell < 0) _exit(3);
            for (int k = 0; k < 4; ++k) close(at[k]);
            int status;
            waitpid(shell, &status, 0);
            _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 5);
        }
        if (!placeDescriptors(slots, 4)) _exit(3);
        execl("/bin/sh", "sh", "-c", script.c_str(), (char *)nullptr);
        _exit(4);
    }
    close(leak);
    close(p[0][0]), close(p[1][1]), close(p[2][1]), close(p[3][1]);
    ASSERT_EQ(write(p[0][1], "in\n", 3), 3);
    close(p[0][1]);
    EXPECT_EQ(drain(p[1][0]), "out in\n");
    EXPECT_EQ(drain(p[2][0]), "err\n");
    EXPECT_EQ(drain(p[3][0]), "three\n");
    int status;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST(Spawn, DescriptorsAlreadyInPlaceOrCrossedArriveOpen) {
    runWith({0, 1, 2, 3}); // each at its own number: dup2 alone would leave them close-on-exec
    runWith({3, 2, 1, 0}); // crossed
    runWith({1, 0, 3, 2});
    runWith({5, 6, 7, 3}); // the last at its own number, as a pipe made after closing 3 lands
    runWith({4, 5, 6, 7}); // clear of every target
    for (std::vector<int> at : {std::vector<int>{0, 1, 2, 3}, {3, 2, 1, 0}, {5, 6, 7, 3}})
        runWith(at, true);
}

// spawnProgram says why a program cannot start, and starts one with default signals and
// none blocked, whatever the caller had.
TEST(Spawn, SpawnedProgramsGetDefaultSignalsAndTheirExecError) {
    std::string missing = "/no/such/program";
    char *none[] = {&missing[0], nullptr};
    Slot nothing[1] = {{0, true}};
    EXPECT_EQ(spawnProgram(nothing, 0, none), -1);
    EXPECT_EQ(errno, ENOENT);
    std::string ignoredHere;
    {
        std::ifstream status("/proc/self/status");
        for (std::string line; std::getline(status, line);)
            if (line.rfind("SigIgn:\t", 0) == 0) {
                char hex[17];
                std::snprintf(hex, sizeof hex, "%016llx",
                              std::stoull(line.substr(8), nullptr, 16) & ~(1ULL << (SIGPIPE - 1)));
                ignoredHere = hex;
            }
    }
    int p[2];
    ASSERT_EQ(pipe2(p, O_CLOEXEC), 0);
    struct sigaction ignore = {}, handled = {}, oldPipe, oldUsr;
    ignore.sa_handler = SIG_IGN;
    handled.sa_handler = [](int) {};
    sigaction(SIGPIPE, &ignore, &oldPipe);
    sigaction(SIGUSR1, &handled, &oldUsr);
    sigset_t usr2, old;
    sigemptyset(&usr2);
    sigaddset(&usr2, SIGUSR2);
    pthread_sigmask(SIG_BLOCK, &usr2, &old);
    // The shell prints its signal state: what is ignored (trap), and the blocked set.
    std::string sh = "/bin/sh", c = "-c",
                script = "trap; grep -E '^(SigBlk|SigIgn)' /proc/self/status";
    char *argv[] = {&sh[0], &c[0], &script[0], nullptr};
    Slot slots[3] = {{0, true}, {p[1], true}, {2, true}};
    pid_t pid = spawnProgram(slots, 3, argv);
    close(p[1]);
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    sigaction(SIGPIPE, &oldPipe, nullptr);
    sigaction(SIGUSR1, &oldUsr, nullptr);
    ASSERT_GT(pid, 0);
    std::string seen = drain(p[0]);
    waitpid(pid, nullptr, 0);
    EXPECT_NE(seen.find("SigBlk:\t0000000000000000"), std::string::npos) << seen;
    // What the caller inherited ignored stays so, but SIGPIPE.
    EXPECT_NE(seen.find("SigIgn:\t" + ignoredHere), std::string::npos) << seen;
}

// Whether process pid has ended: gone, or a zombie that its new parent has not reaped yet.
bool ended(long pid) {
    char name[32], stat[512];
    std::snprintf(name, sizeof name, "/proc/%ld/stat", pid);
    std::FILE *f = std::fopen(name, "r");
    if (!f) return true;
    size_t n = std::fread(stat, 1, sizeof stat - 1, f);
    std::fclose(f);
    stat[n] = 0;
    const char *paren = std::strrchr(stat, ')');
    return paren && paren[1] == ' ' && paren[2] == 'Z';
}

TEST(Child, ItsEndIsSeenWithOrWithoutAPidfdAndWhatItLeftInItsGroupEndsWithIt) {
    struct Case {
        const char *script;
        bool signalled;
        std::string number, name;
    } cases[] = {{"exit 3", false, "3", ""}, {"kill -9 $$", true, "9", strsignal(9)}};
    for (const Case &k : cases)
        for (bool pidfd : {true, false}) {
            SCOPED_TRACE(std::string(k.script) + (pidfd ? ", with a pidfd" : ", looked for"));
            // A sleeper in the child's group, whose pid the child writes on its descriptor 3.
            std::string sh = "/bin/sh", c = "-c",
                        script = std::string("sleep 100 & echo $! >&3; exec 3>&-; ") + k.script;
            char *argv[] = {&sh[0], &c[0], &script[0], nullptr};
            Child child;
            Fd sleeper;
            std::string why;
            ASSERT_TRUE(startProgram(child, argv, &sleeper, 1, why)) << why;
            if (!pidfd) child.exit.reset();
            bool over = false;
            for (double until = now() + 10; !over && now() < until;) {
                ChildWatch w(child);
                ASSERT_GE(w.wait(until - now()), 0);
                over = w.childEnded(child);
            }
            ASSERT_TRUE(over);
            // Not reaped yet, so that its group keeps its id until the group is killed.
            EXPECT_FALSE(child.reaped);
            pollfd p = {sleeper.get(), POLLIN, 0};
            ASSERT_EQ(poll(&p, 1, 5000), 1);
            char buf[32] = {};
            ASSERT_GT(readSome(sleeper.get(), buf, sizeof buf - 1), 0);
            long left = std::strtol(buf, nullptr, 10);
            ASSERT_GT(left, 0);
            EXPECT_FALSE(ended(left));
            endChild(child);
            EXPECT_TRUE(child.reaped);
            std::vector<std::string> how;
            EXPECT_EQ(endedBySignal(child, how), k.signalled);
            EXPECT_EQ(how[0], k.number);
            if (k.signalled) {
                EXPECT_EQ(how.at(1), k.name);
            }
            for (int round = 0; round < 100 && !ended(left); ++round) usleep(10000);
            EXPECT_TRUE(ended(left));
        }
}

// A descriptor beyond the watch's room would never be polled: it is refused loudly, not dropped.
TEST(ChildWatchDeathTest, OneDescriptorTooManyEndsTheProgramAndSaysSo) {
    Child child; // no end descriptor: every place is the caller's
    ChildWatch w(child);
    for (int k = 0; k < ChildWatch::most; ++k) EXPECT_EQ(w.add(0), k);
    EXPECT_EQ(w.add(-1), -1);
    EXPECT_DEATH(w.add(0), "ChildWatch: no room for descriptor 0, beyond the 8 it watches");
}

} // namespace
