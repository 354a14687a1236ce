#!/usr/bin/env python3
"""Wake-ups of the idle program: started on a private Xvfb with -noBlink
and its empty sheet, left to settle, then watched for a stretch (60 s by
default) with nothing sent to it.

Counts, over the stretch, the context switches the process made of its
own accord (voluntary_ctxt_switches of every thread in /proc, a sleep that
ended), and with --strace the calls that wait (poll, select and their
kin) that strace -f sees returning. A program asleep when idle shows 0.

Usage:
  VORLEX=build/release/vorlex bench/idle_wakeups.py [--seconds 60] [--strace]
      [--runs N] [-- extra program arguments]"""
import argparse
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
if "VORLEX" in os.environ:
    os.environ["VORLEX"] = os.path.abspath(os.environ["VORLEX"])
sys.path.insert(0, HERE)
from keys_vs_gnumeric import settle, start_server  # noqa: E402
from start_vs_gnumeric import visible  # noqa: E402

WAITS = "poll,ppoll,select,pselect6,epoll_wait,epoll_pwait"


def switches(pid):
    total = 0
    for t in os.listdir("/proc/%d/task" % pid):
        with open("/proc/%d/task/%s/status" % (pid, t)) as f:
            m = re.search(r"^voluntary_ctxt_switches:\s*(\d+)", f.read(), re.M)
            total += int(m.group(1)) if m else 0
    return total


def one(seconds, use_strace, extra):
    d = tempfile.mkdtemp(prefix="vxidle")
    server = prog = tracer = None
    try:
        home = os.path.join(d, "home")
        os.mkdir(home)
        server, display = start_server(d)
        env = dict(os.environ, DISPLAY=display, HOME=home, LANG="C")
        prog = subprocess.Popen([os.path.join(os.environ["VORLEX"], "vorlex"), "-noBlink"] + extra, env=env,
                                cwd=home, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if visible(display, prog.pid) is None:
            sys.exit("vorlex: no window")
        settle([prog.pid, server.pid], quiet=1.0)
        log = os.path.join(d, "strace.log")
        if use_strace:
            tracer = subprocess.Popen(["strace", "-f", "-qq", "-e", "trace=" + WAITS, "-o", log, "-p",
                                       str(prog.pid)], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            time.sleep(1.0)  # attached
        s0 = switches(prog.pid)
        time.sleep(seconds)
        s1 = switches(prog.pid)
        calls = None
        if tracer:
            tracer.send_signal(signal.SIGINT)
            tracer.wait()
            with open(log) as f:
                # A call strace saw return (the one it attached inside is
                # still waiting and shows as unfinished).
                calls = sum(1 for l in f if re.search(r"\) += ", l) and "resumed" not in l or
                            re.search(r"resumed>.*= ", l))
        return s1 - s0, calls
    finally:
        for p in (tracer, prog, server):
            if p and p.poll() is None:
                p.kill()
                p.wait()
        shutil.rmtree(d, ignore_errors=True)


def main():
    a = argparse.ArgumentParser()
    a.add_argument("--seconds", type=float, default=60)
    a.add_argument("--strace", action="store_true")
    a.add_argument("--runs", type=int, default=1)
    a.add_argument("extra", nargs="*")
    o = a.parse_args()
    got = [one(o.seconds, o.strace, o.extra) for _ in range(o.runs)]
    for sw, calls in got:
        print("idle %.0f s: %d voluntary context switches (%.3f a second)%s"
              % (o.seconds, sw, sw / o.seconds, "" if calls is None else ", %d waits returned" % calls))


if __name__ == "__main__":
    main()
