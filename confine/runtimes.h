// What each language's runtime needs beyond a native program, as data: one row a runtime, chosen
// by the file name of the program that is started. Each row widens the confinement only by what
// that runtime needs at start-up and in a strategy's work, and says why.
#pragma once

#include "filter.h"

#include <string>
#include <vector>

// How a runtime names the files of the strategy on its command line.
enum class Scripts {
    none,      // a native program: the program itself
    firstFile, // the first argument that is not an option and names a file
    java,      // -cp/-classpath/--class-path, -jar, a source file, or else the current folder
};

struct Runtime {
    const char *name;  // for messages and the documentation
    const char *files; // the program files it matches, separated by spaces; "python3*" a prefix
    Scripts scripts;   //
    bool scriptFolder; // the script's folder is readable too (imports, the class path)
    const char *reads; // what it reads at start-up, separated by spaces; a "*" ends a prefix
    std::vector<Rule> calls; // rules before the common ones, which they replace for their calls
    bool forks;              // may start processes, counted in the task limit as threads are
    long tasks;              // its task limit when no --tasks is given (0: the common default)
    const char *environment; // variables set for it, "NAME=value" separated by '\n'; {memory}
                             // stands for the memory limit in MiB
    const char *why;         // what each widening is for
};

// The row for the program file at path (resolved, so that python3 is python3.11); the native
// row when no other matches.
const Runtime &runtimeFor(const std::string &path);

// Every row, the native one first.
const std::vector<Runtime> &runtimes();

// The files and folders that the runtime's command line names as the strategy's: argv is the
// whole command, its program first.
std::vector<std::string> strategyFiles(const Runtime &r, const std::vector<std::string> &argv);

// The paths that a row's reads stand for on this machine (a prefix expanded to what exists).
std::vector<std::string> expandReads(const char *reads);
