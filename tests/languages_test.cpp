// Strategies in each language, judged as a user first types the command, confined with no
// option; and the messages for what cannot be started, the options and the usage.
#include "child.h"

#include <chrono>
#include <fstream>
#include <grp.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>
#include <vector>

namespace {

const std::string marker = std::to_string(EXPECTED_MARKER);
const std::string examples = SOURCE_DIR "/examples/";
const char *const systemPath = "/usr/local/bin:/usr/bin:/bin";

Outcome judge(std::vector<std::string> args, const std::string &target = "0.5 0") {
    return runProgram(JUDGE_PATH, target + "\n", args);
}

// A file in /tmp itself, which every user shares, whatever TMPDIR names.
std::string tempFile(const std::string &name, const std::string &text, mode_t mode) {
    std::string path = "/tmp/construct-languages-" + name;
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

// The judge started in folder dir on the target, with the variables of env (NAME=VALUE) set,
// and how long it took.
Outcome judgeIn(const std::string &dir, std::vector<std::string> args, double &ms,
                const std::vector<std::string> &env = {}, const std::string &target = "0.5 0") {
    args.insert(args.begin(), JUDGE_PATH);
    auto start = std::chrono::steady_clock::now();
    Outcome o = inChild(
        [&] {
            for (const std::string &e : env) putenv(const_cast<char *>(e.c_str()));
            if (chdir(dir.c_str()) != 0) _exit(127);
            execute(args);
        },
        target + "\n");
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
// confined with no option; a runtime missing here is left out with a line, or fails the test
// where every language is required (languagesRequired). The time of one judging each is printed.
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
            if (languagesRequired())
                ADD_FAILURE() << l.name << " cannot run: not installed (Debian:" << missing
                              << "), and CONSTRUCT_REQUIRE_LANGUAGES=1 requires every language";
            else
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

// Writes each (path, text, mode) below dir, making the folders on the way: those right below it
// of mode 700, as mktemp -d makes them, the others as mkdir does.
void writeFiles(const std::string &dir,
                const std::vector<std::tuple<std::string, std::string, mode_t>> &files) {
    for (const auto &[path, text, mode] : files) {
        for (size_t slash = path.find('/'); slash != std::string::npos;
             slash = path.find('/', slash + 1))
            mkdir((dir + "/" + path.substr(0, slash)).c_str(),
                  path.find('/') == slash ? 0700 : 0755);
        std::ofstream(dir + "/" + path) << text;
        chmod((dir + "/" + path).c_str(), mode);
    }
}

// A strategy's second file, in each language: it reads the target and submits point 0.
const std::vector<std::tuple<std::string, std::string, mode_t>> layoutFiles = {
    {"py/helper.py",
     "import os, sys\n"
     "def go():\n"
     "    sys.stdin.readline()\n"
     "    print('done 0', flush=True)\n",
     0644},
    {"py/strat.py", "import helper\nhelper.go()\n", 0644},
    {"py/run.py", "#!/usr/bin/env python3\nimport helper\nhelper.go()\n", 0755},
    {"py/table.py",
     "import os\n"
     "open(os.path.join(os.path.dirname(__file__), 'table.txt')).read()\n"
     "open('table.txt').read()\n"
     "import helper\nhelper.go()\n",
     0644},
    {"py/table.txt", "1 2 3\n", 0644},
    {"py/pkg/__main__.py", "import helper\nhelper.go()\n", 0644},
    {"py/which.py",
     "#!/usr/bin/env python3\nimport sys\nsys.stderr.write('EXECUTABLE ' + sys.executable + "
     "'\\n')\nimport helper\nhelper.go()\n",
     0755},
    {"py/pinned/.python-version", "3.99.1\n", 0644},
    {"js/geom.js",
     "const rl = require('readline').createInterface({input: process.stdin});\n"
     "exports.go = () => rl.once('line', () => { console.log('done 0'); rl.close(); });\n",
     0644},
    {"js/strat.js", "require('./geom').go();\n", 0644},
    {"js/geom.mjs",
     "import readline from 'readline';\n"
     "export function go() {\n"
     "  const rl = readline.createInterface({input: process.stdin});\n"
     "  rl.once('line', () => { console.log('done 0'); rl.close(); });\n"
     "}\n",
     0644},
    {"js/strat.mjs", "import {go} from './geom.mjs';\ngo();\n", 0644},
    {"rb/lib.rb", "def go\n  $stdin.gets\n  puts 'done 0'\n  $stdout.flush\nend\n", 0644},
    {"rb/strat.rb", "require_relative 'lib'\ngo\n", 0644},
    {"php/lib.php", "<?php function go() { fgets(STDIN); echo \"done 0\\n\"; fflush(STDOUT); }\n",
     0644},
    {"php/strat.php", "<?php require __DIR__ . '/lib.php'; go();\n", 0644},
    {"sh/lib.sh", "go() { read -r target; echo 'done 0'; }\n", 0644},
    {"sh/strat.sh", "#!/bin/sh\n. \"$(dirname \"$0\")/lib.sh\"\ngo\n", 0755},
    {"java/src/Main.java",
     "public class Main { public static void main(String[] a) throws Exception { Geom.go(); } }\n",
     0644},
    {"java/src/Geom.java",
     "public class Geom {\n"
     "  public static void go() throws Exception {\n"
     "    new java.io.BufferedReader(new java.io.InputStreamReader(System.in)).readLine();\n"
     "    System.out.println(\"done 0\");\n"
     "    System.out.flush();\n"
     "  }\n"
     "}\n",
     0644},
    {"java/manifest.txt", "Class-Path: geom.jar\n", 0644},
};

// A pyenv of its own, as pyenv lays one out: its shim for python3, and two versions that are the
// system's python3 under other names.
std::string makePyenv(const std::string &root) {
    mkdir(root.c_str(), 0755);
    writeFiles(root,
               {{"shims/python3",
                 "#!/usr/bin/env bash\nset -e\n[ -n \"$PYENV_DEBUG\" ] && set -x\n\n"
                 "program=\"${0##*/}\"\n\nexport PYENV_ROOT=\"" +
                     root + "\"\nexec \"" + root + "/libexec/pyenv\" exec \"$program\" \"$@\"\n",
                 0755},
                {"version", "3.99.0\n", 0644}});
    for (const char *version : {"3.99.0", "3.99.1"}) {
        std::string bin = root + "/versions/" + version + "/bin";
        runProgram("/bin/mkdir", "", {"-p", bin});
        symlink(tool("python3").c_str(), (bin + "/python3").c_str());
    }
    return root + "/shims:" + systemPath;
}

// The layouts that authors use, a folder each (of mode 700, as mktemp -d makes it), each judged
// as typed: a second file beside the script in each language, a table read beside it, a package
// run with -m, a venv, Java's class path and a jar's manifest, and a pyenv's shim, whose version
// is the one started. Then, as another user (nobody), a few of them again.
TEST(Languages, EveryLayoutOfAStrategysFolderIsJudgedAsTyped) {
    char made[] = "/tmp/construct-layouts-XXXXXX", madePyenv[] = "/tmp/construct-pyenv-XXXXXX";
    ASSERT_NE(mkdtemp(made), nullptr);
    ASSERT_NE(mkdtemp(madePyenv), nullptr);
    const std::string dir = made, pyenv = madePyenv;
    writeFiles(dir, layoutFiles);
    const std::string shims = "PATH=" + makePyenv(pyenv);
    const std::string java = dir + "/java";
    struct Layout {
        std::string name;
        std::vector<std::string> needs;
        std::vector<std::vector<std::string>> builds; // in the layout's folder
        std::string in;                               // the folder it is typed in, below dir
        std::vector<std::string> typed, env = {};
        std::string says = ""; // on standard error
    } layouts[] = {
        {"Python: a helper module beside the script",
         {"python3"},
         {},
         "py",
         {"python3", "strat.py"}},
        {"Python: the same, by its #! line", {"python3"}, {}, "py", {"./run.py"}},
        {"Python: the script in a folder below", {"python3"}, {}, "", {"python3", "py/strat.py"}},
        {"Python: a table beside the script", {"python3"}, {}, "py", {"python3", "table.py"}},
        {"Python: a package run with -m", {"python3"}, {}, "py", {"python3", "-m", "pkg"}},
        {"Python: a venv of the system's python3",
         {"python3"},
         {{tool("python3"), "-m", "venv", "--without-pip", "venv"}},
         "py",
         {"venv/bin/python", "strat.py"}},
        {"Python: a venv outside the folder",
         {"python3"},
         {{tool("python3"), "-m", "venv", "--without-pip", dir + "/venv"}},
         "py",
         {dir + "/venv/bin/python3", "strat.py"}},
        {"Python: pyenv's shim, the global version",
         {"python3"},
         {},
         "py",
         {"python3", "which.py"},
         {shims},
         "EXECUTABLE " + pyenv + "/versions/3.99.0/bin/python3\n"},
        {"Python: pyenv's shim, PYENV_VERSION",
         {"python3"},
         {},
         "py",
         {"python3", "which.py"},
         {shims, "PYENV_VERSION=3.99.1"},
         "EXECUTABLE " + pyenv + "/versions/3.99.1/bin/python3\n"},
        {"Python: pyenv's shim, .python-version",
         {"python3"},
         {},
         "py/pinned",
         {"python3", "../which.py"},
         {shims},
         "EXECUTABLE " + pyenv + "/versions/3.99.1/bin/python3\n"},
        {"Python: pyenv's shim from a #!/usr/bin/env line",
         {"python3"},
         {},
         "py",
         {"./which.py"},
         {shims},
         "EXECUTABLE " + pyenv + "/versions/3.99.0/bin/python3\n"},
        {"Node.js: require('./geom')", {"node"}, {}, "js", {"node", "strat.js"}},
        {"Node.js: an .mjs import", {"node"}, {}, "js", {"node", "strat.mjs"}},
        {"Ruby: require_relative", {"ruby"}, {}, "rb", {"ruby", "strat.rb"}},
        {"PHP: require __DIR__", {"php"}, {}, "php", {"php", "strat.php"}},
        {"Bash: a second file sourced", {"bash"}, {}, "sh", {"bash", "strat.sh"}},
        {"sh: a second file sourced", {"sh"}, {}, "sh", {"./strat.sh"}},
        {"Java: java Main, from its folder",
         {"java", "javac", "jar"},
         {{tool("javac"), "-d", "geom", "src/Geom.java"},
          {tool("javac"), "-cp", "geom", "-d", "main", "src/Main.java"},
          {tool("jar"), "cf", "geom.jar", "-C", "geom", "."},
          {tool("jar"), "cf", "main.jar", "-C", "main", "."},
          {tool("jar"), "cfem", "app.jar", "Main", "manifest.txt", "-C", "main", "."},
          {"/bin/mkdir", "lib"},
          {"/bin/cp", "app.jar", "geom.jar", "lib/"},
          {"/bin/cp", "main/Main.class", "geom/Geom.class", "."}},
         "java",
         {"java", "Main"}},
        {"Java: two jars on the class path",
         {"java"},
         {},
         "java",
         {"java", "-cp", "main.jar:geom.jar", "Main"}},
        {"Java: -jar, its manifest naming a jar beside it",
         {"java"},
         {},
         "java",
         {"java", "-jar", "app.jar"}},
        {"Java: a class path of a jar whose manifest names another",
         {"java", "zlib"}, // jar deflates the manifest
         {},
         "java",
         {"java", "-cp", "lib/app.jar", "Main"}},
    };
    std::printf("%-58s %s\n", "layout", "as typed");
    for (const Layout &l : layouts) {
        std::string typed;
        for (const std::string &w : l.typed) typed += (typed.empty() ? "" : " ") + w;
        SCOPED_TRACE(l.name + ": " + typed);
        std::string missing;
        for (const std::string &need : l.needs)
            if (need == "zlib" ? !JUDGE_INFLATES : tool(need).empty()) missing += " " + need;
        if (!missing.empty()) {
            std::printf("%-58s skipped: not installed:%s\n", l.name.c_str(), missing.c_str());
            continue;
        }
        std::string folder = dir + (l.in.empty() ? "" : "/" + l.in);
        bool built = true;
        for (const auto &b : l.builds) built = built && build(folder, b);
        EXPECT_TRUE(built);
        double ms;
        Outcome o = judgeIn(folder, l.typed, ms, l.env, "0 0");
        EXPECT_EQ(o.out, marker + " 1.0000000000\n") << o.err;
        EXPECT_EQ(o.status, 0);
        EXPECT_NE(o.err.find(l.says), std::string::npos) << o.err;
        EXPECT_EQ(o.err.find("the box held"), std::string::npos) << o.err; // it submitted
        std::printf("%-58s %s\n", l.name.c_str(), typed.c_str());
    }
    // As another user: the folder is theirs, and the box stands in a user namespace.
    if (geteuid() == 0 && nobodyMay({{JUDGE_PATH, X_OK}})) {
        runProgram("/bin/chown", "", {"-R", "65534:65534", dir});
        for (const auto &run : std::vector<std::pair<std::string, std::vector<std::string>>>{
                 {"py", {"python3", "strat.py"}},
                 {"sh", {"bash", "strat.sh"}},
                 {"java", {"java", "-cp", "lib/app.jar", "Main"}}}) {
            const std::string folder = dir + "/" + run.first;
            std::vector<std::string> typed = run.second;
            if (tool(typed[0]).empty() || (typed[0] == "java" && !JUDGE_INFLATES)) continue;
            SCOPED_TRACE("as nobody: " + typed[0]);
            typed.insert(typed.begin(), JUDGE_PATH);
            Outcome o = inChild(
                [&] {
                    if (setgroups(0, nullptr) != 0 || setresgid(65534, 65534, 65534) != 0 ||
                        setresuid(65534, 65534, 65534) != 0 || chdir(folder.c_str()) != 0)
                        _exit(99);
                    execute(typed);
                },
                "0 0\n");
            EXPECT_EQ(o.out, marker + " 1.0000000000\n") << o.err;
            EXPECT_EQ(o.err.find("no box here"), std::string::npos) << o.err;
        }
    } else {
        std::printf("as another user: skipped (not root, or nobody cannot run the judge here)\n");
    }
    for (const std::string &d : {dir, pyenv})
        EXPECT_EQ(runProgram("/bin/rm", "", {"-rf", d}).status, 0);
}

// A run that ends without submitting says, last, which folders of the strategy's the box held;
// --show-box lists what the box would hold, and why, without judging; and a folder that is never
// held whole says to give the strategy a folder of its own.
TEST(Languages, TheJudgeSaysWhatTheBoxHolds) {
    char made[] = "/tmp/construct-held-XXXXXX";
    ASSERT_NE(mkdtemp(made), nullptr);
    const std::string dir = made;
    writeFiles(dir,
               {{"missing.py", "import helper\n", 0644}, {"strat.py", "print('done 0')\n", 0644}});
    double ms;
    Outcome o = judgeIn(dir, {"python3", "missing.py"}, ms);
    EXPECT_EQ(o.out, "NOT OK: no answer: the strategy exited with status 1\n") << o.err;
    const std::string held = "judge: the box held, of the strategy's: " + dir +
                             " (the strategy's folder: that of python3's first file argument); "
                             "--allow-read PATH adds others\n";
    ASSERT_GE(o.err.size(), held.size()) << o.err;
    EXPECT_EQ(o.err.substr(o.err.size() - held.size()), held) << o.err;

    Outcome shown = inChild(
        [&] {
            if (chdir(dir.c_str()) != 0) _exit(127);
            execute({JUDGE_PATH, "--show-box", "python3", "strat.py"});
        },
        "");
    EXPECT_EQ(shown.status, 0) << shown.err;
    EXPECT_EQ(shown.out.rfind("runs /usr/bin/python3: python3 strat.py\n", 0), 0u) << shown.out;
    for (const std::string &entry : std::vector<std::string>{
             "\n  /usr  folder, read, run: the system's programs\n",
             "\n  /dev/null  device, read, write: a device\n",
             "\n  " + dir + "  " + (geteuid() == 0 ? "own folder" : "folder") +
                 ", read: the strategy's folder: that of python3's first file argument"})
        EXPECT_NE(shown.out.find(entry), std::string::npos) << entry << " in\n" << shown.out;
    EXPECT_EQ(shown.out.find(marker), std::string::npos) << shown.out;

    Outcome shared = judge({"--show-box", tempFile("shared.sh", "#!/bin/sh\n", 0755)});
    EXPECT_EQ(shared.status, 0) << shared.err;
    EXPECT_NE(shared.out.find("judge: /tmp, the strategy's folder: the script's, is not held "
                              "whole (every user shares it): the box holds only the files that "
                              "the command names; give the strategy a folder of its own\n"),
              std::string::npos)
        << shared.out;
    EXPECT_EQ(runProgram("/bin/rm", "", {"-rf", dir}).status, 0);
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
    std::string notExecutable = tempFile("not-executable.py", "#!/usr/bin/env python3\n", 0644),
                ownInterpreted = tempFile("own-interpreter.py", "#!" + own + "\n", 0755);
    struct Case {
        std::string program, says;
    } cases[] = {
        {notExecutable, "it is not executable (chmod +x " + notExecutable +
                            "), or name its interpreter: construct-judge python3 " + notExecutable},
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
        {ownInterpreted,
         "its #! line names " + own +
             ", which is not in the system's program folders (/usr, /bin): name it yourself, "
             "for instance construct-judge " +
             own + " " + ownInterpreted},
    };
    for (const Case &c : cases) {
        Outcome o = judge({c.program});
        EXPECT_EQ(o.status, 2) << c.program;
        EXPECT_EQ(o.out, "");
        EXPECT_NE(o.err.find("construct-judge: cannot start " + c.program + ": " + c.says),
                  std::string::npos)
            << o.err;
    }
    // Tools that compile when they run, on PATH as their users have them, and a pyenv's shim whose
    // version is not installed: each refused with the commands to type instead.
    char made[] = "/tmp/construct-tools-XXXXXX";
    ASSERT_NE(mkdtemp(made), nullptr);
    const std::string dir = made, pyenv = dir + "/pyenv";
    writeFiles(dir, {{"bin/go", "#!/bin/sh\n", 0755},
                     {"bin/cargo", "#!/bin/sh\n", 0755},
                     {"bin/runghc", "#!/bin/sh\n", 0755},
                     {"Cargo.toml", "[package]\nname = \"mine\"\nversion = \"0.1.0\"\n", 0644},
                     {"strat.py", "", 0644},
                     {"run.py", "#!/usr/bin/env python3\n", 0755}});
    const std::string tools = "PATH=" + dir + "/bin:" + systemPath,
                      shims = "PATH=" + makePyenv(pyenv);
    struct Typed {
        std::vector<std::string> typed, env;
        std::string says;
    } commands[] = {
        {{"go", "run", "."},
         {tools},
         "go: go run compiles the program each time it runs, which needs a cache and a home that "
         "it can write, and nothing in the box is writable: build it first, go build -o strategy "
         "., then judge the result: construct-judge ./strategy\n"},
        {{"cargo", "run", "--release", "--", "fast"},
         {tools},
         "cargo: cargo run compiles the program each time it runs, which needs a cache and a home "
         "that it can write, and nothing in the box is writable: build it first, cargo build "
         "--release, then judge the result: construct-judge ./target/release/mine fast\n"},
        {{"runghc", "Main.hs"},
         {tools},
         "runghc: runghc compiles the program each time it runs, which needs a cache and a home "
         "that it can write, and nothing in the box is writable: build it first, ghc -O -o "
         "strategy Main.hs, then judge the result: construct-judge ./strategy\n"},
        {{"python3", "strat.py"},
         {shims, "PYENV_VERSION=3.98.0"},
         "python3: python3 on PATH is pyenv's shim " + pyenv +
             "/shims/python3, and the version it asks for, 3.98.0 (set by PYENV_VERSION), has no "
             "python3 in " +
             pyenv +
             "/versions: name the interpreter that you mean, for instance construct-judge "
             "\"$(pyenv which python3)\" strat.py\n"},
        {{"./run.py", "fast"},
         {shims, "PYENV_VERSION=3.98.0"},
         "./run.py: python3 on PATH is pyenv's shim " + pyenv +
             "/shims/python3, and the version it asks for, 3.98.0 (set by PYENV_VERSION), has no "
             "python3 in " +
             pyenv +
             "/versions: name the interpreter that you mean, for instance construct-judge "
             "\"$(pyenv which python3)\" ./run.py fast\n"},
    };
    for (const Typed &c : commands) {
        SCOPED_TRACE(c.typed[0]);
        double ms;
        Outcome o = judgeIn(dir, c.typed, ms, c.env);
        EXPECT_EQ(o.status, 2);
        EXPECT_EQ(o.out, "");
        EXPECT_EQ(o.err, "construct-judge: cannot start " + c.says);
    }
    EXPECT_EQ(runProgram("/bin/rm", "", {"-rf", dir}).status, 0);
}

TEST(Languages, OptionsAndUsageSayWhatIsWrong) {
    Outcome help = judge({"--help"});
    EXPECT_EQ(help.status, 0);
    for (const char *option :
         {"--help", "--wall-seconds", "--trace", "--cpu-seconds", "--memory-mib", "--tasks",
          "--processes", "--allow-read", "--pass-env", "--no-limits", "--no-seccomp",
          "--no-landlock", "--unconfined", "--show-box"})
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
