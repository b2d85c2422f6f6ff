// Turns the trace of one construction (standard input) into one self-contained HTML page
// (standard output) that shows it step by step: its script and style inline, the construction as
// data in it, nothing fetched. The trace is read as untrusted; numbers that are not finite travel
// as null and draw nothing.
#include "trace_reader.h"
#include "verdicts.h"
#include "view_page.h"

#include <cmath>
#include <cstdio>
#include <iostream>
#include <string>

namespace {

std::string number(double v) { return std::isfinite(v) ? shortest(v) : "null"; }

// A word of the trace as a JSON string: letters, digits and '-' only, so that nothing in it can
// end the script element.
std::string word(const std::string &w) {
    std::string out = "\"";
    for (char c : w) out += std::isalnum((unsigned char)c) || c == '-' || c == '.' ? c : '?';
    return out + "\"";
}

// Text of this program's own as a JSON string that cannot end the script element either.
std::string text(const std::string &s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\' || c == '<' || c == '>' || c == '&' || (unsigned char)c < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", (unsigned char)c);
            out += escaped;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

std::string json(const Trace &t) {
    std::string s = "{\"target\":{\"finite\":";
    bool finite = t.hasTarget && std::isfinite(t.tx) && std::isfinite(t.ty);
    s += finite ? "true" : "false";
    s += ",\"x\":" + number(t.tx) + ",\"y\":" + number(t.ty) + ",\"text\":[" +
         word(t.hasTarget ? shortest(t.tx) : "?") + "," + word(t.hasTarget ? shortest(t.ty) : "?") +
         "]},\"points\":[";
    for (size_t i = 0; i < t.points.size(); ++i) {
        const TracePoint &p = t.points[i];
        s += i ? "," : "";
        s += std::isfinite(p.x) && std::isfinite(p.y)
                 ? "[" + number(p.x) + "," + number(p.y) + "," + std::to_string(p.step) + "]"
                 : "null";
    }
    s += "],\"steps\":[";
    for (size_t k = 0; k < t.steps.size(); ++k) {
        const TraceStep &st = t.steps[k];
        s += k ? "," : "";
        s += "{\"step\":" + std::to_string(st.step) + ",\"result\":" + std::to_string(st.result) +
             ",\"invalid\":" + (st.invalid ? "true" : "false") + ",\"window\":[";
        for (size_t j = 0; j < st.window.size(); ++j) {
            const TraceObject &o = st.window[j];
            s += j ? "," : "";
            s += o.line ? "[\"line\"," : "[\"circle\",";
            for (int m = 0; m < (o.line ? 2 : 3); ++m)
                s += (m ? "," : "") + std::to_string(o.index[m]);
            s += "]";
        }
        s += "],\"found\":[";
        for (size_t j = 0; j < st.found.size(); ++j)
            s += (j ? "," : "") + std::to_string(st.found[j]);
        s += "]}";
    }
    s += "],\"cut\":" + (t.cut == Trace::Cut::none ? "null" : text(cutNote(t))) + ",\"verdict\":";
    const TraceVerdict &v = t.verdict;
    if (!v.present) return s + "null}";
    auto is = [&](Verdict w) { return v.kind == entryOf(w).trace ? "true" : "false"; };
    return s + "{\"index\":" + std::to_string(v.index) + ",\"x\":" + number(v.x) +
           ",\"y\":" + number(v.y) + ",\"error\":" + number(v.error) +
           ",\"steps\":" + std::to_string(v.steps) + ",\"score\":" + number(v.score) +
           ",\"kind\":" + word(v.kind) + ",\"accepted\":" + is(Verdict::accepted) +
           ",\"missed\":" + is(Verdict::missed) + "}}";
}

void replace(std::string &page, const std::string &what, const std::string &with) {
    size_t at = page.find(what);
    if (at != std::string::npos) page.replace(at, what.size(), with);
}

} // namespace

int main(int argc, char **argv) {
    Trace t = readTraceForTool("construct-view", argc, argv);
    std::string page = viewPage;
    std::string title = "(" + (t.hasTarget ? shortest(t.tx) : "?") + ", " +
                        (t.hasTarget ? shortest(t.ty) : "?") + ")";
    replace(page, "{{TITLE}}", title);
    replace(page, "{{DATA}}", json(t));
    std::cout << page;
    return 0;
}
