// A strategy's messages to the judge's operations; see session.h.
#include "session.h"

#include "grader.h"

#include <cstdio>

static_assert(stepLimit == 1048576, "the step limit's verdict line gives it");

namespace {

// "R", then each point's index and coordinates, as many as R says.
void reply(std::string &replies, int r, int i1, double x1, double y1, int i2, double x2,
           double y2) {
    char buf[128];
    replies.append(buf, size_t(std::snprintf(buf, sizeof buf, "%d", r)));
    if (r >= 1)
        replies.append(buf, size_t(std::snprintf(buf, sizeof buf, " %d %.17g %.17g", i1, x1, y1)));
    if (r == 2)
        replies.append(buf, size_t(std::snprintf(buf, sizeof buf, " %d %.17g %.17g", i2, x2, y2)));
    replies += '\n';
}

} // namespace

Taken takeMessage(const char *text, size_t length, std::string &replies, int &steps) {
    Taken t;
    Message m;
    if ((t.fault = parseMessage(text, length, m)) != Broken::none) return t;
    switch (m.word) {
    case Word::line:
        define_line(m.index[0], m.index[1]);
        break;
    case Word::circle:
        define_circle(m.index[0], m.index[1], m.index[2]);
        break;
    case Word::intersect: {
        if (steps == stepLimit) return t.limit = true, t;
        ++steps;
        int i1 = 0, i2 = 0;
        double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        int r = intersect(i1, x1, y1, i2, x2, y2);
        reply(replies, r, i1, x1, y1, i2, x2, y2);
        break;
    }
    case Word::done:
        t.done = true, t.index = m.index[0];
    }
    return t;
}
