// A package's input validator: exit 42 when standard input holds one target as contest/target.h
// reads it, 43 (with the reason on standard error) otherwise.
#include "target.h"

#include <cstdio>
#include <string>

int main() {
    std::string text;
    for (int c; text.size() <= maxTargetBytes && (c = std::getchar()) != EOF;) text += char(c);
    double x, y;
    std::string why = readTarget(text, x, y);
    if (why.empty()) return 42;
    std::fprintf(stderr, "%s\n", why.c_str());
    return 43;
}
