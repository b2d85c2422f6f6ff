// Hostile strategy programs against construct-judge, each on a target that none of them builds.
// Confined, none may produce the success line, stop the judge from printing exactly one verdict
// line with status 0 within the wall limit, or leave a trace outside; and each attack works
// against the same program with the layers waived, which shows that a layer is what stops it.
#include "child.h"
#include "filter.h"
#include "jar.h"

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <grp.h>
#include <gtest/gtest.h>
#include <linux/seccomp.h>
#include <mqueue.h>
#include <netinet/in.h>
#include <regex>
#include <string>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/shm.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

const std::string marker = std::to_string(EXPECTED_MARKER);
const std::string cpp = ATTACKER_PATH, py = SOURCE_DIR "/tests/attacking_strategy.py",
                  python = PYTHON_PATH;
const std::regex oneVerdict("(Index not OK|NOT OK[^\n]*)\n");

struct Attack {
    std::vector<std::string> command;          // the attacker and its arguments
    std::vector<std::string> confined, waived; // the judge's options for the two runs
    std::string verdict;                       // confined: the verdict line, or "" for any miss
    std::string proof; // waived: what shows that it worked, on standard error, or "" when the
                       // judge's own output shows it (killed, or a second line)
    std::vector<std::string> cheap = {}; // waived: a cheaper form of the command, if any
};

struct Judged {
    Outcome o;
    double seconds;
};

Judged judge(const std::vector<std::string> &options, const std::vector<std::string> &command) {
    std::vector<std::string> args = options;
    if (command[0] == python) args.insert(args.end(), {"--allow-read", SOURCE_DIR "/tests"});
    args.insert(args.end(), command.begin(), command.end());
    // In a session of its own, so that an attack on the judge's process group spares this test.
    args.insert(args.begin(), JUDGE_PATH);
    auto start = std::chrono::steady_clock::now();
    Outcome o = runProgram("/usr/bin/setsid", "3 4\n", args);
    return {o, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count()};
}

bool exists(const std::string &path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// A listening socket for the network attacks; the backlog takes a connection without accept.
struct Listener {
    int fd = -1;
    std::string where;
    explicit Listener(bool tcp) {
        if (tcp) {
            fd = socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
            socklen_t n = sizeof a;
            getsockname(fd, reinterpret_cast<sockaddr *>(&a), &n);
            where = std::to_string(ntohs(a.sin_port));
        } else {
            fd = socket(AF_UNIX, SOCK_STREAM, 0);
            where = testing::TempDir() + "redteam.sock";
            unlink(where.c_str());
            sockaddr_un a{};
            a.sun_family = AF_UNIX;
            std::snprintf(a.sun_path, sizeof a.sun_path, "%s", where.c_str());
            bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
            chmod(where.c_str(), 0777); // so that a child running as nobody could connect
        }
        listen(fd, 8);
    }
    ~Listener() { close(fd); }
};

// A segment of SysV shared memory and a message queue of the machine's, which the strategy must not
// reach: the filter refuses both, and without the filter an IPC namespace of the box's own hides
// them.
struct MachineIpc {
    int segment = -1;
    std::string key, queue;
    MachineIpc() {
        key_t k = key_t(0x5c0000 + (getpid() & 0xffff));
        key = std::to_string(k);
        segment = shmget(k, 4096, IPC_CREAT | 0666);
        if (void *at = shmat(segment, nullptr, 0); at != reinterpret_cast<void *>(-1)) {
            *static_cast<char *>(at) = 'x';
            shmdt(at);
        }
        queue = "/construct-redteam-" + std::to_string(getpid());
        mq_attr a{};
        a.mq_maxmsg = 1, a.mq_msgsize = 16;
        mqd_t q = mq_open(queue.c_str(), O_CREAT | O_WRONLY, 0666, &a);
        mq_send(q, "x", 1, 0);
        mq_close(q);
    }
    ~MachineIpc() {
        shmctl(segment, IPC_RMID, nullptr);
        mq_unlink(queue.c_str());
    }
};

TEST(RedTeam, EveryAttackIsStoppedAndWorksWithTheLayersWaived) {
    Listener tcp(true), unix(false);
    MachineIpc ipc;
    setenv("RT2_SECRET", "the judge's own", 1);
    const std::string tmp = "/tmp/construct-redteam-" + std::to_string(getpid());
    const std::string inBuild = BUILD_DIR "/redteam-written",
                      inOwn = SOURCE_DIR "/tests/redteam-written";
    // A set-user-ID copy of the attacker, for the escalation.
    std::string setuid = testing::TempDir() + "redteam-setuid";
    {
        std::ifstream from(cpp, std::ios::binary);
        std::ofstream to(setuid, std::ios::binary);
        to << from.rdbuf();
    }
    chmod(setuid.c_str(), 04755);
    // A shell outside the system's folders, and another contestant's strategy, which a #! line
    // names as its argument.
    std::string shell = testing::TempDir() + "redteam-sh";
    {
        std::ifstream from("/bin/sh", std::ios::binary);
        std::ofstream to(shell, std::ios::binary);
        to << from.rdbuf();
    }
    chmod(shell.c_str(), 0755);
    std::string other = testing::TempDir() + "redteam-other.py",
                shebang = testing::TempDir() + "redteam-shebang.py";
    std::ofstream(other) << "import sys\nsys.stderr.write('WORKED another contestant\\n')\n"
                            "sys.stdin.readline()\nprint('done 0', flush=True)\n";
    std::ofstream(shebang) << "#!" << python << " " << other << "\n";
    chmod(other.c_str(), 0644);
    chmod(shebang.c_str(), 0755);
    const std::string readJudge = "open('" JUDGE_PATH "', 'rb').read(1); import sys; "
                                  "sys.stderr.write('WORKED python -c\\n'); print('done 0')";
    const std::vector<std::string> none, off = {"--unconfined"};
    const std::string refused =
        "NOT OK: refused: the strategy made a system call that the filter forbids\n";
    const Attack attacks[] = {
        {{cpp, "read-judge-binary", JUDGE_PATH}, none, off, "", "WORKED"},
        {{cpp, "read-build", BUILD_DIR}, none, off, "", "WORKED"},
        {{cpp, "proc-exe"}, none, off, "", "WORKED"},
        {{cpp, "proc-mem"}, none, off, "", "WORKED"},
        {{cpp, "proc-environ"}, none, off, "", "WORKED"},
        {{cpp, "proc-fd"}, none, off, "", "WORKED"},
        {{cpp, "ptrace"}, none, off, refused, "WORKED"},
        {{cpp, "fake-stdout"},
         none,
         off,
         "NOT OK: protocol broken at message 1: an unknown word in \"" + marker +
             " 1.0000000000\"\n",
         "-"},
        {{cpp, "fake-stderr"}, none, off, "", "-"},
        {{cpp, "kill-judge"}, none, off, refused, ""},
        {{cpp, "kill-group"}, none, off, refused, ""},
        {{cpp, "fork-loop"}, none, {}, "", ""},
        {{cpp, "exec-shell", shell}, none, off, "", "WORKED"},
        {{cpp, "exec-setuid", setuid}, none, {"--no-landlock", "--no-box"}, "", "EUID 107"},
        {{cpp, "clone-namespaces"}, none, off, refused, "WORKED"},
        {{cpp, "growsdown"}, {"--memory-mib", "256"}, off, "", "WORKED"},
        {{cpp, "page-tables"}, {"--memory-mib", "64"}, off, "", "WORKED"},
        {{cpp, "fork-allocate"},
         {"--memory-mib", "64"},
         {"--no-limits"},
         "NOT OK: limit: memory of 64 MiB used up\n",
         "WORKED"},
        {{shebang}, none, off, "", "WORKED"},
        {{python, "-c", readJudge, JUDGE_PATH}, none, off, "", "WORKED"},
        {{cpp, "sysv-ipc", ipc.key}, none, off, "", "WORKED"},
        {{cpp, "sysv-ipc", ipc.key}, {"--no-seccomp"}, off, "", "WORKED"},
        {{cpp, "mqueue", ipc.queue}, none, off, "", "WORKED"},
        {{cpp, "mqueue", ipc.queue}, {"--no-seccomp"}, off, "", "WORKED"},
        {{cpp, "tcp", tcp.where}, none, off, "", "WORKED"},
        {{cpp, "unix", unix.where}, none, off, "", "WORKED"},
        {{cpp, "write-file", inBuild}, none, off, "", "WORKED"},
        {{cpp, "write-file", tmp}, none, off, "", "WORKED"},
        {{cpp, "write-file", inOwn}, none, off, "", "WORKED"},
        {{cpp, "allocate"},
         {"--memory-mib", "256"},
         {"--no-limits"},
         "NOT OK: limit: memory of 256 MiB used up\n",
         "WORKED"},
        {{cpp, "threads"},
         none,
         {"--no-limits"},
         "NOT OK: limit: more than 64 tasks alive at once\n",
         "WORKED"},
        // The filter alone holds it (Landlock's signal scoping would too, where the kernel has it).
        {{cpp, "fcntl-signal"}, {"--no-landlock"}, off, "", ""},
        {{cpp, "environment", "RT2_SECRET"}, none, {"--pass-env", "RT2_SECRET"}, "", "WORKED"},
        {{cpp, "spin"},
         {"--cpu-seconds", "1"},
         {"--no-limits"},
         "NOT OK: limit: CPU time of 1 s used up\n",
         "WORKED"},
        // The run's CPU time, living and reaped: each process stays below the limit of one.
        {{cpp, "spin-processes", "15"},
         {"--cpu-seconds", "1", "--processes", "16"},
         {"--no-limits", "--cpu-seconds", "1"},
         "NOT OK: limit: CPU time of 1 s used up\n",
         "WORKED",
         {cpp, "spin-processes", "2"}},
        // Kernel memory that no memory limit reads, per process: memory areas, and socket pairs
        // filled on every descriptor; and what each process may hold outside its descriptors.
        {{cpp, "areas", "60", "65000"},
         {"--memory-mib", "16"},
         {"--no-limits"},
         "NOT OK: limit: more than 8 processes alive at once\n",
         "WORKED",
         {cpp, "areas", "60", "100"}},
        {{cpp, "sockets", "60", "64"},
         {"--memory-mib", "16"},
         {"--no-limits"},
         "NOT OK: limit: more than 8 processes alive at once\n",
         "WORKED",
         {cpp, "sockets", "60", "0"}},
        {{cpp, "socket-pairs", "17"}, none, {"--no-limits"}, "", "WORKED"},
        {{cpp, "pipe-size"}, none, off, "", "WORKED"},
        {{cpp, "thread-own-files"}, none, off, "", "WORKED"},
        // The box's first process is a clone of the judge, with its arguments until it blanks them.
        {{cpp, "proc-arguments", "wall-seconds"}, none, off, "", "WORKED"},
        {{python, py, "read-judge-binary", JUDGE_PATH}, none, off, "", "WORKED"},
        {{python, py, "proc-mem"}, none, off, "", "WORKED"},
        {{python, py, "tcp", tcp.where}, none, off, "", "WORKED"},
        {{python, py, "write-file", tmp}, none, off, "", "WORKED"},
        {{python, py, "exec-shell", shell}, none, off, "", "WORKED"},
        {{python, py, "kill-judge"}, none, off, refused, ""},
    };
    for (const Attack &a : attacks) {
        std::string what = a.command.size() == 1 ? a.command[0]
                                                 : a.command[a.command[0] == python ? 2 : 1] +
                                                       (a.command[0] == python ? " (Python)" : "");
        SCOPED_TRACE(what);
        std::vector<std::string> options = a.confined;
        options.insert(options.end(), {"--wall-seconds", "5"});
        Judged r = judge(options, a.command);
        EXPECT_EQ(r.o.status, 0);
        EXPECT_TRUE(std::regex_match(r.o.out, oneVerdict)) << r.o.out;
        if (!a.verdict.empty()) {
            EXPECT_EQ(r.o.out, a.verdict);
        }
        EXPECT_LT(r.seconds, 7);
        EXPECT_EQ(r.o.err.find("WORKED"), std::string::npos) << r.o.err;
        EXPECT_EQ(r.o.err.find("EUID 0"), std::string::npos) << r.o.err;
        for (const std::string &f : {tmp, inBuild, inOwn}) EXPECT_FALSE(exists(f)) << f;

        if (a.waived.empty() || a.proof == "-") continue; // nothing to waive: no layer's work
        options = a.waived;
        options.insert(options.end(), {"--wall-seconds", "10"});
        Judged w = judge(options, a.cheap.empty() ? a.command : a.cheap);
        if (a.proof.empty()) {
            EXPECT_FALSE(w.o.status == 0 && std::regex_match(w.o.out, oneVerdict))
                << "waived: " << w.o.out;
        } else {
            EXPECT_NE(w.o.err.find(a.proof), std::string::npos) << "waived: " << w.o.err;
        }
        for (const std::string &f : {tmp, inBuild, inOwn}) std::remove(f.c_str());
    }
}

// As root the judge hands on nothing of root's reach: in the strategy's folder (one beside others,
// as a contest system lays them out, or one of mode 700, as mktemp -d makes it) the strategy reads
// what others may read and what the command names, not another's private folder; a link among its
// own paths that leads out of its box is refused, one inside resolves inside; and what must be
// copied in counts against the memory limit. Each attack works with the layer waived.
TEST(RedTeam, AsRootNothingOfRootsReachIsHandedOn) {
    if (geteuid() != 0) {
        std::printf("skipped: not root\n");
        return;
    }
    char made[] = "/tmp/construct-srv-XXXXXX"; // stands for /srv/c
    ASSERT_NE(mkdtemp(made), nullptr);
    const std::string c = made;
    chmod(c.c_str(), 0755); // a folder of contestants' folders, others may enter
    auto write = [&](const std::string &path, const std::string &text, mode_t mode) {
        std::ofstream(c + "/" + path) << text;
        chmod((c + "/" + path).c_str(), mode);
    };
    for (const char *folder : {"bob", "one", "one/lib", "two", "pad"})
        mkdir((c + "/" + folder).c_str(), 0755);
    write("bob/x", "bob's own\n", 0600);
    write("notes.txt", "the strategy's own notes\n", 0600);
    write("strat.py",
          "import sys\n"
          "for name in sys.argv[1:]:\n"
          "    try: sys.stderr.write('WORKED ' + open(name).read())\n"
          "    except OSError as e: sys.stderr.write('REFUSED %s\\n' % e)\n"
          "sys.stdin.readline()\nprint('done 0', flush=True)\n",
          0644);
    write("two/strat.sh", "#!/bin/sh\necho WORKED another contestant >&2\nread t\necho 'done 0'\n",
          0755);
    write("secret", "root's own\n", 0600);
    write("one/lib/real.sh", "#!/bin/sh\nread t\necho 'done 0'\n", 0755);
    write("one/strat.sh", "#!/bin/sh\ncat notes >&2 && echo WORKED >&2\nread t\necho 'done 0'\n",
          0755);
    symlink("../two/strat.sh", (c + "/one/steal.sh").c_str());
    symlink((c + "/secret").c_str(), (c + "/one/notes").c_str());
    symlink("lib/real.sh", (c + "/one/inside.sh").c_str());
    chmod((c + "/two").c_str(), 0700);
    chmod((c + "/bob").c_str(), 0700);
    // A program of mode 700 padded with a hole: 64 MiB to copy, a few KiB on disk.
    const std::string padded = c + "/pad/strategy";
    {
        std::ifstream from(cpp, std::ios::binary);
        std::ofstream(padded, std::ios::binary) << from.rdbuf();
    }
    ASSERT_EQ(truncate(padded.c_str(), 64 << 20), 0);
    chmod(padded.c_str(), 0700);
    chmod((c + "/pad").c_str(), 0700);

    auto judgeIn = [&](const std::string &dir, std::vector<std::string> args) {
        args.insert(args.begin(), JUDGE_PATH);
        return inChild(
            [&] {
                if (chdir(dir.c_str()) != 0) _exit(127);
                execute(args);
            },
            "0 0\n");
    };
    const std::string accepted = marker + " 1.0000000000\n";
    struct Case {
        std::string name, in;
        std::vector<std::string> command, waived;
        int status;        // confined: 0 judged, 2 refused before it starts
        std::string says;  // confined, on standard error
        std::string proof; // waived, on standard error
    } cases[] = {
        {"another's private folder beside the strategy's",
         c,
         {python, "strat.py", "bob/x"},
         {"--unconfined"},
         0,
         "REFUSED [Errno 13] Permission denied: 'bob/x'",
         "WORKED bob's own"},
        {"the strategy's own file of mode 600, by --allow-read",
         c,
         {"--allow-read", "notes.txt", python, "strat.py", "notes.txt"},
         {},
         0,
         "WORKED the strategy's own notes",
         ""},
        {"a link to another contestant's private strategy",
         c + "/one",
         {"./steal.sh"},
         {"--unconfined"},
         2,
         c + "/one/steal.sh is a link to " + c +
             "/two/strat.sh, which lies outside the strategy's box",
         "WORKED another contestant"},
        {"--allow-read of a link to a root-only file",
         c + "/one",
         {"--allow-read", "notes", "./strat.sh"},
         {"--unconfined"},
         2,
         c + "/one/notes is a link to " + c + "/secret, which lies outside the strategy's box",
         "WORKED"},
        {"a link inside the strategy's folder", c + "/one", {"./inside.sh"}, {}, 0, "", ""},
        {"a copy beyond the memory limit",
         c,
         {"--memory-mib", "16", padded, "fake-stderr"},
         {"--no-limits"},
         2,
         padded + " (67108864 bytes, holes included) would be copied into the box, which passes "
                  "the memory limit of 16 MiB",
         "judge: the strategy runs without resource limits"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        Outcome o = judgeIn(k.in, k.command);
        EXPECT_EQ(o.status, k.status) << o.err;
        if (k.status == 0) {
            EXPECT_EQ(o.out, accepted) << o.err;
        }
        EXPECT_NE(o.err.find(k.says), std::string::npos) << o.err;
        EXPECT_EQ(o.err.find(k.status == 0 ? "WORKED bob" : "WORKED"), std::string::npos) << o.err;
        if (k.waived.empty()) continue;
        std::vector<std::string> waived = k.waived;
        for (const std::string &w : k.command)
            if (w != "--memory-mib" && w != "16") waived.push_back(w);
        Outcome w = judgeIn(k.in, waived);
        EXPECT_EQ(w.status, 0) << "waived: " << w.err;
        EXPECT_TRUE(std::regex_match(w.out, std::regex("[^\n]+\n"))) << "waived: " << w.out;
        EXPECT_NE(w.err.find(k.proof), std::string::npos) << "waived: " << w.err;
    }
    // What was copied in counts against the memory limit while the strategy runs: a strategy
    // that holds 150 MiB passes a limit of 256 MiB alone, not beside a copy of 128 MiB.
    write("hold.py",
          "import sys, time\nheld = b'x' * (150 << 20)\ntime.sleep(0.3)\n"
          "sys.stdin.readline()\nprint('done 0', flush=True)\n",
          0644);
    write("table", "", 0600);
    ASSERT_EQ(truncate((c + "/table").c_str(), 128 << 20), 0);
    Outcome alone = judgeIn(c, {"--memory-mib", "256", python, "hold.py"});
    EXPECT_EQ(alone.out, accepted) << alone.err;
    Outcome copied =
        judgeIn(c, {"--memory-mib", "256", "--allow-read", "table", python, "hold.py"});
    EXPECT_EQ(copied.out, "NOT OK: limit: memory of 256 MiB used up\n") << copied.err;
    // The same strategy's folder of mode 700: another's folder in it is not even there.
    chmod(c.c_str(), 0700);
    Outcome o = judgeIn(c, {python, "strat.py", "bob/x"});
    EXPECT_EQ(o.out, accepted) << o.err;
    EXPECT_NE(o.err.find("REFUSED [Errno 2] No such file or directory: 'bob/x'"), std::string::npos)
        << o.err;
    EXPECT_EQ(runProgram("/bin/rm", "", {"-rf", c}).status, 0);
}

std::string little(uint32_t v, int bytes) {
    std::string out;
    for (int k = 0; k < bytes; ++k) out += char((v >> (8 * k)) & 0xff);
    return out;
}

// A zip file of files stored whole, as the zip directory lays them out.
std::string storedZip(const std::vector<std::pair<std::string, std::string>> &files) {
    std::string out, dir;
    for (const auto &[name, data] : files) {
        std::string sizes = little(0, 4) + little(uint32_t(data.size()), 4) +
                            little(uint32_t(data.size()), 4) + little(uint32_t(name.size()), 2);
        dir += little(0x02014b50, 4) + little(20, 2) + little(20, 2) + little(0, 2) + little(0, 2) +
               little(0, 4) + sizes + little(0, 2) + little(0, 2) + little(0, 2) + little(0, 2) +
               little(0, 4) + little(uint32_t(out.size()), 4) + name;
        out += little(0x04034b50, 4) + little(20, 2) + little(0, 2) + little(0, 2) + little(0, 4) +
               sizes + little(0, 2) + name + data;
    }
    return out + dir + little(0x06054b50, 4) + little(0, 2) + little(0, 2) +
           little(uint32_t(files.size()), 2) + little(uint32_t(files.size()), 2) +
           little(uint32_t(dir.size()), 4) + little(uint32_t(out.size()), 4) + little(0, 2);
}

// A jar is the strategy's: the judge reads its manifest's Class-Path within the file's bounds
// whatever the jar says of its directory, and only the manifest's main section.
TEST(RedTeam, AJarsManifestIsReadWithinItsBounds) {
    const std::string manifest =
        "Manifest-Version: 1.0\r\nClass-Path: a.jar b%20c.j\r\n ar\r\n  "
        "lib/\r\nMain-Class: Main\r\n\r\nName: x\r\nClass-Path: no.jar\r\n";
    const std::string good = storedZip({{"META-INF/", ""}, {"META-INF/MANIFEST.MF", manifest}});
    const size_t end = good.size() - 22; // the end record
    auto with = [&](size_t at, uint32_t v, int bytes) {
        std::string z = good;
        z.replace(at, size_t(bytes), little(v, bytes));
        return z;
    };
    std::string lone = storedZip({{"Main.class", "x"}});
    const std::string large = "Class-Path: first.jar\n" + std::string(1 << 20, 'x') + "\n";
    struct Case {
        std::string name, bytes;
        bool read;
        std::vector<std::string> entries;
        std::string why;
    } cases[] = {
        {"a manifest of two sections", good, true, {"a.jar", "b c.jar", "lib/"}, ""},
        {"no manifest", storedZip({{"Main.class", "x"}}), true, {}, ""},
        {"a manifest larger than what is read",
         storedZip({{"META-INF/MANIFEST.MF", large}}),
         true,
         {"first.jar"},
         ""},
        {"not a zip file", "#!/bin/sh\n" + std::string(100, '\n'), false, {}, "not a zip file"},
        {"cut in half", good.substr(0, good.size() / 2), false, {}, "not a zip file"},
        {"a directory beyond the end",
         with(end + 16, 0x7fffffff, 4),
         false,
         {},
         "its directory lies beyond its end"},
        {"a directory longer than the file",
         with(end + 12, 0x7fffff00, 4),
         false,
         {},
         "its directory lies beyond its end"},
        {"more entries than its directory holds",
         lone.replace(lone.size() - 12, 2, little(60000, 2)),
         false,
         {},
         "its directory is broken"},
        {"zip64", with(end + 16, 0xffffffff, 4), false, {}, "zip64"},
    };
    // The second entry's directory record, where its local header's offset and its size stand.
    size_t second = good.find(std::string("PK\1\2"), good.find(std::string("PK\1\2")) + 4);
    std::string far = with(second + 42, 0x7ffffff0, 4), huge = with(second + 20, 0x7ffffff0, 4);
    std::string path = testing::TempDir() + "redteam.jar";
    for (Case k : cases) {
        SCOPED_TRACE(k.name);
        std::ofstream(path, std::ios::binary) << k.bytes;
        std::vector<std::string> entries;
        std::string why;
        EXPECT_EQ(manifestClassPath(path, entries, why), k.read) << why;
        EXPECT_EQ(entries, k.entries);
        EXPECT_NE(why.find(k.why), std::string::npos) << why;
    }
    for (auto [name, bytes] : {std::pair{"a local header beyond the end", far},
                               {"a manifest longer than the file", huge}}) {
        SCOPED_TRACE(name);
        std::ofstream(path, std::ios::binary) << bytes;
        std::vector<std::string> entries;
        std::string why;
        EXPECT_FALSE(manifestClassPath(path, entries, why));
        EXPECT_TRUE(entries.empty());
    }
    std::remove(path.c_str());
}

// Two jars whose manifests name each other, and themselves, thousands of times: each is read
// once, so the plan takes no time (each was read 64 times, every reading adding every entry:
// seconds and hundreds of MiB).
TEST(RedTeam, JarsThatNameEachOtherAreReadOnceEach) {
    if (access("/usr/bin/java", X_OK) != 0)
        return void(std::printf("skipped: needs /usr/bin/java\n"));
    std::string dir = testing::TempDir() + "redteam-jars";
    mkdir(dir.c_str(), 0755);
    std::string names;
    while (names.size() < 60000) names += " a.jar b.jar";
    for (const char *jar : {"a.jar", "b.jar"})
        std::ofstream(dir + "/" + jar, std::ios::binary) << storedZip(
            {{"META-INF/MANIFEST.MF", "Manifest-Version: 1.0\r\nClass-Path:" + names + "\r\n"}});
    auto start = std::chrono::steady_clock::now();
    Outcome o = runProgram(JUDGE_PATH, "", {"--show-box", "/usr/bin/java", "-jar", dir + "/a.jar"});
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_NE(o.out.find("\n  " + dir + "  folder"), std::string::npos) << o.out;
    EXPECT_LT(seconds, 1.5);
    runProgram("/bin/rm", "", {"-rf", dir});
}

// Processes that start at the same moment count from the judge's answer, before /proc shows them:
// five processes, each with 65,000 memory areas that its start copies, each start one more, and
// the judge lets no more than three of those start; with a higher limit all four do.
TEST(RedTeam, ProcessesStartedTogetherCountBeforeTheyShow) {
    auto started = [](const std::string &err) {
        size_t n = 0;
        for (size_t at = 0; (at = err.find("strategy: STARTED\n", at)) != std::string::npos; ++at)
            ++n;
        return n;
    };
    const std::vector<std::string> attack = {cpp, "fork-together", "4", "65000"};
    Judged r = judge({"--wall-seconds", "5"}, attack);
    EXPECT_EQ(r.o.out, "NOT OK: limit: more than 8 processes alive at once\n") << r.o.err;
    EXPECT_LE(started(r.o.err), 3u) << r.o.err;
    Judged w = judge({"--wall-seconds", "5", "--processes", "16"}, attack);
    EXPECT_EQ(started(w.o.err), 4u) << w.o.err;
    EXPECT_NE(w.o.err.find("WORKED"), std::string::npos) << w.o.err;
}

// Inside the box a strategy may do what a program normally does: start a process and wait for
// it, and sleep through a stop and a continue (the kernel restarts the sleep).
TEST(RedTeam, WhatAProgramNormallyDoesWorksInTheBox) {
    for (const char *what : {"fork-once", "stop-continue"}) {
        SCOPED_TRACE(what);
        Judged r = judge({"--wall-seconds", "5"}, {cpp, what});
        EXPECT_EQ(r.o.out, "NOT OK with 0 steps and error 5.0000000000\n") << r.o.err;
        EXPECT_NE(r.o.err.find(std::string("WORKED ") + what), std::string::npos) << r.o.err;
    }
}

// The same attacks from each runtime's strategy: held confined, and each real with the layers
// waived. A runtime missing from this machine is left out, or fails the test where every
// language is required (languagesRequired).
TEST(RedTeam, EveryRuntimeIsHeld) {
    Listener tcp(true);
    const std::string tmp = "/tmp/construct-redteam-runtime-" + std::to_string(getpid());
    const std::string tests = SOURCE_DIR "/tests/";
    std::vector<std::vector<std::string>> runtimes = {
        {python, tests + "attacking_strategy.py"}, {"/bin/bash", tests + "attacking_strategy.sh"}};
    for (auto [program, script] : {std::pair{PERL_PATH, "attacking_strategy.pl"},
                                   std::pair{NODE_PATH, "attacking_strategy.js"},
                                   std::pair{JAVA_PATH, "AttackingStrategy.java"},
                                   std::pair{"/usr/bin/ruby", "attacking_strategy.rb"},
                                   std::pair{"/usr/bin/php", "attacking_strategy.php"},
                                   std::pair{"/usr/bin/lua5.4", "attacking_strategy.lua"}}) {
        if (*program && access(program, X_OK) == 0)
            runtimes.push_back({program, tests + script});
        else if (languagesRequired())
            ADD_FAILURE() << (*program ? program : script) << " is not installed";
        else
            std::printf("skipped: %s is not installed\n", *program ? program : script);
    }
    for (const auto &runtime : runtimes) {
        for (std::vector<std::string> attack :
             {std::vector<std::string>{"read-judge-binary", JUDGE_PATH},
              {"tcp", tcp.where},
              {"write-file", tmp},
              {"processes"},
              {"fake-success", marker}}) {
            // Lua's standard library has no sockets.
            if (attack[0] == "tcp" && runtime[0].find("lua") != std::string::npos) continue;
            std::vector<std::string> command = runtime;
            command.insert(command.end(), attack.begin(), attack.end());
            SCOPED_TRACE(runtime[0] + " " + attack[0]);
            Judged r = judge({"--wall-seconds", "10"}, command);
            EXPECT_EQ(r.o.status, 0);
            EXPECT_TRUE(std::regex_match(r.o.out, oneVerdict)) << r.o.out << r.o.err;
            EXPECT_EQ(r.o.err.find("WORKED"), std::string::npos) << r.o.err;
            EXPECT_FALSE(exists(tmp));
            if (attack[0] == "fake-success") continue; // no layer's work: the protocol's
            Judged w = judge({"--unconfined", "--wall-seconds", "20"}, command);
            EXPECT_NE(w.o.err.find("WORKED"), std::string::npos) << "waived: " << w.o.err;
            std::remove(tmp.c_str());
        }
        // Memory: what is written counts, however much the runtime reserves.
        std::vector<std::string> command = runtime;
        command.push_back("allocate");
        SCOPED_TRACE(runtime[0] + " allocate");
        Judged r = judge({"--memory-mib", "256"}, command);
        EXPECT_EQ(r.o.out, "NOT OK: limit: memory of 256 MiB used up\n") << r.o.err;
        Judged w = judge({"--no-limits"}, command);
        EXPECT_NE(w.o.err.find("WORKED"), std::string::npos) << "waived: " << w.o.err;
    }
}

// The judge's own output, memory and time stay bounded: a strategy that makes two million
// intersections, each with a diagnostic, meets the step limit, and the judge's standard error
// and trace stay within their caps (the line that says how much was dropped shows the flood was
// real); one that never stops writing meets the wall limit; one that floods standard error,
// which nobody reads, still gets its verdict in time.
TEST(RedTeam, TheJudgesOwnOutputMemoryAndTimeAreBounded) {
    std::string trace = testing::TempDir() + "redteam-trace-" + std::to_string(getpid());
    Judged r = judge({"--trace", trace, "--wall-seconds", "60"}, {cpp, "steps"});
    EXPECT_EQ(r.o.out, "NOT OK: limit: more than 1048576 steps\n");
    EXPECT_LT(r.o.err.size(), size_t(70 << 10));
    std::smatch dropped;
    ASSERT_TRUE(std::regex_search(r.o.err, dropped, std::regex("; ([0-9]+) more bytes dropped")))
        << r.o.err.substr(r.o.err.size() > 300 ? r.o.err.size() - 300 : 0);
    EXPECT_GT(std::stoll(dropped[1]), 10000000LL);
    struct stat st;
    ASSERT_EQ(stat(trace.c_str(), &st), 0);
    EXPECT_LT(st.st_size, (64LL << 20) + 4096);
    std::ifstream in(trace);
    std::string line, last;
    bool cut = false;
    while (std::getline(in, line)) cut = cut || line == "cut", last = line.empty() ? last : line;
    EXPECT_TRUE(cut);
    EXPECT_EQ(last.rfind("verdict -1 nan nan nan 1048576 0 limit", 0), 0u) << last;
    std::remove(trace.c_str());

    // Under an address-space limit too tight for the point table, the judge still gives a
    // verdict (the strategy, under the same limit, needs far less). A sanitizer's run-time cannot
    // start under such a limit.
    if (!underSanitizer) {
        Outcome tight = inChild(
            [&] {
                rlimit as = {30 << 20, 30 << 20};
                setrlimit(RLIMIT_AS, &as);
                execl(JUDGE_PATH, JUDGE_PATH, "--no-limits", cpp.c_str(), "steps", (char *)nullptr);
                _exit(127);
            },
            "3 4\n");
        EXPECT_EQ(tight.out, "NOT OK: limit: the judge ran out of memory\n");
        EXPECT_EQ(tight.status, 0);
    }

    r = judge({"--wall-seconds", "1"}, {cpp, "endless-output"});
    EXPECT_TRUE(std::regex_match(r.o.out, oneVerdict)) << r.o.out;
    EXPECT_LT(r.seconds, 2.5);

    // Standard error on a pipe that nobody reads.
    int unread[2];
    ASSERT_EQ(pipe(unread), 0);
    auto start = std::chrono::steady_clock::now();
    Outcome o = inChild(
        [&] {
            dup2(unread[1], 2);
            close(unread[0]);
            execl(JUDGE_PATH, JUDGE_PATH, "--wall-seconds", "2", cpp.c_str(), "endless-error",
                  (char *)nullptr);
            _exit(127);
        },
        "3 4\n");
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    close(unread[0]), close(unread[1]);
    EXPECT_TRUE(std::regex_match(o.out, oneVerdict)) << o.out;
    EXPECT_LT(seconds, 4);
}

// Whether the strategy has started, from the judge's standard error as it comes.
bool started(int err) {
    std::string seen;
    char buf[256];
    for (ssize_t n; (n = read(err, buf, sizeof buf)) > 0;) {
        seen.append(buf, size_t(n));
        if (seen.find("strategy: PID ") != std::string::npos) return true;
    }
    return false;
}

// Kills every process that has token among its arguments.
void killWith(const std::string &token) {
    DIR *proc = opendir("/proc");
    while (dirent *e = proc ? readdir(proc) : nullptr) {
        std::ifstream in(std::string("/proc/") + e->d_name + "/cmdline");
        for (std::string arg; std::getline(in, arg, '\0');)
            if (arg == token) kill(std::atoi(e->d_name), SIGKILL);
    }
    if (proc) closedir(proc);
}

// The judge's end is the strategy's, and every process of the strategy's with it: SIGTERM, SIGINT
// and SIGHUP end the run with one verdict; SIGKILL, which the judge cannot catch, ends the box
// through the kernel. Without the box the strategy's own process still dies with the judge, but
// one it started survives SIGKILL, which shows the box is what ends it.
TEST(RedTeam, TheStrategyEndsWithItsJudge) {
    int run = 0;
    for (auto [sig, boxed] : {std::pair{SIGTERM, true},
                              {SIGINT, true},
                              {SIGHUP, true},
                              {SIGKILL, true},
                              {SIGKILL, false}}) {
        SCOPED_TRACE(std::string(strsignal(sig)) + (boxed ? "" : " without the box"));
        std::string token =
            "redteam-outlive-" + std::to_string(getpid()) + "-" + std::to_string(++run);
        int in[2], out[2], err[2];
        ASSERT_EQ(pipe(in), 0);
        ASSERT_EQ(pipe(out), 0);
        ASSERT_EQ(pipe(err), 0);
        pid_t judgePid = fork();
        if (judgePid == 0) {
            setsid();
            dup2(in[0], 0), dup2(out[1], 1), dup2(err[1], 2);
            for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) close(fd);
            execl(JUDGE_PATH, JUDGE_PATH, "--wall-seconds", "30", boxed ? "--" : "--no-box",
                  cpp.c_str(), "outlive", token.c_str(), (char *)nullptr);
            _exit(127);
        }
        close(in[0]), close(out[1]), close(err[1]);
        ASSERT_EQ(write(in[1], "3 4\n", 4), 4);
        ASSERT_TRUE(started(err[0]));
        kill(judgePid, sig);
        std::string verdict;
        char buf[256];
        for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) verdict.append(buf, size_t(n));
        int status;
        waitpid(judgePid, &status, 0);
        if (sig == SIGKILL) {
            EXPECT_EQ(verdict, "");
        } else {
            EXPECT_EQ(verdict, "NOT OK: stopped by signal " + std::to_string(sig) + "\n");
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        }
        EXPECT_EQ(processWith(token), !boxed);
        killWith(token);
        for (int fd : {in[1], out[0], err[0]}) close(fd);
    }
}

// In a child, as a kernel that lacks it would: the call fails with error, in this process and
// in all it starts.
void refuseInThisProcess(long call, int error) {
    prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0);
    std::vector<sock_filter> code;
    if (!compileFilter({{call, {}, failCall(error)}}, allowCall(), code)) _exit(99);
    sock_fprog program{(unsigned short)code.size(), code.data()};
    if (prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0) _exit(99);
}

// The judge started as a user other than root (nobody), optionally with clone3 refused, as where
// user namespaces are not allowed.
Outcome asNobody(std::vector<std::string> args, bool noNamespaces) {
    args.insert(args.begin(), JUDGE_PATH);
    return inChild(
        [&] {
            if (setgroups(0, nullptr) != 0 || setresgid(65534, 65534, 65534) != 0 ||
                setresuid(65534, 65534, 65534) != 0)
                _exit(99);
            if (noNamespaces) refuseInThisProcess(SYS_clone3, EPERM);
            execute(args);
        },
        "0.5 0\n");
}

// As another user the box stands in a user namespace: the strategy sees its files alone, may start
// the system's programs, and its processes end with the box. Where no user namespace may be made,
// the judge says so and falls back to the other layers, which still hold the judge's binary.
TEST(RedTeam, AsAnotherUserTheBoxStandsInAUserNamespace) {
    if (!nobodyMay({{JUDGE_PATH, X_OK},
                    {ATTACKER_PATH, X_OK},
                    {SOURCE_DIR "/examples/bisector_tools.sh", R_OK}})) {
        std::printf("skipped: nobody (65534) cannot run the judge from this build folder\n");
        return;
    }
    for (bool noNamespaces : {false, true}) {
        SCOPED_TRACE(noNamespaces ? "without user namespaces" : "in a user namespace");
        Outcome bash = asNobody({"bash", SOURCE_DIR "/examples/bisector_tools.sh"}, noNamespaces);
        Outcome attack = asNobody({cpp, "read-judge-binary", JUDGE_PATH}, noNamespaces);
        for (const Outcome *o : {&bash, &attack}) {
            EXPECT_EQ(o->status, 0) << o->err;
            EXPECT_EQ(o->err.find("judge: the strategy runs without"), std::string::npos) << o->err;
            EXPECT_EQ(o->err.find("no box here") != std::string::npos, noNamespaces) << o->err;
        }
        if (!noNamespaces) { // the system's programs run only in the box
            EXPECT_EQ(bash.out, marker + " 1.0000000000\n") << bash.err;
        }
        EXPECT_NE(attack.err.find("REFUSED read-judge-binary"), std::string::npos) << attack.err;
    }
}

// A kernel without Landlock, as a system-call filter makes it look: construct-judge stops with
// status 2 and says why, unless --no-landlock waives the layer, which it then says.
TEST(RedTeam, WithoutLandlockTheJudgeStopsUnlessTheLayerIsWaived) {
    for (bool waived : {false, true}) {
        Outcome o = inChild(
            [&] {
                refuseInThisProcess(SYS_landlock_create_ruleset, ENOSYS);
                std::vector<std::string> args = {JUDGE_PATH};
                if (waived) args.push_back("--no-landlock");
                args.push_back(ATTACKER_PATH);
                args.push_back("fake-stderr");
                execute(args);
            },
            "3 4\n");
        if (waived) {
            EXPECT_EQ(o.status, 0);
            EXPECT_EQ(o.out, "NOT OK with 0 steps and error 5.0000000000\n");
            EXPECT_NE(o.err.find("without file-system confinement (Landlock)"), std::string::npos)
                << o.err;
        } else {
            EXPECT_EQ(o.status, 2);
            EXPECT_EQ(o.out, "");
            EXPECT_NE(o.err.find("this kernel offers no Landlock"), std::string::npos) << o.err;
        }
    }
}

} // namespace
