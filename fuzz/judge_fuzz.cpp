// libFuzzer target for the judge's operations. Each input is a fresh run: a sequence of seeds,
// definitions and intersections whose indices are mostly valid, with coordinates chosen to reach
// the degenerate cases. After every call the contract is checked against a model of the window;
// a broken contract aborts, which the fuzzer reports.
#include "grader.h"
#include "harness.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <vector>

namespace {

struct Reader {
    const uint8_t *data;
    size_t size, at = 0;
    bool more() const { return at < size; }
    uint8_t byte() { return at < size ? data[at++] : 0; }
};

void require(bool ok, const char *what) {
    if (ok) return;
    // Standard output: the fuzzer runs with the judge's standard error closed.
    std::printf("contract broken: %s\n", what);
    std::fflush(stdout);
    std::abort();
}

std::vector<double> xs, ys; // the fuzzer's copy of the point table
std::deque<std::vector<int>> window;
int steps = 0;

// Coordinates that make coincident points, tangents, concentric circles, radii near 1e-8 and
// magnitudes up to 2^31.
double coordinate(Reader &in) {
    static const double table[] = {0,
                                   1,
                                   -1,
                                   2,
                                   0.5,
                                   3,
                                   -3,
                                   1e-8,
                                   -1e-8,
                                   5e-9,
                                   2e-8,
                                   1 + 1e-8,
                                   1 - 1e-8,
                                   16384,
                                   2147483648.0,
                                   -2147483648.0,
                                   1073741824.5,
                                   0.8660254037844386};
    uint8_t b = in.byte();
    if (b < 128) return table[b % (sizeof table / sizeof *table)];
    if (b < 192 && !xs.empty()) { // near an existing coordinate
        size_t i = in.byte() % xs.size();
        double base = (b & 1) ? xs[i] : ys[i];
        return base + table[in.byte() % 10] * ((b & 2) ? 1 : 1e-8);
    }
    return double(int8_t(in.byte())) * std::ldexp(1.0, in.byte() % 32 - 8);
}

// Mostly a valid index; now and then one that names no point.
int index(Reader &in) {
    uint8_t b = in.byte();
    int n = int(xs.size());
    if (b == 255) return -1 - in.byte();
    if (b == 254) return n + in.byte();
    return b % n;
}

bool valid(const std::vector<int> &o) {
    for (int i : o)
        if (i < 0 || i >= int(xs.size())) return false;
    return true;
}

double sqRadius(const std::vector<int> &c) {
    double dx = xs[c[1]] - xs[c[2]], dy = ys[c[1]] - ys[c[2]];
    return dx * dx + dy * dy;
}

void define(const std::vector<int> &o) {
    o.size() == 2 ? define_line(o[0], o[1]) : define_circle(o[0], o[1], o[2]);
    window.push_back(o);
    if (window.size() > 2) window.pop_front();
    require(grader_window_size() == int(window.size()), "window size after a definition");
}

void meet() {
    // An index that names no point ends the process; that path is run through the program.
    for (auto &o : window)
        if (!valid(o)) return;
    const int sentinel = -12345;
    int i1 = sentinel, i2 = sentinel;
    double x1 = sentinel, y1 = sentinel, x2 = sentinel, y2 = sentinel;
    int before = grader_point_count();
    int r = intersect(i1, x1, y1, i2, x2, y2);
    ++steps;
    require(grader_steps() == steps, "one step per intersection");
    require(r >= -1 && r <= 2, "result code");
    if (window.size() != 2) {
        window.clear();
        require(r == 0, "a short window finds nothing");
    } else {
        if (window[0].size() > window[1].size()) std::swap(window[0], window[1]);
        if (window[0].size() == 3 && sqRadius(window[0]) > sqRadius(window[1]))
            std::swap(window[0], window[1]);
    }
    require(grader_window_size() == int(window.size()), "window size after an intersection");
    int found = r > 0 ? r : 0;
    require(grader_point_count() == before + found, "points appended");
    if (found >= 1) require(i1 == before, "first index");
    if (found == 2) require(i2 == before + 1, "second index");
    if (found == 0) require(i1 == sentinel && x1 == sentinel && y1 == sentinel, "no output");
    if (found <= 1) require(i2 == sentinel && x2 == sentinel && y2 == sentinel, "second output");
    double px[2] = {x1, x2}, py[2] = {y1, y2};
    for (int k = 0; k < found; ++k) {
        double x, y;
        require(grader_point(before + k, x, y), "appended point readable");
        require(x == px[k] && y == py[k], "outputs are the stored coordinates");
        require(std::isfinite(x) && std::isfinite(y), "appended points are finite");
        xs.push_back(x), ys.push_back(y);
    }
}

} // namespace

void go(double, double) {}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    grader_start(0, 0);
    xs = {0, 1}, ys = {0, 0};
    window.clear();
    steps = 0;
    Reader in{data, size};
    for (int ops = 0; in.more() && ops < 64; ++ops) {
        switch (in.byte() % 5) {
        case 0: {
            double x = coordinate(in), y = coordinate(in);
            require(grader_seed(x, y) == int(xs.size()), "seed index");
            xs.push_back(x), ys.push_back(y);
            break;
        }
        case 1:
            define({index(in), index(in)});
            break;
        case 2:
            define({index(in), index(in), index(in)});
            break;
        default:
            meet();
            break;
        }
    }
    return 0;
}
