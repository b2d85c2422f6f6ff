// What the judge offers its own front ends (construct-judge) beside the strategy's operations;
// compiled with GRADER_RELAY only. A strategy in another process can reach none of these.
#pragma once

#include <cstdio>

// Writes the construction's records to out from now on, as the trace builds write them to
// standard error. May be called before the program's entry runs.
void grader_trace_to(std::FILE *out);

// Hands every diagnostic of the judge (a line with its line feed) to sink instead of standard
// error, from now on.
void grader_diagnostics_to(void (*sink)(const char *line));

// Ends the run without a point to judge: prints line (which is never the success line) as the
// verdict, records the verdict kind in the trace and exits with status 0.
[[noreturn]] void grader_end(const char *kind, const char *line);
