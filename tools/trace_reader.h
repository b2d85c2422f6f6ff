// The one reader of the judge's trace records (judge/trace_records.h), for tools/draw,
// tools/evaluate, tools/view and the tests. Every field is read as untrusted text: numbers
// through strtod (so nan and inf read as such), indices only where the records before them make
// them possible, and bounded counts throughout.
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
    int version = 1;     // the first record's; 1 for a trace of a build before that record
    std::string refusal; // why the trace is not read (a version this reader does not know)
    bool hasTarget = false;
    double tx = 0, ty = 0;
    std::string targetText[2]; // the target's fields as written
    std::vector<TracePoint> points;
    std::vector<TraceStep> steps;
    TraceVerdict verdict;
    long long malformed = 0; // records that were not understood and were skipped
    // Where the construction stops short of its end: at the judge's cap (its cut record) or at
    // the reader's own (traceMaxSteps, traceMaxPoints). After a cut only the verdict is read.
    enum class Cut { none, byJudge, byReader } cut = Cut::none;
    int cutAfter = 0;   // then: the last step kept (0 for none)
    bool begun = false; // a record has been read: a version record may only come first
};

// Records kept at most: beyond them the reader keeps nothing more and the trace is cut.
const size_t traceMaxSteps = 1000000;
const size_t traceMaxPoints = 2 * traceMaxSteps + 2;

// Reads records until the end of the stream, or until a first record that refuses the trace.
// Lines of other words (diagnostics) are skipped, and so is any record whose fields do not fit.
Trace readTrace(std::istream &in);

// One line of the stream as a record into t; false when it was not one.
bool readRecord(Trace &t, const std::string &line);

// What a picture or a page says of a cut trace ("the trace was cut after step 5: ..."); empty for
// a whole one.
std::string cutNote(const Trace &t);

// The command line and standard input of construct-view and construct-draw (program): the trace
// read, or the process ended: after the records' words, one a line, for --record-words (what
// the shell tools take), with status 0; after the reason of a refused trace with status 1; after
// the usage with status 2.
Trace readTraceForTool(const char *program, int argc, char **argv);

// The shortest text that reads back as the same double: "0.1", "9876.54321", "nan", "-inf".
std::string shortest(double v);
