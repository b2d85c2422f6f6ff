// Strategies in each language, judged as a user first types the command, confined with no
// option; and the messages for what cannot be started, the options and the usage.
#include "child.h"

#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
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

// Every command in the table, as typed; a runtime missing here is left out.
TEST(Languages, EachIsJudgedConfinedAsTyped) {
    std::vector<std::vector<std::string>> commands = {
        {"python3", examples + "bisector.py"},
        {examples + "bisector.py"},
        {"perl", examples + "bisector.pl"},
        {"bash", examples + "bisector.sh"},
        {"sh", examples + "bisector.sh"},
        {examples + "bisector.sh"},
        {MIDPOINT_STRATEGY_PATH},
    };
    if (*NODE_PATH) commands.push_back({"node", examples + "bisector.js"});
    if (*NODE_PATH) commands.push_back({examples + "bisector.js"});
    if (*JAVAC_PATH) {
        // A class folder, a jar and the source file itself.
        std::string classes = testing::TempDir() + "bisector-classes",
                    jar = testing::TempDir() + "bisector.jar";
        ASSERT_EQ(runProgram(JAVAC_PATH, "", {"-d", classes, examples + "Bisector.java"}).status,
                  0);
        ASSERT_EQ(runProgram(JAR_PATH, "", {"cfe", jar, "Bisector", "-C", classes, "."}).status, 0);
        chmod(classes.c_str(), 0755);
        chmod((classes + "/Bisector.class").c_str(), 0644);
        chmod(jar.c_str(), 0644);
        commands.push_back({"java", "-cp", classes, "Bisector"});
        commands.push_back({"java", "-jar", jar});
        commands.push_back({"java", examples + "Bisector.java"});
    }
    for (const auto &c : commands) {
        SCOPED_TRACE(c[0] + " " + (c.size() > 1 ? c[1] : ""));
        Outcome o = judge(c);
        EXPECT_EQ(o.out, marker + " 1.0000000000\n") << o.err;
        EXPECT_EQ(o.status, 0);
        EXPECT_EQ(o.err.find("runs without"), std::string::npos) << o.err; // confined
    }
}

TEST(Languages, WhatCannotBeStartedSaysWhatToDo) {
    std::string shim = tempFile("shim", "#!/bin/sh\nexec python3 \"$@\"\n", 0755);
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
    for (const char *option : {"--help", "--wall-seconds", "--trace", "--cpu-seconds",
                               "--memory-mib", "--tasks", "--allow-read", "--pass-env",
                               "--no-limits", "--no-seccomp", "--no-landlock", "--unconfined"})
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
