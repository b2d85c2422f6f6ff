// construct-judge's options: its rows of the option table (arguments.h), read into one plain value.
#include "options.h"
#include "arguments.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

bool readJudgeOptions(int argc, char **argv, JudgeOptions &o, std::string &why) {
    OptionValues v;
    std::vector<const char *> words; // none: the options come first
    int rest = 0;
    if (!readOptions(argc, argv, forJudge, Layout::leading, v, words, rest, why)) return false;
    if (v.has(OptionId::help)) return o.help = true, true;
    o.wallSeconds = v.seconds(OptionId::wallSeconds);
    o.trace = v.text(OptionId::trace);
    ConfinementSettings &c = o.confinement;
    c.cpuSeconds = long(v.integer(OptionId::cpuSeconds));
    c.memoryMiB = long(v.integer(OptionId::memoryMiB));
    c.tasks = long(v.integer(OptionId::tasks));
    c.processes = long(v.integer(OptionId::processes));
    for (const char *name : v.texts(OptionId::passEnv)) {
        if (!*name || std::strchr(name, '='))
            return why = "--pass-env takes a variable's name", false;
        if (c.passedCount == ConfinementSettings::maxAllowed)
            return why = "too many --pass-env names", false;
        c.passEnv[c.passedCount++] = name;
    }
    for (const char *path : v.texts(OptionId::allowRead)) {
        if (!*path) return why = "--allow-read takes a path", false;
        if (access(path, F_OK) != 0)
            return why = std::string("--allow-read ") + path + ": " + std::strerror(errno), false;
        if (c.allowedCount == ConfinementSettings::maxAllowed)
            return why = "too many --allow-read paths", false;
        c.allowRead[c.allowedCount++] = path;
    }
    c.box = !v.has(OptionId::noBox);
    c.limits = !v.has(OptionId::noLimits);
    c.seccomp = !v.has(OptionId::noSeccomp);
    c.landlock = !v.has(OptionId::noLandlock);
    if (v.has(OptionId::unconfined))
        c.box = c.limits = c.privileges = c.landlock = c.seccomp = false;
    o.showBox = v.has(OptionId::showBox);
    o.prepareBox = v.has(OptionId::prepareBox);
    if (v.has(OptionId::preparedBox)) c.preparedTree = int(v.integer(OptionId::preparedBox));
    if ((o.removeBoxes = v.has(OptionId::removeBoxes))) return true;
    if (rest >= argc) return why = "no strategy program given", false;
    o.program = argv + rest;
    return true;
}

void printJudgeUsage(std::FILE *out) {
    printUsage(out, forJudge,
               "usage: construct-judge [OPTION...] [--] PROGRAM [ARG...]\n"
               "Reads the target \"x y\" from standard input, runs PROGRAM as the strategy, which\n"
               "speaks the line protocol on its standard input and output, and prints one\n"
               "verdict line.\n");
}
