# An example strategy in Python: the whole number n nearest to the target's x, built on the x-axis
# from a ladder of powers of two and n's binary digits, one step a digit. Targets (n, 0) with
# |n| up to 2^20 are accepted.
# It imports the client in clients/python, which the judge must let it read:
#   echo "13 0" | build/construct-judge --allow-read clients/python python3 examples/whole_numbers.py
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "clients", "python"))
import construction as c  # noqa: E402


def along_axis(centre, p, q, rightwards):
    """The point of the x-axis at distance |p q| from centre, to the right or to the left."""
    c.define_line(0, 1)
    c.define_circle(centre, p, q)
    _, found = c.intersect()
    (i1, x1, _), (i2, x2, _) = found
    return i1 if (x1 > x2) == rightwards else i2


def go(x, y):
    n = int(round(x)) if abs(x) <= 2 ** 20 else 0
    # ladder[i] is the index of (2^i, 0): the circle around 2^i through the origin meets the
    # x-axis again at 2^(i+1).
    ladder = [1]
    while 2 ** len(ladder) <= abs(n):
        ladder.append(along_axis(ladder[-1], 0, ladder[-1], True))
    at = 0
    for i, rung in enumerate(ladder):
        if abs(n) >> i & 1:
            at = along_axis(at, 0, rung, n > 0)
    c.done(at)


c.run(go)
