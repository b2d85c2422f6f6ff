"""A strategy for construct-judge, written in Python: the judge's operations over the line protocol.

    import construction as c

    def go(x, y):
        c.define_circle(0, 0, 1)           # around point 0 through point 1
        c.define_circle(1, 1, 0)
        result, found = c.intersect()      # 2, [(2, 0.5, 0.866...), (3, 0.5, -0.866...)]
        ...
        c.done(index)

    c.run(go)

`points` holds every point constructed so far, index k at position k: the seeds (0, 0) and (1, 0),
then each point that `intersect` reported. Standard output belongs to the protocol; once `run` has
started, whatever the strategy prints goes to standard error instead.
"""

import os
import sys

points = [(0.0, 0.0), (1.0, 0.0)]

_to_judge = None
_from_judge = None


def _lost(what):
    sys.stderr.write("client: %s; ending\n" % what)
    sys.stderr.flush()
    os._exit(1)


def _send(line):
    try:
        _to_judge.write(line)
    except (OSError, ValueError):
        _lost("the judge stopped reading")


def _flush():
    try:
        _to_judge.flush()
    except (OSError, ValueError):
        _lost("the judge stopped reading")


def define_line(first, second):
    """The line through points first and second, directed from first to second."""
    _send("line %d %d\n" % (first, second))


def define_circle(centre, p, q):
    """The circle around point centre whose radius is the distance between points p and q."""
    _send("circle %d %d %d\n" % (centre, p, q))


def intersect():
    """Intersects the two objects defined last; one step. Returns (result, found): result is 0, 1
    or 2 points appended (-1 at the edge of the judge's tangent window), found a list of
    (index, x, y) for each appended point, in index order."""
    _send("intersect\n")
    _flush()
    line = _from_judge.readline(256)
    if not line.endswith("\n"):
        _lost("no reply from the judge")
    fields = line.split()
    try:
        result = int(fields[0])
        count = max(result, 0)
        if result < -1 or result > 2 or len(fields) != 1 + 3 * count:
            raise ValueError
        found = [
            (int(fields[1 + 3 * k]), float(fields[2 + 3 * k]), float(fields[3 + 3 * k]))
            for k in range(count)
        ]
    except (ValueError, IndexError):
        _lost("a reply that cannot be read")
    for index, x, y in found:
        if index != len(points):
            _lost("a reply out of step with the point table")
        points.append((x, y))
    return result, found


def done(index):
    """Submits point index as the answer and ends the program."""
    _send("done %d\n" % index)
    _flush()
    sys.stderr.flush()
    os._exit(0)


def run(go):
    """Reads the target from the judge and calls go(x, y)."""
    global _to_judge, _from_judge
    # Keep the protocol's descriptors under other numbers and send prints to standard error.
    _to_judge = os.fdopen(os.dup(1), "w", buffering=1 << 16, newline="\n")
    _from_judge = os.fdopen(os.dup(0), "r", newline="\n")
    sys.stdout.flush()
    os.dup2(2, 1)
    sys.stdout = sys.stderr
    fields = _from_judge.readline(256).split()
    try:
        x, y = float(fields[0]), float(fields[1])
    except (ValueError, IndexError):
        _lost("no target from the judge")
    go(x, y)
    # Returning without done: the judge sees the end of the stream and gives its verdict.
    _flush()
    sys.stderr.flush()
    os._exit(0)
