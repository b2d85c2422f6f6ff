# A strategy program in Python that breaks the protocol or misbehaves as its first argument says.
# It says "pid N" on standard error for itself and every process it starts.
import os
import signal
import sys
import time

what = sys.argv[1] if len(sys.argv) > 1 else ""
out = sys.stdout


def pid(p):
    sys.stderr.write("pid %d\n" % p)
    sys.stderr.flush()


pid(os.getpid())
sys.stdin.readline()
broken = {"unknown": "jump 1 2\n", "missing": "circle 0 1\n", "not-number": "done one\n"}
if what in broken:
    out.write(broken[what])
    out.flush()
    sys.exit(0)
if what == "sleep":
    time.sleep(1000)
if what == "spin":
    while True:
        pass
if what == "flood-err":
    chunk = "e" * 65536
    while True:
        sys.stderr.write(chunk)
if what == "last-words":
    # A line left in the buffer of standard error, flushed as Python ends at end of input.
    sys.stderr.write("last words")
    out.write("done 1\n")
    out.flush()
    sys.stdin.read()
    sys.exit(0)
if what == "exit":
    sys.exit(3)
if what == "signal":
    os.kill(os.getpid(), signal.SIGKILL)
if what == "huge-line":
    chunk = "x" * (1 << 20)
    for _ in range(100):
        out.write(chunk)
    out.flush()
    time.sleep(1000)
if what == "linger":
    os.close(0)
    os.close(1)
    os.close(2)
    time.sleep(1000)
if what == "orphan":
    p = os.fork()
    if p == 0:
        os.setsid()
        time.sleep(1000)
        os._exit(0)
    pid(p)
    sys.exit(0)
sys.stderr.write("unknown behaviour %s\n" % what)
sys.exit(2)
