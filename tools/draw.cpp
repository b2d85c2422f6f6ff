// Turns the trace of one construction (standard input) into an SVG picture (standard output): the
// whole construction in the left panel, the neighbourhood of the target in the right one.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Point {
    double x = NAN, y = NAN;
    int step = 0; // 0 for a seed
};

struct Object {
    std::vector<int> indices; // line [first, second], circle [centre, p, q]
    std::vector<int> steps;   // the intersections it took part in
};

struct Trace {
    double tx = NAN, ty = NAN;
    std::vector<Point> points;
    std::vector<Object> objects; // in the order they first took part
    int submitted = -1, steps = 0;
    double error = NAN;
    std::string score = "-", verdict = "no verdict";
};

// Each object drawn once however often it was defined.
void noteObject(Trace &t, std::map<std::vector<int>, size_t> &seen, const std::vector<int> &o,
                int step) {
    auto found = seen.find(o);
    if (found == seen.end()) {
        seen[o] = t.objects.size();
        t.objects.push_back({o, {step}});
    } else {
        t.objects[found->second].steps.push_back(step);
    }
}

void setPoint(Trace &t, int i, double x, double y, int step) {
    if (i < 0) return;
    if (size_t(i) >= t.points.size()) t.points.resize(i + 1);
    t.points[i] = {x, y, step};
}

// Records it does not know (the judge's and the strategy's diagnostics) are skipped.
Trace readTrace(std::istream &in) {
    Trace t;
    std::map<std::vector<int>, size_t> seen;
    for (std::string line; std::getline(in, line);) {
        std::istringstream r(line);
        std::string kind;
        r >> kind;
        if (kind == "target") {
            r >> t.tx >> t.ty;
        } else if (kind == "seed") {
            int i;
            double x, y;
            if (r >> i >> x >> y) setPoint(t, i, x, y, 0);
        } else if (kind == "intersect") {
            int step;
            std::string result, word;
            r >> step >> result;
            while (r >> word) {
                if (word == "point") {
                    int i;
                    std::string x, y;
                    r >> i >> x >> y;
                    setPoint(t, i, std::strtod(x.c_str(), nullptr), std::strtod(y.c_str(), nullptr),
                             step);
                } else {
                    std::vector<int> o(word == "line" ? 2 : 3);
                    for (int &i : o) r >> i;
                    o.insert(o.begin(), int(o.size())); // the kind is part of the key
                    noteObject(t, seen, o, step);
                }
            }
        } else if (kind == "verdict") {
            std::string x, y, e;
            r >> t.submitted >> x >> y >> e >> t.steps >> t.score >> t.verdict;
            t.error = std::strtod(e.c_str(), nullptr);
        }
    }
    return t;
}

bool known(const Trace &t, int i) {
    return i >= 0 && size_t(i) < t.points.size() && std::isfinite(t.points[i].x) &&
           std::isfinite(t.points[i].y);
}

// The centre and radius of a circle object whose points are all known; false otherwise.
bool circleOf(const Trace &t, const Object &o, Point &c, double &r) {
    if (o.indices[0] != 3 || !known(t, o.indices[1]) || !known(t, o.indices[2]) ||
        !known(t, o.indices[3]))
        return false;
    Point p = t.points[o.indices[2]], q = t.points[o.indices[3]];
    c = t.points[o.indices[1]], r = std::hypot(p.x - q.x, p.y - q.y);
    return true;
}

std::string escape(const std::string &s) {
    std::string out;
    for (char c : s)
        out += c == '<' ? "&lt;" : c == '>' ? "&gt;" : c == '&' ? "&amp;" : std::string(1, c);
    return out;
}

std::string num(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.17g", v);
    return buf;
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

std::string coord(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.12g", v);
    return buf;
}

// The part of the line through p and q inside the view (grown by a tenth), by clipping the
// parameter of p + s (q - p); false when it misses.
bool clipLine(const View &v, Point p, Point q, double &x0, double &y0, double &x1, double &y1) {
    double dx = q.x - p.x, dy = q.y - p.y, lo = -INFINITY, hi = INFINITY, h = v.half * 1.1;
    double d[2] = {dx, dy}, o[2] = {p.x - v.cx, p.y - v.cy};
    for (int k = 0; k < 2; ++k) {
        if (d[k] == 0) {
            if (std::fabs(o[k]) > h) return false;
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

std::string objectTitle(const Trace &t, const Object &o) {
    std::ostringstream s;
    bool line = o.indices[0] == 2;
    s << (line ? "line [" : "circle [");
    for (size_t k = 1; k < o.indices.size(); ++k) s << (k > 1 ? ", " : "") << o.indices[k];
    s << "]";
    if (line && known(t, o.indices[1]) && known(t, o.indices[2])) {
        Point p = t.points[o.indices[1]], q = t.points[o.indices[2]];
        s << " through (" << num(p.x) << ", " << num(p.y) << ") and (" << num(q.x) << ", "
          << num(q.y) << ")";
    }
    Point c;
    double r;
    if (circleOf(t, o, c, r))
        s << " centre (" << num(c.x) << ", " << num(c.y) << ") radius " << num(r);
    s << (o.steps.size() > 1 ? ", steps " : ", step ");
    for (size_t k = 0; k < o.steps.size() && k < 12; ++k) s << (k ? ", " : "") << o.steps[k];
    if (o.steps.size() > 12) s << ", ... (" << o.steps.size() << " in all)";
    return s.str();
}

// One element per object and per point, each with a title that a browser shows on hover.
void drawPanel(std::ostream &out, const Trace &t, const View &v, double left,
               const std::string &id) {
    double h = panel / 2;
    out << "<svg id=\"" << id << "\" x=\"" << left << "\" y=\"0\" width=\"" << panel
        << "\" height=\"" << panel << "\" viewBox=\"" << -h << " " << -h << " " << panel << " "
        << panel << "\">\n";
    out << "<rect class=\"frame\" x=\"" << -h << "\" y=\"" << -h << "\" width=\"" << panel
        << "\" height=\"" << panel << "\"/>\n";
    for (const Object &o : t.objects) {
        std::string title = escape(objectTitle(t, o));
        bool line = o.indices[0] == 2;
        bool drawable = true;
        for (size_t k = 1; k < o.indices.size(); ++k) drawable = drawable && known(t, o.indices[k]);
        if (!drawable) continue;
        std::string d;
        if (line) {
            double x0, y0, x1, y1;
            Point p = t.points[o.indices[1]], q = t.points[o.indices[2]];
            if (p.x != q.x || p.y != q.y) {
                if (clipLine(v, p, q, x0, y0, x1, y1))
                    d = "M " + coord(v.X(x0)) + " " + coord(v.Y(y0)) + " L " + coord(v.X(x1)) +
                        " " + coord(v.Y(y1));
            } else {
                d = "M " + coord(v.X(p.x)) + " " + coord(v.Y(p.y)) + " h 0";
            }
            if (d.empty()) continue;
            out << "<path class=\"line\" d=\"" << d << "\"><title>" << title << "</title></path>\n";
            continue;
        }
        Point c;
        double r;
        circleOf(t, o, c, r);
        double gap = std::fabs(std::hypot(c.x - v.cx, c.y - v.cy) - r);
        if (!(gap <= v.half * 1.5)) continue;
        if (r <= 8 * v.half) {
            out << "<circle class=\"circle\" cx=\"" << coord(v.X(c.x)) << "\" cy=\""
                << coord(v.Y(c.y)) << "\" r=\"" << coord(r * v.scale()) << "\"><title>" << title
                << "</title></circle>\n";
            continue;
        }
        // Far larger than the view: the arc that crosses it, as a polyline.
        double a = std::atan2(v.cy - c.y, v.cx - c.x), span = 3 * v.half / r;
        for (int k = 0; k <= 64; ++k) {
            double u = a - span + 2 * span * k / 64;
            d += (k ? " L " : "M ") + coord(v.X(c.x + r * std::cos(u))) + " " +
                 coord(v.Y(c.y + r * std::sin(u)));
        }
        out << "<path class=\"circle\" d=\"" << d << "\"><title>" << title << "</title></path>\n";
    }
    if (std::isfinite(t.tx) && std::isfinite(t.ty)) {
        out << "<circle class=\"tolerance\" cx=\"" << coord(v.X(t.tx)) << "\" cy=\""
            << coord(v.Y(t.ty)) << "\" r=\"" << coord(0.001 * v.scale()) << "\"/>\n";
        out << "<path class=\"target\" d=\"M " << coord(v.X(t.tx)) << " " << coord(v.Y(t.ty))
            << " h 0\"><title>target (" << num(t.tx) << ", " << num(t.ty) << ")</title></path>\n";
    }
    for (size_t i = 0; i < t.points.size(); ++i) {
        if (!known(t, int(i))) continue;
        const Point &p = t.points[i];
        bool chosen = int(i) == t.submitted;
        out << "<path class=\"point" << (chosen ? " submitted" : "") << "\" d=\"M "
            << coord(v.X(p.x)) << " " << coord(v.Y(p.y)) << " h 0\"><title>point " << i << " ("
            << num(p.x) << ", " << num(p.y) << ")"
            << (p.step ? ", step " + std::to_string(p.step) : std::string(", seed"))
            << (chosen ? ", submitted" : "") << "</title></path>\n";
    }
    out << "</svg>\n";
}

View fitAll(const Trace &t) {
    double x0 = INFINITY, x1 = -INFINITY, y0 = INFINITY, y1 = -INFINITY;
    auto take = [&](double x, double y, double r) {
        if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(r)) return;
        x0 = std::min(x0, x - r), x1 = std::max(x1, x + r);
        y0 = std::min(y0, y - r), y1 = std::max(y1, y + r);
    };
    for (size_t i = 0; i < t.points.size(); ++i)
        if (known(t, int(i))) take(t.points[i].x, t.points[i].y, 0);
    take(t.tx, t.ty, 0);
    for (const Object &o : t.objects) {
        Point c;
        double r;
        if (circleOf(t, o, c, r)) take(c.x, c.y, r);
    }
    if (!(x0 <= x1)) return {0, 0, 1};
    double half = std::max({(x1 - x0) / 2, (y1 - y0) / 2, 0.5}) * 1.05;
    return {(x0 + x1) / 2, (y0 + y1) / 2, half};
}

} // namespace

int main() {
    Trace t = readTrace(std::cin);
    View all = fitAll(t);
    View near = {std::isfinite(t.tx) ? t.tx : 0, std::isfinite(t.ty) ? t.ty : 0, 0.004};
    if (t.submitted >= 0 && std::isfinite(t.error)) near.half = std::max(near.half, 1.5 * t.error);
    std::ostream &out = std::cout;
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << 2 * panel + 20 << "\" height=\""
        << panel + 60 << "\" viewBox=\"0 0 " << 2 * panel + 20 << " " << panel + 60 << "\">\n"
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
           "</style>\n";
    drawPanel(out, t, all, 0, "construction");
    drawPanel(out, t, near, panel + 20, "neighbourhood");
    std::ostringstream caption;
    caption << "target (" << num(t.tx) << ", " << num(t.ty) << "): " << t.verdict << ", " << t.steps
            << " steps, score " << t.score;
    if (std::isfinite(t.error)) caption << ", error " << num(t.error);
    out << "<text x=\"4\" y=\"" << panel + 24 << "\">" << escape(caption.str()) << "</text>\n"
        << "<text x=\"" << panel + 24 << "\" y=\"" << panel + 48
        << "\">right: the target's neighbourhood, " << coord(2 * near.half)
        << " across; dashed: the tolerance 0.001</text>\n"
        << "</svg>\n";
    return 0;
}
