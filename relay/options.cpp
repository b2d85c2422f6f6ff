// construct-judge's options: one table gives getopt_long its names and the usage its lines.
#include "options.h"
#include "arguments.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {

enum Id {
    help,
    wallSeconds,
    trace,
    cpuSeconds,
    memoryMiB,
    tasks,
    processes,
    allowRead,
    passEnv,
    noBox,
    noLimits,
    noSeccomp,
    noLandlock,
    unconfined,
    count
};

struct Entry {
    Id id;
    const char *name;
    const char *value; // what the usage calls its value; null for an option without one
    const char *help;  // its lines in the usage
};

const Entry entries[] = {
    {help, "help", nullptr, "print this and exit"},
    {wallSeconds, "wall-seconds", "S",
     "end a strategy that has not answered after S seconds (default 10)"},
    {trace, "trace", "FILE", "write the construction's records to FILE"},
    {cpuSeconds, "cpu-seconds", "N",
     "CPU time of the strategy's processes together, and of each\n(default 10)"},
    {memoryMiB, "memory-mib", "N",
     "memory that the strategy's processes write, together, in MiB\n(default 1024)"},
    {tasks, "tasks", "N", "threads and processes of the strategy alive at once (default 64)"},
    {processes, "processes", "N", "processes of the strategy alive at once (default 8)"},
    {allowRead, "allow-read", "PATH",
     "put PATH in the strategy's box, read-only (a file, or a folder and all\nin it)"},
    {passEnv, "pass-env", "NAME", "pass the variable NAME of this environment to the strategy"},
    {noBox, "no-box", nullptr,
     "no box of its own: the strategy sees the machine's files, as far as\nLandlock lets it, and "
     "the machine's processes"},
    {noLimits, "no-limits", nullptr, "no resource limits"},
    {noSeccomp, "no-seccomp", nullptr, "no system-call filter"},
    {noLandlock, "no-landlock", nullptr, "no Landlock rules (also where the kernel has none)"},
    {unconfined, "unconfined", nullptr,
     "none of the layers, for debugging: the strategy can do what you can"},
};
static_assert(sizeof entries / sizeof *entries == count, "an entry for every option");

// Above the characters and 1, which getopt_long returns for other things.
const int firstVal = 256;

bool positive(const char *value, long most, long &out) {
    if (!value) return false;
    char *end;
    errno = 0;
    long v = std::strtol(value, &end, 10);
    if (*end || errno || v < 1 || v > most) return false;
    out = v;
    return true;
}

// Takes option id with its value (null where it has none, or where it is missing); false, with
// why, when it cannot be taken.
bool take(Id id, const char *value, JudgeOptions &o, std::string &why) {
    ConfinementSettings &c = o.confinement;
    switch (id) {
    case help:
        o.help = true;
        return true;
    case wallSeconds: {
        char *end = nullptr;
        double s = value ? std::strtod(value, &end) : NAN;
        if (!value || *end || !(s > 0 && s <= 1e6))
            return why = "--wall-seconds takes a number of seconds above 0, up to 1e6", false;
        o.wallSeconds = s;
        return true;
    }
    case trace:
        if (!value) return why = "--trace takes a file name", false;
        o.trace = value;
        return true;
    case cpuSeconds:
        return positive(value, 86400, c.cpuSeconds) ||
               (why = "--cpu-seconds takes 1 to 86400", false);
    case memoryMiB:
        return positive(value, 1 << 20, c.memoryMiB) ||
               (why = "--memory-mib takes 1 to 1048576", false);
    case tasks:
        return positive(value, 4096, c.tasks) || (why = "--tasks takes 1 to 4096", false);
    case processes:
        return positive(value, 4096, c.processes) || (why = "--processes takes 1 to 4096", false);
    case passEnv:
        if (!value || !*value || std::strchr(value, '='))
            return why = "--pass-env takes a variable's name", false;
        if (c.passedCount == ConfinementSettings::maxAllowed)
            return why = "too many --pass-env names", false;
        c.passEnv[c.passedCount++] = value;
        return true;
    case allowRead:
        if (!value || !*value) return why = "--allow-read takes a path", false;
        if (access(value, F_OK) != 0)
            return why = std::string("--allow-read ") + value + ": " + std::strerror(errno), false;
        if (c.allowedCount == ConfinementSettings::maxAllowed)
            return why = "too many --allow-read paths", false;
        c.allowRead[c.allowedCount++] = value;
        return true;
    case noBox:
        c.box = false;
        return true;
    case noLimits:
        c.limits = false;
        return true;
    case noSeccomp:
        c.seccomp = false;
        return true;
    case noLandlock:
        c.landlock = false;
        return true;
    case unconfined:
        c.box = c.limits = c.privileges = c.landlock = c.seccomp = false;
        return true;
    case count:
        break;
    }
    return why = "unknown option", false;
}

} // namespace

bool readJudgeOptions(int argc, char **argv, JudgeOptions &o, std::string &why) {
    option options[count + 1] = {};
    for (const Entry &e : entries)
        options[e.id] = {e.name, e.value ? required_argument : no_argument, nullptr,
                         firstVal + e.id};
    optind = 1;
    const char *word = nullptr;
    for (int c; (c = nextOption(argc, argv, "+:", options, word)) != -1;) {
        if (c == '?') return why = std::string("unknown option ") + word, false;
        if (!take(Id(c - firstVal), optarg, o, why)) return false;
        if (o.help) return true;
    }
    if (optind >= argc) return why = "no strategy program given", false;
    o.program = argv + optind;
    return true;
}

void printJudgeUsage(std::FILE *out) {
    std::fputs("usage: construct-judge [OPTION...] [--] PROGRAM [ARG...]\n"
               "Reads the target \"x y\" from standard input, runs PROGRAM as the strategy, "
               "which\nspeaks the line protocol on its standard input and output, and prints "
               "one\nverdict line.\n",
               out);
    const int column = 21; // where every option's lines begin
    for (const Entry &e : entries) {
        std::string head =
            std::string("  --") + e.name + (e.value ? std::string(" ") + e.value : "");
        std::fprintf(out, "%-*s", column, (head + "  ").c_str());
        for (const char *p = e.help; *p; ++p)
            if (*p == '\n')
                std::fprintf(out, "\n%*s", column, "");
            else
                std::fputc(*p, out);
        std::fputc('\n', out);
    }
}
