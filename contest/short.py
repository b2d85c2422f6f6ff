#!/usr/bin/env python3
# A short strategy for every target within 2^31: the ladder 1, 2, ..., 2^32 on the x-axis, then
# each coordinate as the midpoints of Horner's scheme, (P + bit * 2^32) / 2 from the lowest of its
# 43 binary digits (down to 2^-11) up, then the point placed on the vertical through x. About 210
# steps: accepted everywhere, with a score of 0 beyond 162 steps.
import sys

points = [(0.0, 0.0), (1.0, 0.0)]


def send(line):
    sys.stdout.write(line + "\n")
    sys.stdout.flush()


def meet(a, b):  # the two objects a and b, each "line A B" or "circle C P Q"; the new points
    send(a)
    send(b)
    send("intersect")
    f = sys.stdin.readline().split()
    new = [int(f[k]) for k in range(1, len(f), 3)]
    points.extend((float(f[k + 1]), float(f[k + 2])) for k in range(1, len(f), 3))
    return new


def on_axis(i, j, pick):  # the point of the axis where the circle around i through j meets it
    a, b = meet("line 0 1", f"circle {i} {i} {j}")
    return max((a, b), key=lambda k: pick * points[k][0])


def midpoint(a, b):  # of two points of the x-axis, through their perpendicular bisector
    if points[a] == points[b]:
        return a
    p, q = meet(f"circle {a} {a} {b}", f"circle {b} {b} {a}")
    return meet(f"line {p} {q}", "line 0 1")[0]


def build(v, top, bottom):  # the point (v, 0), from the ladder's ends at 2^32 and -2^32
    n, end, p = round(abs(v) * 2048), top if v > 0 else bottom, 0
    for j in range(43):
        p = midpoint(p, end if n >> j & 1 else 0)
    return p


x, y = (float(t) for t in sys.stdin.readline().split())
top = 1
for _ in range(32):
    top = on_axis(top, 0, 1)  # 2^(k + 1), the far point of the circle around 2^k through 0
bottom = on_axis(0, top, -1)
px, py = build(x, top, bottom), build(y, top, bottom)
if py == 0:
    send(f"done {px}")
else:
    twice = on_axis(px, 0, 1 if x > 0 else -1) if px else on_axis(0, 1, -1)
    base = 0 if px else 1
    a, b = meet(f"circle {base} {base} {twice}", f"circle {twice} {twice} {base}")
    c, d = meet(f"line {a} {b}", f"circle {px} 0 {py}")
    send(f"done {max((c, d), key=lambda k: points[k][1] * (1 if y > 0 else -1))}")
