// Reading the judge's trace records; see trace_reader.h.
#include "trace_reader.h"
#include "trace_records.h"
#include "integer.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <sstream>
#include <tuple>

bool TraceObject::operator<(const TraceObject &o) const {
    return std::make_tuple(line, index[0], index[1], line ? 0 : index[2]) <
           std::make_tuple(o.line, o.index[0], o.index[1], o.line ? 0 : o.index[2]);
}

namespace {

// The whitespace-separated fields of a line, at most limit of them.
std::vector<std::string> fields(const std::string &line, size_t limit) {
    std::vector<std::string> out;
    std::istringstream in(line);
    for (std::string w; out.size() <= limit && in >> w;) out.push_back(w);
    return out;
}

bool number(const std::string &s, double &v) {
    if (s.empty()) return false;
    char *end;
    v = std::strtod(s.c_str(), &end);
    return *end == 0;
}

// The trace stops here: nothing after this but the verdict is kept.
bool cutHere(Trace &t, Trace::Cut how) {
    t.cut = how;
    t.cutAfter = t.steps.empty() ? 0 : t.steps.back().step;
    return true;
}

// A point record appends the next point; any other index does not fit the records before it.
bool addPoint(Trace &t, const std::string &i, const std::string &x, const std::string &y,
              int step) {
    int n;
    double px, py;
    if (!readInteger(i, 0, INT32_MAX, n) || size_t(n) != t.points.size() || !number(x, px) ||
        !number(y, py))
        return false;
    t.points.push_back({px, py, step});
    return true;
}

bool readIntersect(Trace &t, const std::vector<std::string> &f) {
    TraceStep s;
    if (f.size() < 3 || !readInteger(f[1], 0, INT32_MAX, s.step)) return false;
    if (f[2] == invalidResult) {
        s.invalid = true, s.result = 0;
    } else if (!readInteger(f[2], -1, 2, s.result)) {
        return false;
    }
    const std::string line = records[int(Record::line)].word,
                      circle = records[int(Record::circle)].word;
    size_t k = 3;
    while (k < f.size() && (f[k] == line || f[k] == circle)) {
        TraceObject o{f[k] == line, {0, 0, 0}};
        size_t n = o.line ? 2 : 3;
        if (k + n >= f.size()) return false;
        for (size_t j = 0; j < n; ++j)
            if (!readInteger(f[k + 1 + j], INT32_MIN, INT32_MAX, o.index[j])) return false;
        if (s.window.size() == 2) return false;
        s.window.push_back(o);
        k += n + 1;
    }
    size_t found = s.result > 0 ? size_t(s.result) : 0;
    if (f.size() != k + 4 * found) return false;
    if (t.steps.size() >= traceMaxSteps || t.points.size() + found > traceMaxPoints)
        return cutHere(t, Trace::Cut::byReader);
    size_t before = t.points.size();
    for (; k < f.size(); k += 4) {
        if (f[k] != pointWord || !addPoint(t, f[k + 1], f[k + 2], f[k + 3], s.step)) {
            t.points.resize(before);
            return false;
        }
        s.found.push_back(int(t.points.size()) - 1);
    }
    t.steps.push_back(s);
    return true;
}

bool readVerdict(Trace &t, const std::vector<std::string> &f) {
    TraceVerdict v;
    if (!readInteger(f[1], INT32_MIN, INT32_MAX, v.index) || !number(f[2], v.x) ||
        !number(f[3], v.y) || !number(f[4], v.error) ||
        !readInteger(f[5], 0LL, (long long)INT32_MAX, v.steps) || !number(f[6], v.score))
        return false;
    v.kind = f[7];
    v.present = true;
    t.verdict = v;
    return true;
}

// The first record may name the records' version: one this reader knows, or the reason it is
// refused.
bool readVersion(Trace &t, const std::string &field) {
    long long v;
    if (t.begun || !readInteger(field, LLONG_MIN, LLONG_MAX, v)) return false;
    if (v >= 1 && v <= traceVersion) {
        t.version = int(v);
        return true;
    }
    t.refusal = "the trace is of version " + field + ", and this reader reads versions 1 to " +
                std::to_string(traceVersion) +
                (v > traceVersion ? ": a later build wrote it" : ", the versions there are");
    return true;
}

bool readEntry(Trace &t, const RecordEntry &e, const std::vector<std::string> &f) {
    if (e.fixed && f.size() != size_t(fieldsOf(e)) + 1) return false;
    // After a cut nothing of the construction is kept, whatever follows.
    bool cut = t.cut != Trace::Cut::none;
    switch (e.record) {
    case Record::version:
        return readVersion(t, f[1]);
    case Record::target:
        if (!number(f[1], t.tx) || !number(f[2], t.ty)) return false;
        t.hasTarget = true;
        t.targetText[0] = f[1], t.targetText[1] = f[2];
        return true;
    case Record::seed:
        if (cut) return true;
        if (t.points.size() >= traceMaxPoints) return cutHere(t, Trace::Cut::byReader);
        return addPoint(t, f[1], f[2], f[3], 0);
    case Record::line:
    case Record::circle: { // definitions: the steps name theirs
        int index;
        for (size_t k = 1; k < f.size(); ++k)
            if (!readInteger(f[k], INT32_MIN, INT32_MAX, index)) return false;
        return true;
    }
    case Record::intersect:
        return cut || readIntersect(t, f);
    case Record::cut:
        return cut || cutHere(t, Trace::Cut::byJudge);
    case Record::verdict:
        return readVerdict(t, f);
    }
    return false;
}

} // namespace

bool readRecord(Trace &t, const std::string &line) {
    // The longest record: intersect S R, two circles, two points.
    const size_t most = 3 + 2 * 4 + 2 * 4;
    std::vector<std::string> f = fields(line, most);
    if (f.empty() || f.size() > most) return false;
    const RecordEntry *e = recordNamed(f[0].c_str(), f[0].size());
    bool read = e && readEntry(t, *e, f);
    t.begun = true;
    return read;
}

namespace {

// The next line of in, of at most maxRecord bytes; a longer one is read to its end, kept
// nowhere, and given as a line that is no record.
const size_t maxRecord = 4096; // the longest record the judge writes is some 250 bytes

bool nextLine(std::streambuf &in, std::string &line) {
    line.clear();
    bool any = false, tooLong = false;
    for (int c; (c = in.sbumpc()) != std::char_traits<char>::eof();) {
        any = true;
        if (c == '\n') break;
        if (line.size() < maxRecord)
            line += char(c);
        else
            tooLong = true;
    }
    if (tooLong) line = "overlong";
    return any;
}

// What a line changed: the reader's counts before it.
struct Counts {
    size_t steps, points;
    long long malformed;
};

} // namespace

Trace readTrace(std::istream &in) {
    Trace t;
    Counts before{0, 0, 0}, beforeLast{0, 0, 0};
    std::streambuf &bytes = *in.rdbuf();
    for (std::string line; nextLine(bytes, line);) {
        beforeLast = before;
        before = {t.steps.size(), t.points.size(), t.malformed};
        // Only lines that start with a record's word are records; the rest are diagnostics.
        const RecordEntry *e = recordOfLine(line.c_str());
        if (!e) continue;
        // An earlier build's cut follows what it wrote of the record it cut, on the line before:
        // that line is left out.
        if (e->record == Record::cut && t.version == 1 && t.cut == Trace::Cut::none) {
            t.steps.resize(beforeLast.steps);
            t.points.resize(beforeLast.points);
            t.malformed = beforeLast.malformed;
        }
        if (!readRecord(t, line)) ++t.malformed;
        if (!t.refusal.empty()) break;
    }
    return t;
}

std::string cutNote(const Trace &t) {
    std::string after = "the trace was cut after step " + std::to_string(t.cutAfter);
    switch (t.cut) {
    case Trace::Cut::none:
        return "";
    case Trace::Cut::byJudge:
        return after + ": the judge records at most " + std::to_string(traceCap >> 20) + " MiB";
    case Trace::Cut::byReader:
        return after + ": this reader keeps at most " + std::to_string(traceMaxSteps) +
               " steps and " + std::to_string(traceMaxPoints) + " points";
    }
    return "";
}

Trace readTraceForTool(const char *program, int argc, char **argv) {
    if (argc == 2 && std::strcmp(argv[1], "--record-words") == 0) {
        for (const RecordEntry &e : records) std::printf("%s\n", e.word);
        std::exit(0);
    }
    if (argc != 1) {
        std::fprintf(stderr, "usage: %s [--record-words] < TRACE\n", program);
        std::exit(2);
    }
    Trace t = readTrace(std::cin);
    if (t.refusal.empty()) return t;
    std::fprintf(stderr, "%s: %s\n", program, t.refusal.c_str());
    std::exit(1);
}

std::string shortest(double v) {
    if (std::isnan(v)) return "nan";
    if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
    char buf[40];
    for (int digits = 1; digits <= 17; ++digits) {
        std::snprintf(buf, sizeof buf, "%.*g", digits, v);
        if (std::strtod(buf, nullptr) == v) break;
    }
    return buf;
}
