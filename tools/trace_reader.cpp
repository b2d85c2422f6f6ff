// Reading the judge's trace records; see trace_reader.h.
#include "trace_reader.h"
#include "integer.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

// A point record appends the next point; any other index does not fit the records before it.
bool addPoint(Trace &t, const std::string &i, const std::string &x, const std::string &y,
              int step) {
    int n;
    double px, py;
    if (!readInteger(i, 0, INT32_MAX, n) || size_t(n) != t.points.size() || !number(x, px) ||
        !number(y, py))
        return false;
    if (t.points.size() >= traceMaxPoints) return t.cut = true, true;
    t.points.push_back({px, py, step});
    return true;
}

bool readIntersect(Trace &t, const std::vector<std::string> &f) {
    TraceStep s;
    if (f.size() < 3 || !readInteger(f[1], 0, INT32_MAX, s.step)) return false;
    if (f[2] == "invalid") {
        s.invalid = true, s.result = 0;
    } else if (!readInteger(f[2], -1, 2, s.result)) {
        return false;
    }
    size_t k = 3;
    while (k < f.size() && (f[k] == "line" || f[k] == "circle")) {
        TraceObject o{f[k] == "line", {0, 0, 0}};
        size_t n = o.line ? 2 : 3;
        if (k + n >= f.size()) return false;
        for (size_t j = 0; j < n; ++j)
            if (!readInteger(f[k + 1 + j], INT32_MIN, INT32_MAX, o.index[j])) return false;
        if (s.window.size() == 2) return false;
        s.window.push_back(o);
        k += n + 1;
    }
    if (t.steps.size() >= traceMaxSteps) return t.cut = true, true;
    size_t before = t.points.size();
    for (; k < f.size(); k += 4) {
        if (f[k] != "point" || k + 3 >= f.size() ||
            !addPoint(t, f[k + 1], f[k + 2], f[k + 3], s.step)) {
            t.points.resize(before);
            return false;
        }
        s.found.push_back(int(t.points.size()) - 1);
    }
    if (int(s.found.size()) != (s.result > 0 ? s.result : 0)) {
        t.points.resize(before);
        return false;
    }
    t.steps.push_back(s);
    return true;
}

bool readVerdict(Trace &t, const std::vector<std::string> &f) {
    TraceVerdict v;
    if (f.size() != 8 || !readInteger(f[1], INT32_MIN, INT32_MAX, v.index) || !number(f[2], v.x) ||
        !number(f[3], v.y) || !number(f[4], v.error) ||
        !readInteger(f[5], 0LL, (long long)INT32_MAX, v.steps) || !number(f[6], v.score))
        return false;
    v.kind = f[7];
    v.present = true;
    t.verdict = v;
    return true;
}

} // namespace

bool readRecord(Trace &t, const std::string &line) {
    // The longest record: intersect S R, two circles, two points.
    const size_t most = 3 + 2 * 4 + 2 * 4;
    std::vector<std::string> f = fields(line, most);
    if (f.empty() || f.size() > most) return false;
    const std::string &kind = f[0];
    if (kind == "target") {
        if (f.size() != 3 || !number(f[1], t.tx) || !number(f[2], t.ty)) return false;
        t.hasTarget = true;
        t.targetText[0] = f[1], t.targetText[1] = f[2];
        return true;
    }
    if (kind == "seed") return f.size() == 4 && addPoint(t, f[1], f[2], f[3], 0);
    if (kind == "line" || kind == "circle") return true; // definitions: the steps name theirs
    if (kind == "intersect") return readIntersect(t, f);
    if (kind == "verdict") return readVerdict(t, f);
    return false;
}

namespace {

// The next line of in, of at most maxRecord bytes; a longer one is read to its end, kept
// nowhere, and given as a line that is no record.
const size_t maxRecord = 4096; // the longest record the judge writes is some 400 bytes

bool nextLine(std::istream &in, std::string &line) {
    line.clear();
    bool any = false, tooLong = false;
    for (int c; (c = in.get()) != std::char_traits<char>::eof();) {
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

} // namespace

Trace readTrace(std::istream &in) {
    Trace t;
    static const char *const words[] = {"target", "seed", "line", "circle", "intersect", "verdict"};
    for (std::string line; nextLine(in, line);) {
        // Only lines that start with a record's word are records; the rest are diagnostics.
        std::string first = line.substr(0, line.find(' '));
        bool record = false;
        for (const char *w : words) record = record || first == w;
        if (record && !readRecord(t, line)) ++t.malformed;
    }
    return t;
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
