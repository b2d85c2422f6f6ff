// What the judge offers its own front ends (construct-judge, construct-interactor) beside the
// strategy's operations; compiled with GRADER_RELAY only. A strategy in another process can reach
// none of these.
#pragma once

#include "verdicts.h"

#include <cstdio>
#include <string>
#include <vector>

// Writes the construction's records to out from now on, as the trace builds write them to
// standard error. May be called before the program's entry runs.
void grader_trace_to(std::FILE *out);

// Hands every diagnostic of the judge (a line with its line feed) to sink instead of standard
// error, from now on.
void grader_diagnostics_to(void (*sink)(const char *line));

// A verdict as a sink receives it: accepted, missed, invalid or an ending of the front end's; line
// the verdict line (without its line feed); index the submitted point (-1 for none); error and
// score where the verdict has them (the error is not a number otherwise).
struct GraderVerdict {
    Verdict verdict;
    const char *line;
    int index, steps;
    double error, score;
};

// Hands every verdict to sink instead of standard output. The sink may end the process in its
// own way; if it returns, the line is printed and the process ends with status 0 as without it.
void grader_verdict_to(void (*sink)(const GraderVerdict &verdict));

// The interactor's entry (compiled with GRADER_INTERACTOR, which leaves out the program's own),
// for the target that the interactor has read and checked: seeds the construction and calls go.
void grader_run(double x, double y);

// Ends the run without a point to judge: prints the line of verdict v (never the success line),
// with values in its place-holders, records the verdict in the trace and exits with status 0.
[[noreturn]] void grader_end(Verdict v, const std::vector<std::string> &values = {});
