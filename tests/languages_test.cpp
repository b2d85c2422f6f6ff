// Strategies in each language, judged as a user first types the command, confined with no
// option; and the messages for what cannot be started, the options and the usage.
#include "child.h"

#include <chrono>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

const std::string marker = std::to_string(EXPECTED_MARKER);
const std::string examples = SOURCE_DIR "/examples/";

Outcome judge(std::vector<std::string> args, const std::string &target = "0.5 0") {
    return runProgram(JUDGE_PATH, target + "\n", args);
}

std::string tempFile(const std::string &name, const std::string &text, mode_t mode) {
    std::string path = testing::TempDir() + name;
    std::ofstream(path) << text;
    chmod(path.c_str(), mode);
    return path;
}

// The system's program called name, or "" where it is not installed.
std::string tool(const std::string &name) {
    for (const char *dir : {"/usr/bin/", "/bin/"})
        if (access((dir + name).c_str(), X_OK) == 0) return dir + name;
    return "";
}

// Runs command in folder dir (its output thrown away); true when it succeeds.
bool build(const std::string &dir, std::vector<std::string> command) {
    Outcome o = inChild([&] {
        if (chdir(dir.c_str()) != 0) _exit(127);
        execute(command);
    });
    if (o.status != 0)
        std::printf("building with %s failed:\n%s", command[0].c_str(), o.err.c_str());
    return o.status == 0;
}

// The judge started in folder dir on the target, and how long it took.
Outcome judgeIn(const std::string &dir, std::vector<std::string> args, double &ms) {
    args.insert(args.begin(), JUDGE_PATH);
    auto start = std::chrono::steady_clock::now();
    Outcome o = inChild(
        [&] {
            if (chdir(dir.c_str()) != 0) _exit(127);
            execute(args);
        },
        "0.5 0\n");
    ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    return o;
}

struct Language {
    std::string name;
    std::vector<std::string> needs; // the system's programs it needs, and its Debian package
    std::vector<std::vector<std::string>> builds, runs; // in the strategy's folder
};

// Each language as its user types the command, in a folder of mode 700 (as mktemp -d makes it),
// confined with no option; a runtime missing here is left out with a line. The time of one
// judging each is printed.
TEST(Languages, EachIsJudgedConfinedAsTyped) {
    char made[] = "/tmp/construct-languages-XXXXXX";
    ASSERT_NE(mkdtemp(made), nullptr);
    const std::string dir = made;
    for (const char *f :
         {"bisector.py", "bisector.pl", "bisector.sh", "bisector_tools.sh", "bisector.js",
          "Bisector.java", "bisector.rb", "bisector.php", "bisector.lua", "bisector.go",
          "bisector.rs", "bisector.c", "bisector.cpp", "Bisector.hs", "Bisector.kt"}) {
        std::ifstream from(examples + f, std::ios::binary);
        std::ofstream to(dir + "/" + f, std::ios::binary);
        to << from.rdbuf();
        struct stat st;
        stat((examples + f).c_str(), &st);
        chmod((dir + "/" + f).c_str(), st.st_mode & 0777);
    }
    // A script that only its owner may read: as root the judge copies it into the box.
    {
        std::ifstream from(examples + "bisector.py");
        std::ofstream(dir + "/private.py") << from.rdbuf();
        chmod((dir + "/private.py").c_str(), 0600);
    }
    const std::string hs = "-outputdir=" + dir + "/hs", go = "GOCACHE=" + dir + "/go-cache";
    const Language languages[] = {
        {"Python 3",
         {"python3:python3"},
         {},
         {{"python3", "bisector.py"},
          {"./bisector.py"},
          {"/usr/bin/env", "python3", "bisector.py"},
          {"python3", dir + "/private.py"}}},
        {"PyPy 3", {"pypy3:pypy3"}, {}, {{"pypy3", "bisector.py"}}},
        {"Perl", {"perl:perl"}, {}, {{"perl", "bisector.pl"}}},
        {"Ruby", {"ruby:ruby"}, {}, {{"ruby", "bisector.rb"}, {"./bisector.rb"}}},
        {"PHP", {"php:php-cli"}, {}, {{"php", "bisector.php"}, {"./bisector.php"}}},
        {"Lua 5.4", {"lua5.4:lua5.4"}, {}, {{"lua5.4", "bisector.lua"}, {"./bisector.lua"}}},
        {"Node.js", {"node:nodejs"}, {}, {{"node", "bisector.js"}, {"./bisector.js"}}},
        {"Java",
         {"java:default-jdk-headless", "javac:default-jdk-headless", "jar:default-jdk-headless"},
         {{tool("javac"), "-d", "classes", "Bisector.java"},
          {tool("jar"), "cfe", "bisector.jar", "Bisector", "-C", "classes", "."}},
         {{"java", "-cp", "classes", "Bisector"},
          {"java", "-jar", "bisector.jar"},
          {"java", "Bisector.java"}}},
        {"Kotlin",
         {"kotlinc:kotlin", "kotlin:kotlin", "java:default-jdk-headless"},
         {{tool("kotlinc"), "Bisector.kt", "-include-runtime", "-d", "bisector-kt.jar"}},
         {{"java", "-jar", "bisector-kt.jar"}, {"kotlin", "bisector-kt.jar"}}},
        {"Bash with awk, bc and cat",
         {"bash:bash", "awk:mawk", "bc:bc", "cat:coreutils"},
         {},
         {{"bash", "bisector_tools.sh"}, {"./bisector_tools.sh"}}},
        {"Bash and sh",
         {"bash:bash", "sh:dash"},
         {},
         {{"bash", "bisector.sh"}, {"sh", "bisector.sh"}, {"./bisector.sh"}}},
        {"Go",
         {"go:golang-go", "env:coreutils"},
         {{tool("env"), go, tool("go"), "build", "-o", "bisector-go", "bisector.go"}},
         {{"./bisector-go"}}},
        {"Rust",
         {"rustc:rustc"},
         {{tool("rustc"), "-O", "-o", "bisector-rs", "bisector.rs"}},
         {{"./bisector-rs"}}},
        {"C",
         {"gcc:gcc"},
         {{tool("gcc"), "-O2", "-o", "bisector-c", "bisector.c"},
          {tool("gcc"), "-O2", "-static", "-o", "bisector-c-static", "bisector.c"}},
         {{"./bisector-c"}, {"./bisector-c-static"}}},
        {"C++",
         {"g++:g++"},
         {{tool("g++"), "-O2", "-o", "bisector-cpp", "bisector.cpp"},
          {tool("g++"), "-O2", "-static", "-o", "bisector-cpp-static", "bisector.cpp"}},
         {{"./bisector-cpp"}, {"./bisector-cpp-static"}, {MIDPOINT_STRATEGY_PATH}}},
        {"Haskell (GHC)",
         {"ghc:ghc"},
         {{tool("ghc"), "-O", hs, "-o", "bisector-hs", "Bisector.hs"},
          {tool("ghc"), "-O", "-threaded", hs + "-threaded", "-o", "bisector-hs-threaded",
           "Bisector.hs"}},
         {{"./bisector-hs"}, {"./bisector-hs-threaded"}}},
    };
    std::printf("%-26s %9s  %s\n", "language", "judging", "command");
    for (const Language &l : languages) {
        SCOPED_TRACE(l.name);
        std::string missing;
        for (const std::string &need : l.needs)
            if (tool(need.substr(0, need.find(':'))).empty())
                missing += " " + need.substr(need.find(':') + 1);
        if (!missing.empty()) {
            std::printf("%-26s skipped: not installed (Debian:%s)\n", l.name.c_str(),
                        missing.c_str());
            continue;
        }
        bool built = true;
        for (const auto &b : l.builds) built = built && build(dir, b);
        EXPECT_TRUE(built);
        if (!built) continue;
        for (const auto &r : l.runs) {
            std::string typed;
            for (const std::string &w : r) typed += (typed.empty() ? "" : " ") + w;
            SCOPED_TRACE(typed);
            double ms;
            Outcome o = judgeIn(dir, r, ms);
            EXPECT_EQ(o.out, marker + " 1.0000000000\n") << o.err;
            EXPECT_EQ(o.status, 0);
            // Confined in a box of its own: no layer left out, none missing.
            EXPECT_EQ(o.err.find("runs without"), std::string::npos) << o.err;
            EXPECT_EQ(o.err.find("no box here"), std::string::npos) << o.err;
            std::printf("%-26s %6.1f ms  %s\n", l.name.c_str(), ms, typed.c_str());
        }
    }
    Outcome cleaned = runProgram("/bin/rm", "", {"-rf", dir});
    EXPECT_EQ(cleaned.status, 0);
}

TEST(Languages, WhatCannotBeStartedSaysWhatToDo) {
    std::string shim = tempFile("shim", "#!/bin/sh\nexec python3 \"$@\"\n", 0755);
    // What is not a regular file is refused before it is opened: a FIFO would block the judge.
    std::string fifo = testing::TempDir() + "strategy-fifo";
    unlink(fifo.c_str());
    ASSERT_EQ(mkfifo(fifo.c_str(), 0755), 0);
    std::string own = tempFile("own-python3", "", 0755); // an interpreter outside /usr and /bin
    {
        std::ifstream from(tool("python3"), std::ios::binary);
        std::ofstream(own, std::ios::binary) << from.rdbuf();
    }
    struct Case {
        std::string program, says;
    } cases[] = {
        {tempFile("not-executable.py", "#!/usr/bin/env python3\n", 0644),
         "it is not executable (chmod +x " + testing::TempDir() +
             "not-executable.py), or name its interpreter: construct-judge python3 " +
             testing::TempDir() + "not-executable.py"},
        {tempFile("through-a-shim.py", "#!" + shim + "\n", 0755),
         "its #! line names " + shim +
             ", itself a script (a version manager's shim?), which confinement cannot start: "
             "name the interpreter itself"},
        {tempFile("windows.py", "#!/usr/bin/python3\r\nprint()\r\n", 0755),
         "its #! line ends with a carriage return"},
        {tempFile("plain.txt", "done 0\n", 0755),
         "it is neither a program (ELF) nor a script with a #! line: name its interpreter"},
        {"no-such-strategy",
         "not found on PATH (./no-such-strategy names a file in the current folder)"},
        {tempFile("unknown-env.py", "#!/usr/bin/env no-such-interpreter\n", 0755),
         "its #! line asks env for no-such-interpreter"},
        {fifo, "it is not a regular file (a FIFO or a device?), so not a program"},
        {"/dev/ptmx", "it is not a regular file (a FIFO or a device?), so not a program"},
        {tempFile("fifo-interpreter.py", "#!" + fifo + "\n", 0755),
         "its #! line names " + fifo + ", which is not a program that can be started"},
        {tempFile("own-interpreter.py", "#!" + own + "\n", 0755),
         "its #! line names " + own +
             ", which is not in the system's program folders (/usr, /bin): name it yourself, "
             "for instance construct-judge " +
             own + " " + testing::TempDir() + "own-interpreter.py"},
    };
    for (const Case &c : cases) {
        Outcome o = judge({c.program});
        EXPECT_EQ(o.status, 2) << c.program;
        EXPECT_EQ(o.out, "");
        EXPECT_NE(o.err.find("construct-judge: cannot start " + c.program + ": " + c.says),
                  std::string::npos)
            << o.err;
    }
}

TEST(Languages, OptionsAndUsageSayWhatIsWrong) {
    Outcome help = judge({"--help"});
    EXPECT_EQ(help.status, 0);
    for (const char *option :
         {"--help", "--wall-seconds", "--trace", "--cpu-seconds", "--memory-mib", "--tasks",
          "--processes", "--allow-read", "--pass-env", "--no-limits", "--no-seccomp",
          "--no-landlock", "--unconfined"})
        EXPECT_NE(help.out.find(std::string("  ") + option), std::string::npos) << option;
    Outcome unknown = judge({"--fast", MIDPOINT_STRATEGY_PATH});
    EXPECT_EQ(unknown.status, 2);
    EXPECT_EQ(unknown.err.rfind("construct-judge: unknown option --fast\n", 0), 0u) << unknown.err;
    Outcome path = judge({"--allow-read", "/no/such/folder", MIDPOINT_STRATEGY_PATH});
    EXPECT_EQ(path.status, 2);
    EXPECT_EQ(path.err.rfind("construct-judge: --allow-read /no/such/folder: No such file", 0), 0u)
        << path.err;
}

} // namespace
