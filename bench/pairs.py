"""Side-by-side whole-process timing: two commands run alternately, as
pairs, both pinned to the same cores, each run's wall time and CPU time
(user + system of the process and its children) taken from the run itself.
The report gives medians and ranges of both and of the per-pair ratios."""
import os
import statistics
import subprocess
import sys
import time

CORES = os.environ.get("VX_BENCH_CORES", "0")


def run_once(cmd, stdout=subprocess.DEVNULL):
    """Wall and CPU seconds of one pinned run of cmd."""
    full = ["taskset", "-c", CORES] + cmd
    t = time.perf_counter()
    p = subprocess.Popen(full, stdout=stdout, stderr=subprocess.PIPE)
    _, status, ru = os.wait4(p.pid, 0)
    wall = time.perf_counter() - t
    err = p.stderr.read()
    p.stderr.close()
    p.returncode = os.waitstatus_to_exitcode(status)
    if p.returncode != 0:
        sys.exit("failed (%d): %s\n%s" % (p.returncode, " ".join(cmd), err.decode(errors="replace")))
    return wall, ru.ru_utime + ru.ru_stime


def pairs(ours, theirs, n=7):
    """n pairs, the order inside a pair alternating; lists of (wall, cpu)."""
    a, b = [], []
    for i in range(n):
        if i % 2:
            b.append(run_once(theirs))
            a.append(run_once(ours))
        else:
            a.append(run_once(ours))
            b.append(run_once(theirs))
    return a, b


def _stat(xs):
    return "%.3f (%.3f-%.3f)" % (statistics.median(xs), min(xs), max(xs))


def report(name, a, b, ours="ours", theirs="theirs"):
    """One line each for wall and CPU: medians and ranges of both sides and
    of the ratios of the pairs."""
    for k, what in ((0, "wall"), (1, "cpu ")):
        xa = [x[k] for x in a]
        xb = [x[k] for x in b]
        r = [p / q for p, q in zip(xa, xb) if q > 0]
        print("%-34s %s  %s %s s   %s %s s   ratio %s"
              % (name, what, ours, _stat(xa), theirs, _stat(xb), _stat(r)))
