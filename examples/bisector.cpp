// A strategy in one file of C++ with no client, the protocol written out: the midpoint (0.5, 0)
// of the seeds, where the perpendicular bisector of (0, 0) and (1, 0) meets the x-axis.
//   g++ -O2 -o bisector-cpp bisector.cpp       (or -static -o bisector-cpp-static)
//   echo "0.5 0" | build/construct-judge ./bisector-cpp
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

struct Point {
    int index;
    double x, y;
};

// std::endl flushes: the judge answers only what it has received.
static void send(const std::string& line) { std::cout << line << std::endl; }

static std::vector<Point> intersect() {
    send("intersect");
    std::string line;
    std::getline(std::cin, line);
    std::istringstream f(line);
    int count = 0;
    f >> count;
    std::vector<Point> points(count > 0 ? count : 0);
    for (Point& p : points) f >> p.index >> p.x >> p.y;
    return points;
}

int main() {
    std::string target;
    std::getline(std::cin, target); // the target, "x y"
    send("circle 0 0 1"); // around (0, 0) through (1, 0)
    send("circle 1 1 0"); // around (1, 0) through (0, 0)
    std::vector<Point> p = intersect(); // (0.5, +-sqrt 3 / 2)
    if (p.size() != 2) return 1;
    bool first = p[0].y > p[1].y;
    send("line " + std::to_string(first ? p[0].index : p[1].index) + " " +
         std::to_string(first ? p[1].index : p[0].index));
    send("line 0 1");
    p = intersect(); // the bisector meets the x-axis at (0.5, 0)
    if (p.size() != 1) return 1;
    send("done " + std::to_string(p[0].index));
}
