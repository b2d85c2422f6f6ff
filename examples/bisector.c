/* A strategy in one file of C, with the protocol written out: the midpoint (0.5, 0) of the seeds,
   where the perpendicular bisector of (0, 0) and (1, 0) meets the x-axis, in two steps.
     cc -O2 -o bisector-c bisector.c            (or -static -o bisector-c-static)
     echo "0.5 0" | build/construct-judge ./bisector-c */
#include <stdio.h>

int main(void) {
    char line[256];
    int a, b, m;
    double ya, yb;
    setvbuf(stdout, NULL, _IOLBF, 0); /* every line flushed: the judge answers only what it has received */
    if (!fgets(line, sizeof line, stdin)) return 1; /* the target, "x y" */
    puts("circle 0 0 1"); /* around (0, 0) through (1, 0) */
    puts("circle 1 1 0"); /* around (1, 0) through (0, 0) */
    puts("intersect"); /* (0.5, +-sqrt 3 / 2) */
    if (!fgets(line, sizeof line, stdin) || sscanf(line, "2 %d %*f %lf %d %*f %lf", &a, &ya, &b, &yb) != 4)
        return 1;
    printf("line %d %d\n", ya > yb ? a : b, ya > yb ? b : a);
    puts("line 0 1");
    puts("intersect"); /* the bisector meets the x-axis at (0.5, 0) */
    if (!fgets(line, sizeof line, stdin) || sscanf(line, "1 %d", &m) != 1) return 1;
    printf("done %d\n", m);
    return 0;
}
