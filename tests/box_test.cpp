// The box built once, as root: the tree that every box shares, kept in /run/construct-judge, built
// once by judges starting together, rebuilt when the system's files change, never entered where
// it is not root's, removed by --remove-boxes; a batch's box made once and entered only for its
// plan; and whichever way a box is made, the strategy sees the same and is stopped the same, and
// two boxes at once see nothing of each other's. Each test judges in a mount namespace of its own
// whose /run is a tmpfs, so that the machine's kept trees are not touched.
#include "child.h"
#include "fd.h"

#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <regex>
#include <sched.h>
#include <sstream>
#include <string>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

const std::string marker = std::to_string(EXPECTED_MARKER);
const std::string accepted = marker + " 1.0000000000\n";
const std::string folder = "/run/construct-judge";

// A mount namespace of the test's own, held by a process that waits in it, whose /run is a tmpfs
// (read-only where asked: no tree can be kept there).
class OwnRun {
  public:
    explicit OwnRun(bool readOnly = false) {
        int ready[2];
        if (pipe(ready) != 0) return;
        holder = fork();
        if (holder == 0) {
            close(ready[0]);
            bool made = unshare(CLONE_NEWNS) == 0 &&
                        mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
            // What the machine keeps there, gone from this namespace's view of its mounts too.
            while (made && umount2(folder.c_str(), MNT_DETACH) == 0) {}
            made =
                made && mount("tmpfs", "/run", "tmpfs", readOnly ? MS_RDONLY : 0, "mode=0755") == 0;
            if (write(ready[1], made ? "+" : "-", 1) != 1 || !made) _exit(1);
            for (;;) pause();
        }
        close(ready[1]);
        char c = 0;
        held = read(ready[0], &c, 1) == 1 && c == '+';
        close(ready[0]);
    }
    ~OwnRun() {
        // A holder that never started is -1, and kill(-1) as root would end every process.
        if (holder <= 0) return;
        kill(holder, SIGKILL);
        waitpid(holder, nullptr, 0);
    }
    bool held = false;
    // A path in the namespace, as the test reaches it from outside.
    std::string at(const std::string &path) const {
        return "/proc/" + std::to_string(holder) + "/root" + path;
    }
    // The namespace's mounts, as /proc/PID/mountinfo lists them.
    std::string mounts() const {
        std::ifstream in("/proc/" + std::to_string(holder) + "/mountinfo");
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // In a child, joins the namespace in folder.
    void join(const std::string &in) const {
        int ns = open(("/proc/" + std::to_string(holder) + "/ns/mnt").c_str(), O_RDONLY);
        if (ns < 0 || setns(ns, CLONE_NEWNS) != 0 || chdir(in.c_str()) != 0) _exit(126);
        close(ns);
    }
    // construct-judge with args, in the namespace, from folder in.
    Outcome judge(std::vector<std::string> args, const std::string &in = "/tmp",
                  const std::string &target = "0 0\n") const {
        args.insert(args.begin(), JUDGE_PATH);
        return inChild(
            [&] {
                join(in);
                execute(args);
            },
            target);
    }
    // The trees kept in the namespace's /run/construct-judge.
    std::vector<std::string> trees() const {
        std::vector<std::string> names;
        if (DIR *d = opendir(at(folder).c_str())) {
            while (dirent *e = readdir(d))
                if (std::strncmp(e->d_name, "box-", 4) == 0) names.push_back(e->d_name);
            closedir(d);
        }
        return names;
    }
    // Runs body, a child's, in the namespace: 0 when it returned true.
    int inside(const std::function<bool()> &body) const {
        return inChild([&] {
                   join("/");
                   _exit(body() ? 0 : 1);
               })
            .status;
    }

  private:
    pid_t holder = -1;
};

bool root() {
    if (geteuid() == 0) return true;
    std::printf("skipped: not root, and only root keeps trees\n");
    return false;
}

// A folder of the test's own under /tmp, mode 755, removed at the end.
struct Folder {
    std::string path;
    Folder() {
        char made[] = "/tmp/construct-box-test-XXXXXX";
        path = mkdtemp(made) ? made : "";
        chmod(path.c_str(), 0755);
    }
    ~Folder() { runProgram("/bin/rm", "", {"-rf", path}); }
    void write(const std::string &name, const std::string &text, mode_t mode) const {
        std::ofstream(path + "/" + name) << text;
        chmod((path + "/" + name).c_str(), mode);
    }
};

// A strategy that says on standard error what its box holds: the names at its top and in its
// /etc, /dev, /tmp and working directory, where its links lead, how many processes its /proc
// shows, and the host name; then submits the origin.
const char *const looking = "#!/bin/sh\n"
                            "read target\n"
                            "{ for d in / /etc /dev /tmp .; do echo \"$d:\" $(ls -A $d); done\n"
                            "  echo links: $(readlink /bin /lib64 /dev/fd /dev/stdin)\n"
                            "  echo processes: /proc/[0-9]*\n"
                            "  echo host: $(cat /proc/sys/kernel/hostname)\n"
                            "} >&2\n"
                            "echo 'done 0'\n";

TEST(PreparedBox, TheSharedTreeIsBuiltOnceAndKeptInAFolderOfRootsAlone) {
    if (!root()) return;
    OwnRun run;
    ASSERT_TRUE(run.held);
    // Judges starting at once build it once, under the folder's lock, and none takes another's
    // tree for no tree.
    std::vector<pid_t> judges;
    for (int k = 0; k < 8; ++k) {
        pid_t p = fork();
        if (p == 0) {
            Outcome o = run.judge({ATTACKER_PATH, "fake-stderr"});
            _exit(o.status == 0 && o.out == accepted && o.err.find("replaced") == std::string::npos
                      ? 0
                      : 1);
        }
        judges.push_back(p);
    }
    for (pid_t p : judges) {
        int status = 0;
        waitpid(p, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    std::vector<std::string> trees = run.trees();
    ASSERT_EQ(trees.size(), 1u);
    struct stat st;
    ASSERT_EQ(stat(run.at(folder).c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 0u);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    // A mount of its own, private: what is bound there reaches no other namespace.
    std::istringstream info(run.mounts());
    std::string line, own;
    while (std::getline(info, line))
        if (line.find(" " + folder + " ") != std::string::npos) own = line;
    EXPECT_NE(own, "");
    EXPECT_EQ(own.find("shared:"), std::string::npos) << own;
    // Kept: the next judging enters it.
    EXPECT_EQ(run.judge({ATTACKER_PATH, "fake-stderr"}).status, 0);
    EXPECT_EQ(run.trees(), trees);
}

TEST(PreparedBox, AStaleTreeIsReplacedWhenTheSystemsFilesChange) {
    if (!root()) return;
    OwnRun run;
    ASSERT_TRUE(run.held);
    Folder f;
    EXPECT_EQ(run.judge({ATTACKER_PATH, "fake-stderr"}).status, 0);
    std::vector<std::string> before = run.trees();
    ASSERT_EQ(before.size(), 1u);
    // The loader's cache replaced, as an upgrade replaces it by rename: another file, which a
    // bind made before does not follow. (Here a copy bound over it, in the test's namespace.)
    std::string copy = f.path + "/ld.so.cache";
    ASSERT_EQ(runProgram("/bin/cp", "", {"/etc/ld.so.cache", copy}).status, 0);
    ASSERT_EQ(run.inside([&] {
        return mount(copy.c_str(), "/etc/ld.so.cache", nullptr, MS_BIND, nullptr) == 0;
    }),
              0);
    Outcome o = run.judge({"/bin/sh", "-c", "read t; echo 'done 0'"});
    EXPECT_EQ(o.out, accepted) << o.err;
    std::vector<std::string> after = run.trees();
    ASSERT_EQ(after.size(), 1u);
    EXPECT_NE(after, before);
}

TEST(PreparedBox, WhatIsNotATreeOfRootsIsNeverEntered) {
    if (!root()) return;
    OwnRun run;
    ASSERT_TRUE(run.held);
    EXPECT_EQ(run.judge({ATTACKER_PATH, "fake-stderr"}).status, 0);
    ASSERT_EQ(run.trees().size(), 1u);
    const std::string tree = folder + "/" + run.trees()[0];
    // In the tree's place: a network namespace, a plain file, and a mount namespace made by
    // nobody in a user namespace of its own.
    auto plant = [&](const std::function<bool()> &how) {
        return run.inside([&] { return umount2(tree.c_str(), MNT_DETACH) == 0 && how(); });
    };
    struct Case {
        std::string name;
        std::function<bool()> plant;
        std::string says;
    } cases[] = {
        {"a network namespace",
         [&] { return mount("/proc/self/ns/net", tree.c_str(), nullptr, MS_BIND, nullptr) == 0; },
         "not a mount namespace"},
        {"a plain file", [] { return true; }, "no namespace"},
        {"a mount namespace of nobody's",
         [&] {
             int made[2];
             if (pipe(made) != 0) return false;
             pid_t other = fork();
             if (other == 0) {
                 bool ok = setresgid(65534, 65534, 65534) == 0 &&
                           setresuid(65534, 65534, 65534) == 0 &&
                           unshare(CLONE_NEWUSER | CLONE_NEWNS) == 0;
                 if (write(made[1], ok ? "+" : "-", 1) != 1) _exit(1);
                 pause();
                 _exit(0);
             }
             char c = 0;
             bool ok = read(made[0], &c, 1) == 1 && c == '+';
             std::string ns = "/proc/" + std::to_string(other) + "/ns/mnt";
             ok = ok && mount(ns.c_str(), tree.c_str(), nullptr, MS_BIND, nullptr) == 0;
             kill(other, SIGKILL);
             waitpid(other, nullptr, 0);
             return ok;
         },
         "a mount namespace made in another user namespace, not root's"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        ASSERT_EQ(plant(k.plant), 0);
        Outcome o = run.judge({ATTACKER_PATH, "fake-stderr"});
        EXPECT_EQ(o.status, 0) << o.err;
        EXPECT_NE(o.err.find(tree + " was no tree of root's prepared here (" + k.says),
                  std::string::npos)
            << o.err;
        EXPECT_NE(o.err.find("): replaced\n"), std::string::npos) << o.err;
        EXPECT_EQ(run.judge({ATTACKER_PATH, "fake-stderr"}).err.find("replaced"),
                  std::string::npos);
    }
    // A folder that others may write is not used at all.
    ASSERT_EQ(chmod(run.at(folder).c_str(), 0777), 0);
    Outcome o = run.judge({ATTACKER_PATH, "fake-stderr"});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_NE(o.err.find(folder + " is not root's alone (owner 0, mode 0777): the box is built "
                                  "for this judging alone"),
              std::string::npos)
        << o.err;
}

TEST(PreparedBox, RemoveBoxesRemovesTheTreesAndTheirFolder) {
    if (!root()) return;
    OwnRun run;
    ASSERT_TRUE(run.held);
    Outcome none = run.judge({"--remove-boxes"});
    EXPECT_EQ(none.status, 0);
    EXPECT_EQ(none.out, "no prepared box in " + folder + "\n");
    EXPECT_EQ(run.judge({ATTACKER_PATH, "fake-stderr"}).status, 0);
    ASSERT_EQ(run.trees().size(), 1u);
    Outcome o = run.judge({"--remove-boxes"});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out, "removed 1 prepared box and " + folder + "\n");
    struct stat st;
    EXPECT_NE(stat(run.at(folder).c_str(), &st), 0);
    EXPECT_EQ(run.mounts().find(folder), std::string::npos) << run.mounts();
    // The next judging keeps one again; another user may not remove them.
    EXPECT_EQ(run.judge({ATTACKER_PATH, "fake-stderr"}).status, 0);
    EXPECT_EQ(run.trees().size(), 1u);
    if (!nobodyMay({{JUDGE_PATH, X_OK}}))
        return void(std::printf("skipped as nobody: nobody cannot run the judge from here\n"));
    Outcome nobody = inChild([&] {
        run.join("/");
        if (setresgid(65534, 65534, 65534) != 0 || setresuid(65534, 65534, 65534) != 0) _exit(99);
        execute({JUDGE_PATH, "--remove-boxes"});
    });
    EXPECT_EQ(nobody.status, 2);
    EXPECT_NE(nobody.err.find("only root keeps prepared boxes"), std::string::npos) << nobody.err;
    EXPECT_EQ(run.trees().size(), 1u);
}

// A box that --prepare-box made, handed over as descriptors: its tree and its plan (-1 for none).
struct Prepared {
    int tree = -1, plan = -1;
    ~Prepared() {
        for (int fd : {tree, plan})
            if (fd >= 0) close(fd);
    }
};

void prepare(const OwnRun &run, const std::vector<std::string> &command, const std::string &in,
             Prepared &box) {
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET, 0, pair) != 0) return;
    pid_t p = fork();
    if (p == 0) {
        dup2(pair[1], 1);
        close(pair[0]), close(pair[1]);
        run.join(in);
        std::vector<std::string> args = {JUDGE_PATH, "--prepare-box"};
        args.insert(args.end(), command.begin(), command.end());
        execute(args);
    }
    close(pair[1]);
    char stamp[128];
    int fds[2] = {-1, -1}, got = 0;
    receiveDescriptors(pair[0], stamp, sizeof stamp, fds, 2, got);
    close(pair[0]);
    int status = 0;
    waitpid(p, &status, 0);
    if (got == 2 && WIFEXITED(status) && WEXITSTATUS(status) == 0)
        box.tree = fds[0], box.plan = fds[1];
}

// construct-judge --prepared-box 7, from in: the tree on 7 where there is one, and its plan on 8
// unless left out.
Outcome enter(const OwnRun &run, const Prepared &box, std::vector<std::string> args,
              const std::string &in, bool asNobody = false, bool withPlan = true) {
    args.insert(args.begin(), {JUDGE_PATH, "--prepared-box", "7"});
    return inChild(
        [&] {
            run.join(in);
            if (box.tree >= 0 && dup2(box.tree, 7) != 7) _exit(126);
            if (withPlan && box.plan >= 0 && dup2(box.plan, 8) != 8) _exit(126);
            if (asNobody &&
                (setresgid(65534, 65534, 65534) != 0 || setresuid(65534, 65534, 65534) != 0))
                _exit(99);
            execute(args);
        },
        "0 0\n");
}

TEST(PreparedBox, ABatchsBoxIsEnteredForItsOwnPlanAlone) {
    if (!root()) return;
    OwnRun run;
    ASSERT_TRUE(run.held);
    Folder f;
    f.write("strat.sh", "#!/bin/sh\nread t\necho 'done 0'\n", 0755);
    f.write("other.sh", "#!/bin/sh\nread t\necho 'done 0'\n", 0755);
    Prepared box;
    prepare(run, {"./strat.sh"}, f.path, box);
    ASSERT_GE(box.tree, 0);
    Outcome o = enter(run, box, {"./strat.sh"}, f.path);
    EXPECT_EQ(o.out, accepted) << o.err;
    // As another user it is not taken: that judge builds its box itself.
    if (nobodyMay({{JUDGE_PATH, X_OK}})) {
        Outcome other = enter(run, box, {"./strat.sh"}, f.path, true);
        EXPECT_EQ(other.out, accepted) << other.err;
        EXPECT_NE(other.err.find("--prepared-box is for root alone"), std::string::npos)
            << other.err;
    }
    // Another command plans for itself (the plan handed over is not its): one that the same box
    // holds (the strategy's folder, whole) enters it; one of another folder is another plan,
    // which the tree's stamp refuses.
    EXPECT_EQ(enter(run, box, {"./other.sh"}, f.path).out, accepted);
    Folder g;
    g.write("strat.sh", "#!/bin/sh\nread t\necho 'done 0'\n", 0755);
    Outcome another = enter(run, box, {"./strat.sh"}, g.path);
    EXPECT_EQ(another.status, 2);
    EXPECT_NE(another.err.find("cannot start ./strat.sh: box: the prepared tree is another plan's"),
              std::string::npos)
        << another.err;
    // The strategy's folder replaced since (by rename): with the batch's plan the box holds the
    // folder as the batch began; a judging that plans for itself finds another folder, which
    // the tree does not hold.
    // A plan cut short, or of another build, is not taken: that judging plans for itself too,
    // and finds the folder that the tree does not hold.
    struct stat planned;
    ASSERT_EQ(fstat(box.plan, &planned), 0);
    std::string text(size_t(planned.st_size), '\0');
    ASSERT_EQ(pread(box.plan, &text[0], text.size(), 0), ssize_t(text.size()));
    Prepared bad[2];
    std::string bads[] = {text.substr(0, text.size() / 2),
                          "construct-judge plan 0\n" + text.substr(text.find('\n') + 1)};
    for (size_t k = 0; k < 2; ++k) {
        bad[k].tree = dup(box.tree);
        bad[k].plan = int(syscall(SYS_memfd_create, "plan", 0));
        ASSERT_EQ(write(bad[k].plan, bads[k].data(), bads[k].size()), ssize_t(bads[k].size()));
    }
    ASSERT_EQ(rename(f.path.c_str(), (f.path + ".old").c_str()), 0);
    ASSERT_EQ(rename(g.path.c_str(), f.path.c_str()), 0);
    Outcome batch = enter(run, box, {"./strat.sh"}, f.path);
    Outcome replaced = enter(run, box, {"./strat.sh"}, f.path, false, false);
    std::vector<Outcome> refused;
    for (const Prepared &p : bad) refused.push_back(enter(run, p, {"./strat.sh"}, f.path));
    ASSERT_EQ(rename(f.path.c_str(), g.path.c_str()), 0);
    ASSERT_EQ(rename((f.path + ".old").c_str(), f.path.c_str()), 0);
    EXPECT_EQ(batch.out, accepted) << batch.err;
    refused.push_back(replaced);
    for (const Outcome &o : refused) {
        EXPECT_EQ(o.status, 2);
        EXPECT_NE(o.err.find("box: the prepared tree is another plan's"), std::string::npos)
            << o.err;
    }
    // What is no mount namespace of root's is refused before anything starts.
    Prepared null;
    null.tree = open("/dev/null", O_RDONLY);
    Outcome notTree = enter(run, null, {"./strat.sh"}, f.path);
    EXPECT_EQ(notTree.status, 2);
    EXPECT_NE(notTree.err.find("--prepared-box 7: no namespace"), std::string::npos) << notTree.err;
    // --prepare-box hands the box over on a Unix socket alone.
    Outcome notSocket = run.judge({"--prepare-box", "./strat.sh"}, f.path);
    EXPECT_EQ(notSocket.status, 2);
    EXPECT_NE(notSocket.err.find("it must be a Unix socket"), std::string::npos) << notSocket.err;
}

// The strategy sees the same whether its box enters the machine's shared tree, enters a batch's
// tree, or is built whole (where /run keeps nothing), and is stopped the same.
TEST(PreparedBox, EveryWayOfMakingABoxGivesTheSameBox) {
    if (!root()) return;
    OwnRun run, readOnly(true);
    ASSERT_TRUE(run.held && readOnly.held);
    Folder f;
    f.write("look.sh", looking, 0755);
    f.write("secret", "the folder's own\n", 0644);
    // What each says it sees, as Landlock lets it and with Landlock waived, which lets it list
    // the tree's folders too.
    auto seen = [](const Outcome &o) {
        std::istringstream lines(o.err);
        std::string kept;
        for (std::string line; std::getline(lines, line);)
            if (std::regex_search(line, std::regex("^strategy: (/|\\.|links|processes|host)")))
                kept += line + "\n";
        return kept;
    };
    for (bool landlock : {true, false}) {
        SCOPED_TRACE(landlock ? "with Landlock" : "--no-landlock");
        std::vector<std::string> command = {"./look.sh"};
        if (!landlock) command.insert(command.begin(), "--no-landlock");
        Prepared box;
        prepare(run, command, f.path, box);
        ASSERT_GE(box.tree, 0);
        Outcome shared = run.judge(command, f.path);
        Outcome batch = enter(run, box, command, f.path);
        Outcome whole = readOnly.judge(command, f.path);
        EXPECT_TRUE(readOnly.trees().empty());
        EXPECT_EQ(shared.out, accepted) << shared.err;
        EXPECT_NE(shared.err.find("strategy: .: look.sh secret"), std::string::npos) << shared.err;
        EXPECT_NE(shared.err.find("strategy: processes: /proc/1 /proc/2\n"), std::string::npos)
            << shared.err;
        EXPECT_NE(shared.err.find("strategy: host: construct"), std::string::npos) << shared.err;
        if (!landlock) {
            EXPECT_NE(shared.err.find("strategy: /etc: alternatives"), std::string::npos)
                << shared.err;
            EXPECT_NE(shared.err.find("strategy: /dev: fd null stderr stdin stdout urandom zero"),
                      std::string::npos)
                << shared.err;
        }
        EXPECT_EQ(seen(batch), seen(shared));
        EXPECT_EQ(seen(whole), seen(shared));
    }
    for (const OwnRun *r : {&run, &readOnly})
        for (const std::vector<std::string> &attack :
             {std::vector<std::string>{"read-judge-binary", JUDGE_PATH},
              {"read-file", "/etc/shadow"},
              {"proc-environ"},
              {"write-file", f.path + "/written"}}) {
            std::vector<std::string> command = {ATTACKER_PATH};
            command.insert(command.end(), attack.begin(), attack.end());
            SCOPED_TRACE(attack[0] + (r == &run ? " (shared tree)" : " (built whole)"));
            Outcome o = r->judge(command, f.path);
            EXPECT_EQ(o.status, 0);
            EXPECT_NE(o.err.find("REFUSED " + attack[0]), std::string::npos) << o.err;
            command.insert(command.begin(), "--unconfined");
            EXPECT_NE(r->judge(command, f.path).err.find("WORKED " + attack[0]), std::string::npos);
            std::remove((f.path + "/written").c_str());
        }
}

// Two boxes at once: each strategy waits while the other runs, then looks for the other's folder,
// which its box does not hold; without the box each finds it.
TEST(PreparedBox, TwoBoxesAtOnceSeeNothingOfEachOthers) {
    if (!root()) return;
    OwnRun run;
    ASSERT_TRUE(run.held);
    Folder one, two;
    for (const Folder *f : {&one, &two}) {
        const Folder &other = f == &one ? two : one;
        f->write("secret", "mine\n", 0644);
        f->write("strat.sh",
                 "#!/bin/sh\nread t\nsleep 0.5\nls " + other.path + " >&2 && echo WORKED >&2\n" +
                     "cat " + other.path + "/secret >&2 && echo WORKED >&2\necho 'done 0'\n",
                 0755);
    }
    // The shared tree made first, so that the timed judgings only enter it.
    EXPECT_EQ(run.judge({ATTACKER_PATH, "fake-stderr"}).status, 0);
    for (bool boxed : {true, false}) {
        SCOPED_TRACE(boxed ? "boxed" : "unconfined");
        auto start = std::chrono::steady_clock::now();
        Outcome results[2];
        std::vector<std::thread> judging;
        for (int k = 0; k < 2; ++k)
            judging.emplace_back([&, k] {
                std::vector<std::string> args = {"./strat.sh"};
                if (!boxed) args.insert(args.begin(), "--unconfined");
                results[k] = run.judge(args, (k ? two : one).path);
            });
        for (std::thread &t : judging) t.join();
        double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_LT(seconds, 0.95) << "the two ran one after the other";
        for (const Outcome &o : results) {
            EXPECT_EQ(o.out, accepted) << o.err;
            EXPECT_EQ(o.err.find("WORKED") != std::string::npos, !boxed) << o.err;
        }
    }
}

} // namespace
