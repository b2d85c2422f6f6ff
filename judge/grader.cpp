// The construction judge: it reads the target, seeds (0, 0) and (1, 0), lets the strategy define
// lines and circles, intersects them (one step each) and judges the submitted point.
#undef NDEBUG // the window's kind check stays on in every build
#include "grader.h"
#include "target.h"
#include "trace_records.h"
#include "verdicts.h"
#ifdef GRADER_RELAY
#include "grader_hooks.h"
#endif

#include <cassert>
#include <cfloat>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#ifndef VERDICT_MARKER
#error "VERDICT_MARKER is not set: build through CMake or pass -DVERDICT_MARKER=<integer>"
#endif

namespace {

using Point = std::pair<double, double>; // x, y
using Object = std::vector<int>;         // line [first, second], circle [centre, p, q]

const int marker = VERDICT_MARKER;
static_assert(VERDICT_MARKER >= -2147483647 - 1 && VERDICT_MARKER <= 2147483647,
              "VERDICT_MARKER must be a signed 32-bit integer");

const double eps = 1e-8;        // geometry: compared with unit-normal and radius-scaled values
const double touchReach = 1e-4; // beyond radius 1: how far a tangent's foot may lie from the points
// The rounding of the squared half-chord, relative to the terms that form it: exact tangencies at
// magnitudes up to 2^32 came within 3 of these units, and the bound is five times that.
const double termRounding = 16 * DBL_EPSILON;
const double hitTolerance = 1e-3; // verdict: a hit needs an error strictly below it
const int freeSteps = 45;
const double stepPenalty = 0.0085;

#if defined(GRADER_TRACE)
constexpr bool tracing = true;
#elif defined(GRADER_RELAY)
bool tracing = false; // until grader_trace_to names a file
#else
constexpr bool tracing = false;
#endif
std::FILE *traceFile = nullptr; // standard error unless grader_trace_to names another
#ifdef GRADER_RELAY
long long traced = 0; // bytes recorded, against traceCap
void (*diagnosticSink)(const char *) = nullptr;
#endif
#if defined(GRADER_RELAY)
void (*verdictSink)(const GraderVerdict &) = nullptr; // standard output unless one is given
#endif

double tarx = 0.0, tary = 0.0;
int steps = 0;
std::vector<Point> points;
std::deque<Object> objects;

// The record being written: it goes out whole at its line feed, so that a cut never leaves part
// of one. recordBytes holds the longest.
char record[recordBytes];
size_t recordLength = 0;

// Writes the record; past construct-judge's cap only a verdict still goes out.
void emit_record(bool verdict) {
    std::FILE *out = traceFile ? traceFile : stderr;
#ifdef GRADER_RELAY
    if (!verdict) {
        if (traced >= traceCap) return;
        traced += (long long)recordLength;
        if (traced >= traceCap) return void(std::fputs(cutFormat, out));
    }
#else
    (void)verdict;
#endif
    std::fwrite(record, 1, recordLength, out);
}

// Adds to the record being written, in trace builds only; a line feed ends it.
__attribute__((format(printf, 1, 2))) void trace(const char *format, ...) {
    if (!tracing) return;
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(record + recordLength, sizeof record - recordLength, format, args);
    va_end(args);
    if (n < 0) return;
    // A record too long for the buffer, which none is, would end where it was cut.
    if (size_t(n) < sizeof record - recordLength)
        recordLength += size_t(n);
    else
        recordLength = sizeof record - 1, record[recordLength - 1] = '\n';
    if (recordLength == 0 || record[recordLength - 1] != '\n') return;
    emit_record(false);
    recordLength = 0;
}

// The verdict's record, which every trace ends with.
void trace_verdict(int index, Point p, double error, double score, Verdict v) {
    if (!tracing) return;
    int n = std::snprintf(record, sizeof record, verdictFormat, index, p.first, p.second, error,
                          steps, score, entryOf(v).trace);
    if (n < 0) return;
    recordLength = size_t(n) < sizeof record ? size_t(n) : sizeof record - 1;
    emit_record(true);
    recordLength = 0;
}

// A diagnostic of the judge's: on standard error, or where construct-judge gathers them.
__attribute__((format(printf, 1, 2))) void diagnose(const char *format, ...) {
    va_list args;
    va_start(args, format);
#ifdef GRADER_RELAY
    if (diagnosticSink) {
        char line[256];
        if (std::vsnprintf(line, sizeof line, format, args) >= 0) diagnosticSink(line);
        va_end(args);
        return;
    }
#endif
    std::vfprintf(stderr, format, args);
    va_end(args);
}

// The objects of the window, each as its kind and indices.
void trace_objects(const std::deque<Object> &window) {
    for (const Object &o : window) {
        if (o.size() == 2)
            trace(windowLineFormat, o[0], o[1]);
        else
            trace(windowCircleFormat, o[0], o[1], o[2]);
    }
}

// The verdict: its line on standard output, or to the sink that a front end gave, then the end
// of the process with status 0 (a sink may end it otherwise).
[[noreturn]] void deliver(Verdict v, int index, double error, double score,
                          const std::string &line) {
#if defined(GRADER_RELAY)
    if (verdictSink) verdictSink({v, line.c_str(), index, steps, error, score});
#else
    (void)v, (void)index, (void)error, (void)score;
#endif
    std::printf("%s\n", line.c_str());
    std::exit(0);
}

int append(double x, double y) {
    points.push_back({x, y});
    return int(points.size()) - 1;
}

void seed_run() {
    points.clear();
    objects.clear();
    steps = 0;
    trace(versionFormat, traceVersion);
    trace(targetFormat, tarx, tary);
    for (double x : {0.0, 1.0}) {
        int i = append(x, 0.0);
        trace(seedFormat, i, x, 0.0);
    }
}

// Squared lengths, and lengths as their square roots, as the judge's formulas are written. Only
// where the sum of squares leaves the normal doubles (beyond their range, or below their smallest
// normal value with a difference that is not 0) are lengths taken through hypot instead.
double squared(double dx, double dy) { return dx * dx + dy * dy; }
bool outOfRange(double sum, double dx, double dy) {
    return std::isfinite(dx) && std::isfinite(dy) &&
           (std::isinf(sum) || (sum < DBL_MIN && (dx != 0 || dy != 0)));
}
double length(double dx, double dy) {
    double sum = squared(dx, dy);
    return outOfRange(sum, dx, dy) ? std::hypot(dx, dy) : std::sqrt(sum);
}
double distance(Point p, Point q) { return length(p.first - q.first, p.second - q.second); }

void define(Object object) {
    objects.push_back(std::move(object));
    while (objects.size() > 2) objects.pop_front();
}

// Writes the unit normal (a, b) and the offset c of the line a x + b y = c through the line's two
// points; (b, -a) points from first to second. Returns false, writing nothing, when the distance n
// of the points is 0, since no direction follows from one position.
bool get_line_coef(const Object &line, double &a, double &b, double &c) {
    Point p = points[line[0]], q = points[line[1]];
    double A = p.second - q.second, B = q.first - p.first, C = A * p.first + B * p.second;
    double n = length(A, B);
    if (n == 0) {
        diagnose("Line [%d, %d] has no direction: its points lie at one position\n", line[0],
                 line[1]);
        return false;
    }
    a = A / n, b = B / n, c = C / n;
    return true;
}

// A computed point is kept only when both its coordinates are finite numbers.
bool finite(double x, double y) {
    if (std::isfinite(x) && std::isfinite(y)) return true;
    diagnose("Intersection beyond the range of doubles: nothing found\n");
    return false;
}

// Within the tangent window, whether the foot of the perpendicular may stand for the touching
// point. The window is in frame units, and M scales it: a foot off the circle is no tangent, and
// beyond radius 1 the foot must lie within touchReach of the points it stands for (the two true
// points, or the closest approach of a line that misses), or within K's own rounding bound. The
// object then meets the circle twice or misses it.
bool touches(double rho, double delta, double M, double K, double s, double terms) {
    double d = std::fabs(delta) / std::sqrt(M); // the line's distance from the centre
    if (!(std::fabs(d - rho) < eps)) return false;
    if (s <= 1) return true;
    double rounding = termRounding * (std::fabs(delta) * terms / M + delta * delta / M + rho * rho);
    if (std::fabs(K) <= rounding) return true;
    double reach = K >= 0 ? s * std::sqrt(K) : s * (d - rho);
    return reach <= touchReach;
}

// Meets the line alpha X + beta Y + delta = 0 with the circle X^2 + Y^2 = rho^2 in the frame
// (X, Y) = ((x, y) - c) / s and appends what it finds. With M = alpha^2 + beta^2, returns 0 when
// |M| < eps or delta^2 > rho^2 M + eps, 1 when |delta^2 - rho^2 M| < eps and the foot may stand for
// the touching point (touches), -1 when the squared half-chord K is negative, and 2 otherwise:
// first the point ahead along (beta, -alpha), then the one behind. terms is the sum of the
// magnitudes that delta was formed from, which bounds its rounding.
int circle_line_intersect(double rho, double alpha, double beta, double delta, Point c, double s,
                          double terms, int &i1, double &x1, double &y1, int &i2, double &x2,
                          double &y2) {
    double M = alpha * alpha + beta * beta;
    if (std::fabs(M) < eps) return 0;
    double d2 = delta * delta, r2M = rho * rho * M;
    if (d2 > r2M + eps) return 0;
    double X0 = -alpha * delta / M, Y0 = -beta * delta / M;
    double K = rho * rho - d2 / M;
    bool inWindow = std::fabs(d2 - r2M) < eps;
    if (inWindow && touches(rho, delta, M, K, s, terms)) {
        double x = c.first + s * X0, y = c.second + s * Y0;
        if (!finite(x, y)) return 0;
        x1 = x, y1 = y, i1 = append(x, y);
        return 1;
    }
    if (inWindow && K < 0) return 0;
    // Below -eps the line misses; between -eps and 0 (reachable when M > 1) the square root below
    // would not be a number, so both are the edge of the tangent window.
    if (K < 0) return -1;
    double h = std::sqrt(K / M);
    double ax = c.first + s * (X0 + beta * h), ay = c.second + s * (Y0 - alpha * h);
    double bx = c.first + s * (X0 - beta * h), by = c.second + s * (Y0 + alpha * h);
    if (!finite(ax, ay) || !finite(bx, by)) return 0;
    x1 = ax, y1 = ay, i1 = append(ax, ay);
    x2 = bx, y2 = by, i2 = append(bx, by);
    return 2;
}

int line_line(int &i1, double &x1, double &y1) {
    double a1, b1, c1, a2, b2, c2;
    if (!get_line_coef(objects[0], a1, b1, c1) || !get_line_coef(objects[1], a2, b2, c2)) return 0;
    double det = a1 * b2 - a2 * b1; // the sine of the angle between the unit normals
    if (std::fabs(det) < eps) return 0;
    double x = (b2 * c1 - b1 * c2) / det, y = (a1 * c2 - a2 * c1) / det;
    if (!finite(x, y)) return 0;
    x1 = x, y1 = y, i1 = append(x, y);
    return 1;
}

int circle_line(int &i1, double &x1, double &y1, int &i2, double &x2, double &y2) {
    const Object &line = objects[0], &circle = objects[1];
    double a, b, c;
    if (!get_line_coef(line, a, b, c)) return 0;
    Point centre = points[circle[0]], p = points[line[0]];
    double dx = p.first - centre.first, dy = p.second - centre.second;
    double offset = -a * dx - b * dy;
    double s = distance(points[circle[1]], points[circle[2]]);
    // A zero circle off the line gives an infinite offset, which the solver reports as a miss; on
    // the line the offset would be 0 / 0.
    if (s == 0 && offset == 0) {
        diagnose("Circle [%d, %d, %d] has radius 0 on line [%d, %d]: nothing found\n", circle[0],
                 circle[1], circle[2], line[0], line[1]);
        return 0;
    }
    double terms = (std::fabs(a * dx) + std::fabs(b * dy)) / s;
    return circle_line_intersect(1, a, b, offset / s, centre, s, terms, i1, x1, y1, i2, x2, y2);
}

int circle_circle(int &i1, double &x1, double &y1, int &i2, double &x2, double &y2) {
    // The squared radii order the circles and give the frame; their lengths only where a square
    // leaves the normal doubles.
    auto diff = [](const Object &o, double &dx, double &dy) {
        dx = points[o[1]].first - points[o[2]].first,
        dy = points[o[1]].second - points[o[2]].second;
    };
    double fx, fy, gx, gy;
    diff(objects[0], fx, fy), diff(objects[1], gx, gy);
    double rF2 = squared(fx, fy), rG2 = squared(gx, gy), s, t;
    if (!outOfRange(rF2, fx, fy) && !outOfRange(rG2, gx, gy)) {
        if (rF2 > rG2) std::swap(objects[0], objects[1]), std::swap(rF2, rG2);
        s = std::sqrt(rF2), t = rG2 / (s * s);
    } else {
        double rF = std::hypot(fx, fy), rG = std::hypot(gx, gy);
        if (rF > rG) std::swap(objects[0], objects[1]), std::swap(rF, rG);
        s = rF, t = (rG / s) * (rG / s);
    }
    if (s < eps) {
        diagnose("Circle too small radius!\n");
        return 0;
    }
    Point c0 = points[objects[0][0]], c1 = points[objects[1][0]];
    double u = (c1.first - c0.first) / s, v = (c1.second - c0.second) / s;
    double rho = s / s;
    double terms = u * u + v * v + rho * rho + t;
    return circle_line_intersect(rho, -2 * u, -2 * v, u * u + v * v + rho * rho - t, c0, s, terms,
                                 i1, x1, y1, i2, x2, y2);
}

// Ends the run when an object of the window names a point that does not exist.
void check_indices() {
    for (const Object &o : objects)
        for (int i : o) {
            if (i >= 0 && i < int(points.size())) continue;
            if (o.size() == 2)
                diagnose("Line [%d, %d] names point %d, which does not exist\n", o[0], o[1], i);
            else
                diagnose("Circle [%d, %d, %d] names point %d, which does not exist\n", o[0], o[1],
                         o[2], i);
            trace(intersectFormat, steps, invalidResult);
            trace_objects(objects);
            trace("\n");
            trace_verdict(i, {NAN, NAN}, NAN, 0, Verdict::invalid);
            deliver(Verdict::invalid, i, NAN, 0, verdictLine(Verdict::invalid));
        }
}

int intersect_window(int &i1, double &x1, double &y1, int &i2, double &x2, double &y2) {
    if (objects.size() != 2) {
        objects.clear();
        return 0;
    }
    check_indices();
    if (objects[0].size() > objects[1].size()) std::swap(objects[0], objects[1]);
    if (objects[0].size() == 2 && objects[1].size() == 2) return line_line(i1, x1, y1);
    if (objects[0].size() == 2) return circle_line(i1, x1, y1, i2, x2, y2);
    assert(objects[0].size() == 3 && objects[1].size() == 3);
    return circle_circle(i1, x1, y1, i2, x2, y2);
}

} // namespace

void define_line(int first, int second) {
    trace(lineFormat, first, second);
    define({first, second});
}

void define_circle(int centre, int p, int q) {
    trace(circleFormat, centre, p, q);
    define({centre, p, q});
}

int intersect(int &i1, double &x1, double &y1, int &i2, double &x2, double &y2) {
    // The count stops at its largest value, where the score is long since 0.
    if (steps < std::numeric_limits<int>::max()) ++steps;
    if (!tracing) return intersect_window(i1, x1, y1, i2, x2, y2);
    int before = int(points.size());
    std::deque<Object> window = objects; // as the call found it
    int result = intersect_window(i1, x1, y1, i2, x2, y2);
    trace(intersectFormat, steps, std::to_string(result).c_str());
    trace_objects(window);
    for (int i = before; i < int(points.size()); ++i)
        trace(pointFormat, i, points[i].first, points[i].second);
    trace("\n");
    return result;
}

void done(int index) {
    if (index < 0 || index >= int(points.size())) {
        trace_verdict(index, {NAN, NAN}, NAN, 0, Verdict::invalid);
        deliver(Verdict::invalid, index, NAN, 0, verdictLine(Verdict::invalid));
    }
    Point p = points[index];
    double error = distance(p, {tarx, tary});
    if (error < hitTolerance) {
        double score = 1 - double(steps - freeSteps) * stepPenalty;
        score = score < 0 ? 0 : score > 1 ? 1 : score;
        trace_verdict(index, p, error, score, Verdict::accepted);
        deliver(Verdict::accepted, index, error, score,
                verdictLine(Verdict::accepted, {std::to_string(marker), tenDecimals(score)}));
    }
    trace_verdict(index, p, error, 0, Verdict::missed);
    // A coordinate that is not a number may carry a sign, which the line does not: "nan".
    deliver(Verdict::missed, index, error, 0,
            verdictLine(Verdict::missed, {std::to_string(steps), tenDecimals(std::fabs(error))}));
}

#ifdef GRADER_RELAY
void grader_trace_to(std::FILE *out) {
    traceFile = out;
    tracing = out != nullptr;
}

void grader_diagnostics_to(void (*sink)(const char *line)) { diagnosticSink = sink; }

void grader_verdict_to(void (*sink)(const GraderVerdict &verdict)) { verdictSink = sink; }

void grader_end(Verdict v, const std::vector<std::string> &values) {
    trace_verdict(-1, {NAN, NAN}, NAN, 0, v);
    deliver(v, -1, NAN, 0, verdictLine(v, values));
}
#endif

#ifdef GRADER_HARNESS
#include "harness.h"

void grader_start(double targetX, double targetY) {
    tarx = targetX, tary = targetY;
    seed_run();
}
int grader_seed(double x, double y) { return append(x, y); }
int grader_steps() { return steps; }
void grader_set_steps(int n) { steps = n; }
int grader_point_count() { return int(points.size()); }
int grader_window_size() { return int(objects.size()); }
bool grader_point(int i, double &x, double &y) {
    if (i < 0 || i >= int(points.size())) return false;
    x = points[i].first, y = points[i].second;
    return true;
}
#elif defined(GRADER_INTERACTOR)
void grader_run(double x, double y) {
    tarx = x, tary = y;
    seed_run();
    go(tarx, tary);
}
#else
int main() {
    scanTarget(stdin, tarx, tary);
    seed_run();
    go(tarx, tary);
    return 0;
}
#endif
