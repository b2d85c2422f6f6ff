// A test case's input as a package holds it: "X Y\n", each a decimal real (an optional '-',
// digits, optionally a point and digits) below 2^31 in magnitude, one space between, nothing
// else. The input validator and the interactor read it with this one function, so that the
// interactor judges nothing the validator would refuse.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <string>

// Bytes an input may hold: two reals of 2^31 with 17 digits after the point, and room to spare.
const size_t maxTargetBytes = 256;

// The decimal real of text[from, to), or false; its value in value.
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
    return std::fabs(value) < 2147483648.0;
}

// Reads the one target that text must hold into x and y; returns why not, or "" when it does.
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
