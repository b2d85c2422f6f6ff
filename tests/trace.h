// Runs the strategy on a target in a child, with the judge's trace on standard error, and reads
// back the construction through the tools' reader.
#pragma once

#include "child.h"
#include "grader.h"
#include "harness.h"
#include "trace_reader.h"
#include "trace_records.h"

#include <sstream>
#include <string>
#include <vector>

struct Construction {
    Outcome outcome;
    std::vector<std::string> calls; // "line a b" and "circle c p q", in order, and "intersect"
    int steps = 0;
    int submitted = -1;
    double x = 0, y = 0, error = 0; // the submitted point and its error
    std::string verdict;            // accepted, missed or invalid
};

inline Construction runStrategy(double x, double y) {
    Construction run;
    run.outcome = inChild([=] {
        grader_start(x, y);
        go(x, y);
    });
    std::istringstream err(run.outcome.err);
    Trace t = readTrace(err);
    // The definitions, which the reader leaves to the steps, in their order among the steps.
    err.clear(), err.seekg(0);
    for (std::string line; std::getline(err, line);) {
        const RecordEntry *e = recordOfLine(line.c_str());
        if (e && (e->record == Record::line || e->record == Record::circle))
            run.calls.push_back(line);
        if (e && e->record == Record::intersect) run.calls.push_back(e->word);
    }
    if (!t.steps.empty()) run.steps = t.steps.back().step;
    const TraceVerdict &v = t.verdict;
    if (v.present) {
        run.submitted = v.index, run.x = v.x, run.y = v.y, run.error = v.error;
        run.verdict = v.kind;
    }
    return run;
}
