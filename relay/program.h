// What construct-judge starts for the command a user typed, as the user's shell would run it: the
// program found on PATH (a version manager's shim as the interpreter it starts), or, for a script,
// the interpreter that its #! line names, started with the script in its place; what of the
// strategy's the box holds for it, and why; and, when nothing can be started, a message that says
// what to do.
#pragma once

#include "box.h"

#include <string>
#include <vector>

struct Command {
    std::string file;               // the absolute path executed
    std::vector<std::string> argv;  // its arguments, from argv[0] on
    std::vector<Grant> grants;      // what the box holds of the strategy's
    std::vector<std::string> paths; // every argument (or piece of a colon-separated list) that
                                    // names an existing path, for a note where one stays outside
    std::vector<std::string> notes; // lines for the judge's standard error, without "judge: "
};

// What to execute for argv (PROGRAM ARG...), as described above: the strategy's folder whole (a
// program of its own: its folder; one of the system's or of an installation, an interpreter, env,
// java or the kotlin runner: the folder of its first file argument, or the working directory
// where it names none), the files the command names, Java's class path and the Class-Path of a
// jar's manifest, and an interpreter's installation. False, with the reason in why, when there
// is nothing that can be started, or the command compiles when it runs. Only regular files are
// opened, never blocking, and only their heads are read.
bool resolveCommand(char **argv, Command &c, std::string &why);

// Whether file is a regular file that this process may execute.
bool isExecutable(const std::string &file);

// The first executable file called name in the folders of dirs (a PATH: an empty entry is the
// current folder), as an absolute path from here, leaving out the folder skip; "" for none.
std::string search(const std::string &name, const char *dirs, const std::string &here,
                   const std::string &skip = "");

// The folders searched for a program where the caller's environment has no PATH, and the box's
// PATH: the system's.
extern const char *const safePath;
