#!/usr/bin/env python3
# A strategy in one file of Python 3, with the protocol written out: the midpoint (0.5, 0) of the
# seeds, where the perpendicular bisector of (0, 0) and (1, 0) meets the x-axis, in two steps.
#   echo "0.5 0" | build/construct-judge python3 examples/bisector.py
#   echo "0.5 0" | build/construct-judge examples/bisector.py
import sys


def send(line):
    print(line, flush=True)  # every line flushed: the judge answers only what it has received


def intersect():
    send("intersect")
    fields = sys.stdin.readline().split()
    return [(int(fields[k]), float(fields[k + 1]), float(fields[k + 2]))
            for k in range(1, len(fields), 3)]


sys.stdin.readline()  # the target, "x y"
send("circle 0 0 1")  # around (0, 0) through (1, 0)
send("circle 1 1 0")  # around (1, 0) through (0, 0)
(a, _, ya), (b, _, yb) = intersect()  # (0.5, +-sqrt 3 / 2)
send(f"line {a} {b}" if ya > yb else f"line {b} {a}")
send("line 0 1")
(m, _, _), = intersect()  # the bisector meets the x-axis at (0.5, 0)
send(f"done {m}")
