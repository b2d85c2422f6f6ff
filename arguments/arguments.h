// Command lines, as every program here reads them: one table of the options of construct-judge,
// construct-interactor and construct-evaluate, each row an option's name, its value's kind and
// bounds, its default and its lines in the usage; one reader that checks each value by its row;
// one printer of the usage. getopt_long reads the words, under two rules of its own: an option is
// known by its whole name only, so that an option added later never changes what a command line
// meant; and an option whose value is missing is told as such, so that the program says what the
// value should be. Each program words its own messages and chooses its own exit status.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// Every option, in the order of the table below.
enum class OptionId {
    help,
    // construct-judge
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
    showBox,
    prepareBox,
    preparedBox,
    removeBoxes,
    // construct-interactor
    scoreFile,
    noScore,
    maxSteps,
    transcript,
    cms,
    // construct-evaluate
    runSeconds,
    program,
    judge,
    count
};

// The programs that read an option, any of them together.
enum : unsigned { forJudge = 1, forInteractor = 2, forEvaluate = 4 };

// What an option's value must be.
enum class Takes {
    nothing, // no value
    integer, // a decimal integer within the row's bounds
    seconds, // a number of seconds above 0, up to mostSeconds
    text,    // any word
    choice   // one of the row's words
};

// The longest wall limit that a program here takes, in seconds.
const double mostSeconds = 1e6;

struct OptionRow {
    OptionId id;
    unsigned programs;
    const char *name; // --name
    Takes takes;
    const char *value;     // the usage's word for the value; a choice's words, '|' between them
    long long least, most; // an integer's bounds
    const char *fallback;  // the default, as a command line writes it; null for none
    bool repeats;          // each use adds a value; otherwise the last one counts
    const char *help;      // what it does, for the usage
};

constexpr OptionRow flag(OptionId id, unsigned programs, const char *name, const char *help) {
    return {id, programs, name, Takes::nothing, nullptr, 0, 0, nullptr, false, help};
}
constexpr OptionRow integer(OptionId id, unsigned programs, const char *name, long long least,
                            long long most, const char *fallback, const char *help) {
    return {id, programs, name, Takes::integer, "N", least, most, fallback, false, help};
}
constexpr OptionRow seconds(OptionId id, unsigned programs, const char *name, const char *fallback,
                            const char *help) {
    return {id, programs, name, Takes::seconds, "S", 0, 0, fallback, false, help};
}
constexpr OptionRow text(OptionId id, unsigned programs, const char *name, const char *value,
                         const char *help, bool repeats = false) {
    return {id, programs, name, Takes::text, value, 0, 0, nullptr, repeats, help};
}
constexpr OptionRow choice(OptionId id, unsigned programs, const char *name, const char *words,
                           const char *fallback, const char *help) {
    return {id, programs, name, Takes::choice, words, 0, 0, fallback, false, help};
}

// Each program's usage lists its rows in this order.
inline constexpr OptionRow optionTable[] = {
    flag(OptionId::help, forJudge | forInteractor | forEvaluate, "help", "print this and exit"),

    seconds(OptionId::wallSeconds, forJudge, "wall-seconds", "10",
            "end a strategy that has not answered after S seconds"),
    text(OptionId::trace, forJudge, "trace", "FILE", "write the construction's records to FILE"),
    integer(OptionId::cpuSeconds, forJudge, "cpu-seconds", 1, 86400, "10",
            "CPU time of the strategy's processes together, and of each, in seconds"),
    integer(OptionId::memoryMiB, forJudge, "memory-mib", 1, 1 << 20, "1024",
            "memory that the strategy's processes write, together, in MiB"),
    integer(OptionId::tasks, forJudge, "tasks", 1, 4096, "64",
            "threads and processes of the strategy alive at once"),
    integer(OptionId::processes, forJudge, "processes", 1, 4096, "8",
            "processes of the strategy alive at once"),
    text(OptionId::allowRead, forJudge, "allow-read", "PATH",
         "put PATH in the strategy's box, read-only (a file, or a folder and all in it)", true),
    text(OptionId::passEnv, forJudge, "pass-env", "NAME",
         "pass the variable NAME of this environment to the strategy", true),
    flag(OptionId::noBox, forJudge, "no-box",
         "no box of its own: the strategy sees the machine's files, as far as Landlock lets it, "
         "and the machine's processes"),
    flag(OptionId::noLimits, forJudge, "no-limits", "no resource limits"),
    flag(OptionId::noSeccomp, forJudge, "no-seccomp", "no system-call filter"),
    flag(OptionId::noLandlock, forJudge, "no-landlock",
         "no Landlock rules (also where the kernel has none)"),
    flag(OptionId::unconfined, forJudge, "unconfined",
         "none of the layers, for debugging: the strategy can do what you can"),
    flag(OptionId::showBox, forJudge, "show-box",
         "list what the strategy's box would hold, and why each entry, without judging"),
    flag(OptionId::prepareBox, forJudge, "prepare-box",
         "as root, make the strategy's whole box once, for many judgings, and hand it over on "
         "standard output, a Unix socket, without judging (tools/evaluate does)"),
    integer(OptionId::preparedBox, forJudge, "prepared-box", 3, 1023, nullptr,
            "as root, enter the box that --prepare-box made for this command: its tree on "
            "descriptor N, its plan on N + 1"),
    flag(OptionId::removeBoxes, forJudge, "remove-boxes",
         "as root, remove the trees that every box shares, kept in /run/construct-judge, and "
         "exit"),

    choice(OptionId::scoreFile, forInteractor, "score-file", "score.txt|score_multiplier.txt",
           "score.txt", "the file in FEEDBACK_DIR that takes the score of an accepted submission"),
    flag(OptionId::noScore, forInteractor, "no-score", "write no score file"),
    integer(OptionId::maxSteps, forInteractor, "max-steps", 0, INT32_MAX, nullptr,
            "pass-fail: accepted within N steps, with no score (CMS: the outcome 1 or 0)"),
    text(OptionId::transcript, forInteractor, "transcript", "FILE",
         "write the exchange to FILE, a line each: \"<\" and the judge's, \">\" and the "
         "submission's"),
    flag(OptionId::cms, forInteractor, "cms",
         "as CMS's manager: the input on standard input, the submission's FIFOs FROM and TO, "
         "the outcome on standard output"),

    seconds(OptionId::runSeconds, forEvaluate, "wall-seconds", "60",
            "end each target's run after S seconds"),
    text(OptionId::program, forEvaluate, "program", "TRACE-PROGRAM",
         "the traced program that runs each target (default: construct-trace beside this "
         "program)"),
    text(OptionId::judge, forEvaluate, "judge", "CONSTRUCT-JUDGE",
         "the judge that runs PROGRAM after \"--\" (default: construct-judge beside this "
         "program)"),
};

constexpr bool optionsInOrder() {
    int k = 0;
    for (const OptionRow &r : optionTable)
        if (int(r.id) != k++) return false;
    return k == int(OptionId::count);
}
static_assert(optionsInOrder(), "one row for each OptionId, in its order");

inline const OptionRow &rowOf(OptionId id) { return optionTable[int(id)]; }

// What a command line gave: each option of the program as its row took it, its default where the
// command line gave none.
struct OptionValues {
    bool has(OptionId id) const { return given[int(id)]; }
    long long integer(OptionId id) const { return integers[int(id)]; }
    double seconds(OptionId id) const { return reals[int(id)]; }
    // The value as written: the last one given; null for none.
    const char *text(OptionId id) const {
        return words[int(id)].empty() ? nullptr : words[int(id)].back();
    }
    // Every value given, in order, for an option that repeats.
    const std::vector<const char *> &texts(OptionId id) const { return words[int(id)]; }

    static constexpr int count = int(OptionId::count);
    bool given[count] = {};
    long long integers[count] = {};
    double reals[count] = {};
    std::vector<const char *> words[count];
};

// Where a program's options stand among its other words.
enum class Layout {
    leading, // first: they end at the first word that is not one, or at "--"
    anywhere // among the other words, which are kept in order; only "--" ends them
};

// Reads argv for program (forJudge, forInteractor or forEvaluate): every default of its rows, then
// each option as its row takes it; with Layout::anywhere, the other words in words. rest is then
// argv's index of the first word after the options. --help ends the reading at once, with
// values.has(OptionId::help). False, with why, at a word that is no option of program's (a name
// cut short too), or at a value that its row refuses.
bool readOptions(int argc, char **argv, unsigned program, Layout layout, OptionValues &values,
                 std::vector<const char *> &words, int &rest, std::string &why);

// The usage: head, then each option of program with its value, what it does and its default.
void printUsage(std::FILE *out, unsigned program, const char *head);
