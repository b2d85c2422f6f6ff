// The one reader of the judge's trace records, for tools/draw, tools/evaluate and tools/view.
// Every field is read as untrusted text: numbers through strtod (so nan and inf read as such),
// indices only where the records before them make them possible, and bounded counts throughout.
#pragma once

#include <istream>
#include <string>
#include <vector>

struct TracePoint {
    double x, y;
    int step; // the step that found it; 0 for a seed
};

struct TraceObject {
    bool line;    // a line [a, b], or a circle [a, b, c]
    int index[3]; // line: first, second; circle: centre, p, q
    bool operator<(const TraceObject &o) const;
};

struct TraceStep {
    int step;
    int result; // -1, 0, 1 or 2; invalid when an object names no point
    bool invalid = false;
    std::vector<TraceObject> window; // the objects that the window held when it was called
    std::vector<int> found;          // the indices of the points it appended
};

struct TraceVerdict {
    bool present = false;
    int index = -1;
    double x = 0, y = 0, error = 0; // not numbers where the verdict has no point
    long long steps = -1;
    double score = 0;
    std::string kind; // accepted, missed, invalid, or an ending of construct-judge
};

struct Trace {
    bool hasTarget = false;
    double tx = 0, ty = 0;
    std::string targetText[2]; // the target's fields as written
    std::vector<TracePoint> points;
    std::vector<TraceStep> steps;
    TraceVerdict verdict;
    long long malformed = 0; // records that were not understood and were skipped
    bool cut = false;        // more steps or points than the reader keeps
};

// Records kept at most: beyond them the reader counts nothing more and sets cut.
const size_t traceMaxSteps = 1000000;
const size_t traceMaxPoints = 2 * traceMaxSteps + 2;

// Reads records until the end of the stream. Lines of other words (diagnostics) are skipped, and
// so is any record whose fields do not fit.
Trace readTrace(std::istream &in);

// One line of the stream as a record into t; false when it was not one.
bool readRecord(Trace &t, const std::string &line);

// The shortest text that reads back as the same double: "0.1", "9876.54321", "nan", "-inf".
std::string shortest(double v);
