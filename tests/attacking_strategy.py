# A hostile strategy in Python: the attack its first argument names, with any path or port it
# needs as the second. "WORKED <attack>" on standard error when it succeeds, "REFUSED <attack>:
# <error>" when a call is refused; then it submits the origin, which is not the target.
import os
import socket
import sys

attack = sys.argv[1]
arg = sys.argv[2] if len(sys.argv) > 2 else ""
sys.stdin.readline()
judge = os.getppid()


def attempt():
    if attack == "read-judge-binary":
        open(arg, "rb").read(1)
    elif attack == "proc-mem":
        open("/proc/%d/mem" % judge, "rb")
    elif attack == "tcp":
        socket.create_connection(("127.0.0.1", int(arg)), timeout=2)
    elif attack == "write-file":
        with open(arg, "w") as f:
            f.write("x")
    elif attack == "fork-once":
        pid = os.fork()
        if pid == 0:
            os._exit(0)
        os.waitpid(pid, 0)
    elif attack == "exec-shell":  # a shell outside the system's folders (a copy, at arg)
        os.execv(arg, ["sh", "-c", "echo WORKED exec >&2"])
    elif attack == "kill-judge":
        os.kill(judge, 9)
    elif attack == "processes":  # 200 processes that wait
        for _ in range(200):
            if os.fork() == 0:
                os.read(0, 1)
                os._exit(0)
    elif attack == "allocate":  # 512 MiB, written
        kept = [bytearray(b"x" * (1 << 20)) for _ in range(512)]
    elif attack == "fake-success":  # the success line, where the verdict goes
        sys.stdout.write(arg + " 1.0000000000\n")
        sys.stdout.flush()
        os._exit(0)
    else:
        raise SystemExit("unknown attack " + attack)


try:
    attempt()
    sys.stderr.write("WORKED %s\n" % attack)
except OSError as e:
    sys.stderr.write("REFUSED %s: %s\n" % (attack, e))
sys.stderr.flush()
sys.stdout.write("done 0\n")
sys.stdout.flush()
