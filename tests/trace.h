// Runs the strategy on a target in a child, with the judge's trace on standard error, and reads
// back the construction.
#pragma once

#include "child.h"
#include "grader.h"
#include "harness.h"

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
    for (std::string line; std::getline(err, line);) {
        std::istringstream in(line);
        std::string kind;
        in >> kind;
        if (kind == "line" || kind == "circle") run.calls.push_back(line);
        if (kind == "intersect") {
            run.calls.push_back(kind);
            in >> run.steps;
        }
        if (kind == "verdict") {
            std::string px, py, e;
            int steps;
            double score;
            in >> run.submitted >> px >> py >> e >> steps >> score >> run.verdict;
            run.x = std::stod(px), run.y = std::stod(py), run.error = std::stod(e);
        }
    }
    return run;
}
