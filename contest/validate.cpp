// A package's input validator: exit 42 when standard input holds one target as judge/target.h
// reads a contest's input, 43 (with the reason on standard error) otherwise.
#include "target.h"

#include <cstdio>
#include <string>

int main() {
    std::string text;
    readTargetText(stdin, text); // after a read error, what came is judged as it stands
    double x, y;
    std::string why = readTarget(text, x, y);
    if (why.empty()) return 42;
    std::fprintf(stderr, "%s\n", why.c_str());
    return 43;
}
