// Turns the trace of one construction (standard input) into an SVG picture (standard output): the
// whole construction in the left panel, the neighbourhood of the target in the right one. The
// trace is read as untrusted: what cannot be drawn with finite numbers is left out.
#include "trace_reader.h"
#include "verdicts.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Object {
    TraceObject o;
    std::vector<int> steps; // the intersections it took part in
};

// Every object that took part in an intersection, once however often it was defined, in the
// order of its first step.
std::vector<Object> objectsOf(const Trace &t) {
    std::vector<Object> out;
    std::map<TraceObject, size_t> seen;
    for (const TraceStep &s : t.steps)
        for (const TraceObject &o : s.window) {
            auto found = seen.find(o);
            if (found == seen.end()) {
                seen[o] = out.size();
                out.push_back({o, {s.step}});
            } else {
                out[found->second].steps.push_back(s.step);
            }
        }
    return out;
}

bool finite(double x, double y) { return std::isfinite(x) && std::isfinite(y); }

bool known(const Trace &t, int i) {
    return i >= 0 && size_t(i) < t.points.size() && finite(t.points[i].x, t.points[i].y);
}

bool drawable(const Trace &t, const TraceObject &o) {
    for (int k = 0; k < (o.line ? 2 : 3); ++k)
        if (!known(t, o.index[k])) return false;
    return true;
}

// The centre and radius of a circle whose points are all known; false otherwise.
bool circleOf(const Trace &t, const TraceObject &o, TracePoint &c, double &r) {
    if (o.line || !drawable(t, o)) return false;
    const TracePoint &p = t.points[o.index[1]], &q = t.points[o.index[2]];
    c = t.points[o.index[0]], r = std::hypot(p.x - q.x, p.y - q.y);
    return std::isfinite(r);
}

std::string escape(const std::string &s) {
    std::string out;
    for (char c : s)
        out += c == '<' ? "&lt;" : c == '>' ? "&gt;" : c == '&' ? "&amp;" : std::string(1, c);
    return out;
}

const double panel = 600; // pixels a side

// A square window of the plane: centre and half its side. Coordinates are mapped to the panel's
// pixels from the centre, so a detail of 1/16384 next to 2^31 keeps its digits, and stroke widths
// are pixels whatever the renderer.
struct View {
    double cx, cy, half;
    double scale() const { return panel / 2 / half; }
    double X(double x) const { return (x - cx) * scale(); }
    double Y(double y) const { return (cy - y) * scale(); } // the picture's y runs down
};

// A pixel coordinate for an attribute; false, so that the element is left out, when it is not a
// finite number.
bool pixel(double v, std::string &out) {
    if (!std::isfinite(v)) return false;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.12g", v);
    out = buf;
    return true;
}

// "M x y" and so on for a path, or false when a point leaves the finite numbers.
bool pathTo(const View &v, const std::vector<std::pair<double, double>> &pts, bool dot,
            std::string &d) {
    d.clear();
    for (size_t k = 0; k < pts.size(); ++k) {
        std::string x, y;
        if (!pixel(v.X(pts[k].first), x) || !pixel(v.Y(pts[k].second), y)) return false;
        d += (k ? " L " : "M ") + x + " " + y;
    }
    if (dot) d += " h 0";
    return true;
}

// The part of the line through p and q inside the view (grown by a tenth), by clipping the
// parameter of p + s (q - p); false when it misses.
bool clipLine(const View &v, TracePoint p, TracePoint q, double &x0, double &y0, double &x1,
              double &y1) {
    double dx = q.x - p.x, dy = q.y - p.y, lo = -INFINITY, hi = INFINITY, h = v.half * 1.1;
    double d[2] = {dx, dy}, o[2] = {p.x - v.cx, p.y - v.cy};
    for (int k = 0; k < 2; ++k) {
        if (d[k] == 0) {
            if (!(std::fabs(o[k]) <= h)) return false;
            continue;
        }
        double a = (-h - o[k]) / d[k], b = (h - o[k]) / d[k];
        lo = std::max(lo, std::min(a, b));
        hi = std::min(hi, std::max(a, b));
    }
    if (!(lo < hi)) return false;
    x0 = p.x + lo * dx, y0 = p.y + lo * dy, x1 = p.x + hi * dx, y1 = p.y + hi * dy;
    return true;
}

std::string objectTitle(const Trace &t, const Object &obj) {
    std::ostringstream s;
    const TraceObject &o = obj.o;
    s << (o.line ? "line [" : "circle [") << o.index[0] << ", " << o.index[1];
    if (!o.line) s << ", " << o.index[2];
    s << "]";
    if (o.line && drawable(t, o)) {
        const TracePoint &p = t.points[o.index[0]], &q = t.points[o.index[1]];
        s << " through (" << shortest(p.x) << ", " << shortest(p.y) << ") and (" << shortest(q.x)
          << ", " << shortest(q.y) << ")";
    }
    TracePoint c;
    double r;
    if (circleOf(t, o, c, r))
        s << " centre (" << shortest(c.x) << ", " << shortest(c.y) << ") radius " << shortest(r);
    s << (obj.steps.size() > 1 ? ", steps " : ", step ");
    for (size_t k = 0; k < obj.steps.size() && k < 12; ++k) s << (k ? ", " : "") << obj.steps[k];
    if (obj.steps.size() > 12) s << ", ... (" << obj.steps.size() << " in all)";
    return s.str();
}

bool targetKnown(const Trace &t) { return t.hasTarget && finite(t.tx, t.ty); }

// One element per object and per point, each with a title that a browser shows on hover.
void drawPanel(std::ostream &out, const Trace &t, const std::vector<Object> &objects, const View &v,
               double left, const std::string &id) {
    double h = panel / 2;
    out << "<svg id=\"" << id << "\" x=\"" << left << "\" y=\"0\" width=\"" << panel
        << "\" height=\"" << panel << "\" viewBox=\"" << -h << " " << -h << " " << panel << " "
        << panel << "\">\n";
    out << "<rect class=\"frame\" x=\"" << -h << "\" y=\"" << -h << "\" width=\"" << panel
        << "\" height=\"" << panel << "\"/>\n";
    for (const Object &obj : objects) {
        const TraceObject &o = obj.o;
        if (!drawable(t, o)) continue;
        std::string title = escape(objectTitle(t, obj)), d;
        if (o.line) {
            const TracePoint &p = t.points[o.index[0]], &q = t.points[o.index[1]];
            double x0, y0, x1, y1;
            bool ok = p.x == q.x && p.y == q.y ? pathTo(v, {{p.x, p.y}}, true, d)
                                               : clipLine(v, p, q, x0, y0, x1, y1) &&
                                                     pathTo(v, {{x0, y0}, {x1, y1}}, false, d);
            if (ok)
                out << "<path class=\"line\" d=\"" << d << "\"><title>" << title
                    << "</title></path>\n";
            continue;
        }
        TracePoint c;
        double r;
        if (!circleOf(t, o, c, r)) continue;
        double gap = std::fabs(std::hypot(c.x - v.cx, c.y - v.cy) - r);
        if (!(gap <= v.half * 1.5)) continue;
        std::string cx, cy, rr;
        if (r <= 8 * v.half) {
            if (pixel(v.X(c.x), cx) && pixel(v.Y(c.y), cy) && pixel(r * v.scale(), rr))
                out << "<circle class=\"circle\" cx=\"" << cx << "\" cy=\"" << cy << "\" r=\"" << rr
                    << "\"><title>" << title << "</title></circle>\n";
            continue;
        }
        // Far larger than the view: the arc that crosses it, as a polyline.
        double a = std::atan2(v.cy - c.y, v.cx - c.x), span = 3 * v.half / r;
        std::vector<std::pair<double, double>> arc;
        for (int k = 0; k <= 64; ++k) {
            double u = a - span + 2 * span * k / 64;
            arc.push_back({c.x + r * std::cos(u), c.y + r * std::sin(u)});
        }
        if (pathTo(v, arc, false, d))
            out << "<path class=\"circle\" d=\"" << d << "\"><title>" << title
                << "</title></path>\n";
    }
    std::string tx, ty, tr, d;
    if (targetKnown(t) && pixel(v.X(t.tx), tx) && pixel(v.Y(t.ty), ty) &&
        pixel(0.001 * v.scale(), tr)) {
        out << "<circle class=\"tolerance\" cx=\"" << tx << "\" cy=\"" << ty << "\" r=\"" << tr
            << "\"/>\n";
        out << "<path class=\"target\" d=\"M " << tx << " " << ty << " h 0\"><title>target ("
            << shortest(t.tx) << ", " << shortest(t.ty) << ")</title></path>\n";
    }
    for (size_t i = 0; i < t.points.size(); ++i) {
        const TracePoint &p = t.points[i];
        if (!known(t, int(i)) || !pathTo(v, {{p.x, p.y}}, true, d)) continue;
        bool chosen = t.verdict.present && int(i) == t.verdict.index;
        out << "<path class=\"point" << (chosen ? " submitted" : "") << "\" d=\"" << d
            << "\"><title>point " << i << " (" << shortest(p.x) << ", " << shortest(p.y) << ")"
            << (p.step ? ", step " + std::to_string(p.step) : std::string(", seed"))
            << (chosen ? ", submitted" : "") << "</title></path>\n";
    }
    out << "</svg>\n";
}

View fitAll(const Trace &t, const std::vector<Object> &objects) {
    double x0 = INFINITY, x1 = -INFINITY, y0 = INFINITY, y1 = -INFINITY;
    auto take = [&](double x, double y, double r) {
        if (!finite(x, y) || !std::isfinite(r)) return;
        x0 = std::min(x0, x - r), x1 = std::max(x1, x + r);
        y0 = std::min(y0, y - r), y1 = std::max(y1, y + r);
    };
    for (size_t i = 0; i < t.points.size(); ++i)
        if (known(t, int(i))) take(t.points[i].x, t.points[i].y, 0);
    if (targetKnown(t)) take(t.tx, t.ty, 0);
    for (const Object &o : objects) {
        TracePoint c;
        double r;
        if (circleOf(t, o.o, c, r)) take(c.x, c.y, r);
    }
    if (!(x0 <= x1) || !finite(x0, x1) || !finite(y0, y1)) return {0, 0, 1};
    // Halves first, so that a span near the largest double does not overflow.
    double half = std::max({x1 / 2 - x0 / 2, y1 / 2 - y0 / 2, 0.5}) * 1.05;
    if (!std::isfinite(half)) half = 1.7e308;
    return {x0 / 2 + x1 / 2, y0 / 2 + y1 / 2, half};
}

} // namespace

int main(int argc, char **argv) {
    Trace t = readTraceForTool("construct-draw", argc, argv);
    std::vector<Object> objects = objectsOf(t);
    View all = fitAll(t, objects);
    View near = {targetKnown(t) ? t.tx : 0, targetKnown(t) ? t.ty : 0, 0.004};
    const TraceVerdict &v = t.verdict;
    if (v.present && std::isfinite(v.error) && targetKnown(t))
        near.half = std::max(near.half, std::min(1.5 * v.error, 1e300));
    std::ostream &out = std::cout;
    // A cut trace's note takes a line of its own below the captions, which it would overprint.
    const int height = panel + (t.cut != Trace::Cut::none ? 84 : 60);
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << 2 * panel + 20 << "\" height=\""
        << height << "\" viewBox=\"0 0 " << 2 * panel + 20 << " " << height << "\">\n"
        << "<style>\n"
           "path, circle, rect { vector-effect: non-scaling-stroke; fill: none; }\n"
           ".frame { stroke: #999; stroke-width: 1; fill: #fff; }\n"
           ".line { stroke: #3465a4; stroke-width: 1; }\n"
           ".circle { stroke: #73a857; stroke-width: 1; }\n"
           ".tolerance { stroke: #c4a000; stroke-width: 1; stroke-dasharray: 4 3; }\n"
           ".point { stroke: #222; stroke-width: 5; stroke-linecap: round; }\n"
           ".submitted { stroke: #cc0000; stroke-width: 10; }\n"
           ".target { stroke: #f5a623; stroke-width: 14; stroke-linecap: round; opacity: 0.6; }\n"
           "text { font: 15px sans-serif; fill: #222; }\n"
           ".cut { fill: #cc0000; }\n"
           "</style>\n";
    drawPanel(out, t, objects, all, 0, "construction");
    drawPanel(out, t, objects, near, panel + 20, "neighbourhood");
    std::ostringstream caption;
    caption << "target (" << (t.hasTarget ? shortest(t.tx) : "?") << ", "
            << (t.hasTarget ? shortest(t.ty) : "?") << "): " << (v.present ? v.kind : "no verdict");
    if (v.present) {
        caption << ", " << v.steps << " steps";
        if (v.kind == entryOf(Verdict::accepted).trace) caption << ", score " << shortest(v.score);
        if (std::isfinite(v.error) && v.index >= 0) caption << ", error " << shortest(v.error);
    }
    std::string across;
    pixel(2 * near.half, across);
    out << "<text x=\"4\" y=\"" << panel + 24 << "\">" << escape(caption.str()) << "</text>\n";
    if (t.cut != Trace::Cut::none)
        out << "<text class=\"cut\" x=\"4\" y=\"" << panel + 72 << "\">" << escape(cutNote(t))
            << "</text>\n";
    out << "<text x=\"" << panel + 24 << "\" y=\"" << panel + 48
        << "\">right: the target's neighbourhood, " << across
        << " across; dashed: the tolerance 0.001</text>\n"
        << "</svg>\n";
    return 0;
}
