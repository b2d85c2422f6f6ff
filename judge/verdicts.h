// Every way a run ends, one entry each: its verdict line, the word of its trace record, the
// team's words that the interactor writes, and tools/evaluate's column. The lines are written as
// the table of verdicts in docs/judge.md writes them, a value <like this>; whatever prints a
// verdict fills them in, and whatever reads one matches it against them.
#pragma once

#include <cfloat>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

enum class Verdict {
    accepted,
    missed,
    invalid,
    broken,
    timeLimit,
    silence,
    exited,
    killed,
    closedOutput,
    floodOutput,
    floodError,
    cpuLimit,
    memoryLimit,
    fileLimit,
    taskLimit,
    processLimit,
    stepLimit,
    judgeMemory,
    stopped,
    refused,
    submissionFlood,
    submissionClosedOutput,
    submissionClosedInput,
    submissionNeverRead,
    // Not a verdict: how many there are, so that no check names the last. A new one goes above.
    count,
};

// How the line of every verdict of the front ends' own (a fault, a limit, the strategy's end)
// begins.
inline constexpr char endingMark[] = "NOT OK: ";

struct VerdictEntry {
    Verdict verdict;
    const char *line;   // the verdict line
    const char *trace;  // the last field of its trace record
    const char *team;   // the team's words; null for "wrong answer: " and the line after endingMark
    const char *column; // tools/evaluate's verdict column
};

// In the order of Verdict. The caps and the step limit that lines state are checked against the
// constants where those are defined.
inline constexpr VerdictEntry verdicts[] = {
    {Verdict::accepted, "<marker> <score>", "accepted",
     "accepted: score <score>, <steps>, error <error>", "accepted"},
    {Verdict::missed, "NOT OK with <steps> steps and error <error>", "missed",
     "wrong answer: the point submitted lies <error> from the target (0.001 or more), after "
     "<steps>",
     "missed"},
    {Verdict::invalid, "Index not OK", "invalid",
     "wrong answer: point <index> does not exist, after <steps>", "invalid"},
    {Verdict::broken, "NOT OK: protocol broken at message <n>: <what>", "broken", nullptr,
     "broken"},
    {Verdict::timeLimit, "NOT OK: time limit: no answer within <s> s", "timeout", nullptr,
     "time limit"},
    {Verdict::silence,
     "NOT OK: time limit: no answer within <s> s; no message came: is each line flushed?",
     "timeout", nullptr, "time limit"},
    {Verdict::exited, "NOT OK: no answer: the strategy exited with status <n>", "no-answer",
     nullptr, "no answer"},
    {Verdict::killed, "NOT OK: no answer: the strategy was killed by signal <n> (<name>)",
     "no-answer", nullptr, "no answer"},
    {Verdict::closedOutput, "NOT OK: no answer: the strategy closed its standard output",
     "no-answer", nullptr, "no answer"},
    {Verdict::floodOutput, "NOT OK: flood: more than 64 MiB on the strategy's standard output",
     "flood", nullptr, "flood"},
    {Verdict::floodError, "NOT OK: flood: more than 16 MiB on the strategy's standard error",
     "flood", nullptr, "flood"},
    {Verdict::cpuLimit, "NOT OK: limit: CPU time of <n> s used up", "limit", nullptr, "limit"},
    {Verdict::memoryLimit, "NOT OK: limit: memory of <n> MiB used up", "limit", nullptr, "limit"},
    {Verdict::fileLimit, "NOT OK: limit: no file may be written", "limit", nullptr, "limit"},
    {Verdict::taskLimit, "NOT OK: limit: more than <n> tasks alive at once", "limit", nullptr,
     "limit"},
    {Verdict::processLimit, "NOT OK: limit: more than <n> processes alive at once", "limit",
     nullptr, "limit"},
    {Verdict::stepLimit, "NOT OK: limit: more than 1048576 steps", "limit", nullptr, "limit"},
    {Verdict::judgeMemory, "NOT OK: limit: the judge ran out of memory", "limit", nullptr, "limit"},
    {Verdict::stopped, "NOT OK: stopped by signal <n>", "stopped", nullptr, "stopped"},
    {Verdict::refused, "NOT OK: refused: the strategy made a system call that the filter forbids",
     "refused", nullptr, "refused"},
    {Verdict::submissionFlood, "NOT OK: flood: more than 64 MiB of the submission's output",
     "flood", nullptr, "flood"},
    {Verdict::submissionClosedOutput,
     "NOT OK: no answer: the submission closed its output without done", "no-answer", nullptr,
     "no answer"},
    {Verdict::submissionClosedInput,
     "NOT OK: no answer: the submission closed its input without done", "no-answer", nullptr,
     "no answer"},
    {Verdict::submissionNeverRead,
     "NOT OK: no answer: the submission closed its input before it read the target", "no-answer",
     nullptr, "no answer"},
};

constexpr bool verdictsInOrder() {
    int k = 0;
    for (const VerdictEntry &e : verdicts)
        if (int(e.verdict) != k++) return false;
    return true;
}
static_assert(verdictsInOrder(), "the entries of verdicts are not in the order of Verdict");
static_assert(sizeof verdicts / sizeof *verdicts == size_t(Verdict::count),
              "a value of Verdict has no entry in verdicts: add it in the same place");

inline const VerdictEntry &entryOf(Verdict v) { return verdicts[int(v)]; }

// pattern with each <value> replaced by the next of values in turn (by nothing once they run
// out).
inline std::string fillPattern(const char *pattern, const std::vector<std::string> &values) {
    std::string out;
    size_t next = 0;
    for (const char *p = pattern; *p;) {
        const char *close = *p == '<' ? std::strchr(p, '>') : nullptr;
        if (!close) {
            out += *p++;
            continue;
        }
        if (next < values.size()) out += values[next++];
        p = close + 1;
    }
    return out;
}

inline std::string verdictLine(Verdict v, const std::vector<std::string> &values = {}) {
    return fillPattern(entryOf(v).line, values);
}

// The team's words for a verdict whose line is line: its own, or what the line says of the
// strategy's end.
inline std::string teamWords(Verdict v, const std::string &line,
                             const std::vector<std::string> &values = {}) {
    const char *team = entryOf(v).team;
    if (team) return fillPattern(team, values);
    bool marked = line.rfind(endingMark, 0) == 0;
    return "wrong answer: " + (marked ? line.substr(sizeof endingMark - 1) : line);
}

// The team's words for an accepted construction where the contest accepts one only within a
// number of steps (construct-interactor --max-steps): within them, and beyond them.
inline constexpr char teamWithinSteps[] = "accepted: <steps> (at most <most>), error <error>";
inline constexpr char teamBeyondSteps[] =
    "wrong answer: the point is at the target (error <error>), but after <steps>, more than <most>";

// A score or an error as the verdict lines write them: ten decimals, every whole digit.
inline std::string tenDecimals(double v) {
    char text[DBL_MAX_10_EXP + 16];
    std::snprintf(text, sizeof text, "%.10lf", v);
    return text;
}

// A number of seconds as the verdict lines write it: "%g".
inline std::string shortNumber(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", v);
    return text;
}

// Whether the length bytes at text can stand for the value called name: a decimal integer for
// <n>, <steps>, <index> and <marker>, a number that strtod reads whole, up to a space or the end,
// for <s>, <score> and <error>, any text otherwise; stop is set where no longer value can.
inline bool fitsValue(const std::string &name, const char *text, size_t length, bool &stop) {
    char last = text[length - 1];
    stop = false;
    if (name == "n" || name == "steps" || name == "index" || name == "marker") {
        bool digit = last >= '0' && last <= '9';
        stop = !digit && !(length == 1 && last == '-');
        return digit;
    }
    if (name == "s" || name == "score" || name == "error") {
        stop = last == ' ';
        if (stop || (text[length] != ' ' && text[length] != 0)) return false;
        std::string value(text, length);
        char *end;
        std::strtod(value.c_str(), &end);
        return *end == 0;
    }
    return true;
}

// Whether text is pattern with a value for each <value>; the values in values.
inline bool matchPattern(const char *pattern, const char *text, std::vector<std::string> &values) {
    for (; *pattern && *pattern != '<'; ++pattern, ++text)
        if (*pattern != *text) return false;
    if (!*pattern) return !*text;
    const char *close = std::strchr(pattern, '>');
    if (!close) return false;
    std::string name(pattern + 1, close);
    size_t most = std::strlen(text);
    for (size_t length = 1; length <= most; ++length) {
        bool stop = false;
        if (!fitsValue(name, text, length, stop)) {
            if (stop) return false;
            continue;
        }
        values.emplace_back(text, length);
        if (matchPattern(close + 1, text + length, values)) return true;
        values.pop_back();
    }
    return false;
}

// The entry whose line line is, with its values; null for a line that is none of them.
inline const VerdictEntry *verdictOfLine(const std::string &line,
                                         std::vector<std::string> &values) {
    for (const VerdictEntry &e : verdicts) {
        values.clear();
        if (matchPattern(e.line, line.c_str(), values)) return &e;
    }
    values.clear();
    return nullptr;
}
