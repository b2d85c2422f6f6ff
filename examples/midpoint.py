# An example strategy in Python: the midpoint (0.5, 0) of the two seeds, from the perpendicular
# bisector, as examples/midpoint.cpp builds it. Only the target "0.5 0" is accepted.
# It imports the client beside it in clients/python, which the judge must let it read:
#   echo "0.5 0" | build/construct-judge --allow-read clients/python python3 examples/midpoint.py
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "clients", "python"))
import construction as c  # noqa: E402


def go(x, y):
    c.define_circle(0, 0, 1)  # around (0, 0) through (1, 0)
    c.define_circle(1, 1, 0)  # around (1, 0) through (0, 0)
    _, found = c.intersect()  # step 1: (0.5, +-sqrt 3 / 2)
    (i1, _, y1), (i2, _, y2) = found
    top, bottom = (i1, i2) if y1 > y2 else (i2, i1)
    c.define_line(top, bottom)
    c.define_line(0, 1)
    _, found = c.intersect()  # step 2: the bisector meets the x-axis
    c.done(found[0][0])


c.run(go)
