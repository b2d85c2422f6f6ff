// The target, as each program here reads and writes it. The judge reads standard input as scanf
// does and never refuses it; a contest's input is refused unless it holds exactly one target of
// decimal reals within bounds, so that the interactor judges nothing its validator would refuse;
// the clients and tools/evaluate read numbers as strtod does. The bounds are named here once.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <string>

// 2^31: a coordinate the built-in strategy builds, or that a contest's input holds, lies below it
// in magnitude.
const double targetReach = 2147483648.0;

// Bytes a contest's input may hold: two reals of 2^31 with 17 digits after the point, and room to
// spare.
const size_t maxTargetBytes = 256;

// The line that gives a strategy its target, "%.17g %.17g\n", so that each coordinate reads back
// as the same double; each field takes at most 24 bytes ("-2.2250738585072014e-308").
inline std::string targetLine(double x, double y) {
    char line[2 * 24 + 3];
    int n = std::snprintf(line, sizeof line, "%.17g %.17g\n", x, y);
    return std::string(line, n > 0 ? size_t(n) : 0);
}

// The judge's reading: "%lf %lf", whose outcome is deliberately not examined, so that a
// coordinate that cannot be read keeps its value (0 before the run).
inline void scanTarget(std::FILE *in, double &x, double &y) {
    if (std::fscanf(in, "%lf %lf", &x, &y) < 0) {}
}

// A number as strtod reads it from s, which then points past it; false when none starts there.
inline bool readNumber(const char *&s, double &v) {
    char *end;
    v = std::strtod(s, &end);
    if (end == s) return false;
    s = end;
    return true;
}

// Whether the decimal real of text[from, to) (an optional '-', digits, optionally a point and
// digits) lies below targetReach in magnitude; its value in value.
inline bool decimalReal(const std::string &text, size_t from, size_t to, double &value) {
    size_t i = from, digits = 0;
    if (i < to && text[i] == '-') ++i;
    for (; i < to && text[i] >= '0' && text[i] <= '9'; ++i) ++digits;
    if (digits == 0) return false;
    if (i < to && text[i] == '.') {
        size_t start = ++i;
        while (i < to && text[i] >= '0' && text[i] <= '9') ++i;
        if (i == start) return false;
    }
    if (i != to) return false;
    value = std::strtod(text.substr(from, to - from).c_str(), nullptr);
    return std::fabs(value) < targetReach;
}

// A contest's input from in: at most a byte more than it may hold, so that a longer one is told
// apart. False on a read error.
inline bool readTargetText(std::FILE *in, std::string &text) {
    char buf[maxTargetBytes + 1];
    size_t n = std::fread(buf, 1, sizeof buf, in);
    text.assign(buf, n);
    return !std::ferror(in);
}

// Reads the one target that a contest's input must hold, "X Y\n" (decimal reals below 2^31 in
// magnitude, one space between, nothing else), into x and y; returns why not, or "" when it does.
inline std::string readTarget(const std::string &text, double &x, double &y) {
    if (text.empty()) return "the input is empty";
    if (text.size() > maxTargetBytes)
        return "the input holds more than " + std::to_string(maxTargetBytes) + " bytes";
    size_t end = text.find('\n');
    if (end == std::string::npos) return "the input does not end with a line feed";
    if (end + 1 != text.size()) return "the input holds more than one line";
    size_t space = text.find(' ');
    if (space == std::string::npos || space > end)
        return "the input is not two numbers separated by one space";
    if (!decimalReal(text, 0, space, x) || !decimalReal(text, space + 1, end, y))
        return "the input is not two decimal reals below 2^31 in magnitude, one space between";
    return "";
}
