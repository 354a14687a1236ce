#!/usr/bin/env python3
"""Queued keys on a dense sheet in the running program, to the settled
screen, beside the Gnumeric GUI on the same data.

One run: a private Xvfb (1280x1024, 100 dpi), the program on a sheet of
20,000 rows of 30 narrow columns (numbers and short texts, one window over
the whole screen), left until it is idle; then it is stopped, the keys are
sent through XTEST (they wait in its connection), it is continued, and the
time is taken until neither it nor the X server has used the processor for
0.2 s. Prints the wall time to the settled screen, the program's and the
server's processor time over it, and the keys sent.

Usage:
  VORLEX=build/release/vorlex bench/keys_vs_gnumeric.py vorlex|gnumeric|both \
      [--key Page_Down] [--count 200] [--runs N] [--shot FILE]
A whole-process pair of runs: give both commands to a timing tool that
alternates them, or run it with both for the medians of 5 of each (--runs N
for another count, also for one program alone, which runs once otherwise).
The figures a key are the medians divided by the keys sent."""
import argparse
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

ROWS, COLS = 20000, 30
FONTS = ("/usr/share/fonts/X11/misc,/usr/share/fonts/X11/75dpi/:unscaled,"
         "/usr/share/fonts/X11/100dpi/:unscaled")
QUIET = 0.2


def make(d):
    """The sheet as text (tabs) for Vorlex and as CSV for Gnumeric."""
    rows = []
    for r in range(1, ROWS + 1):
        row = []
        for c in range(COLS):
            row.append("t%d" % ((r * 7 + c) % 100) if c % 3 == 2 else str((r * 31 + c * 17) % 1000))
        rows.append(row)
    txt, csv = os.path.join(d, "dense.txt"), os.path.join(d, "dense.csv")
    with open(txt, "w") as f:
        f.writelines("\t".join(r) + "\n" for r in rows)
    with open(csv, "w") as f:
        f.writelines(",".join(r) + "\n" for r in rows)
    return txt, csv


def ontime(pid):
    """Nanoseconds the process's threads have run, or None when it is gone."""
    total = 0
    try:
        for t in os.listdir("/proc/%d/task" % pid):
            with open("/proc/%d/task/%s/schedstat" % (pid, t)) as f:
                total += int(f.read().split()[0])
    except (FileNotFoundError, ProcessLookupError):
        return None
    return total


def settle(pids, quiet=QUIET, limit=120, since=None, ready=None):
    """Waits until none of the processes ran for `quiet` seconds (counted
    from `since` when given, and only once the event `ready` is set when
    given); the time of the last run seen and each process's run time then."""
    last = [ontime(p) for p in pids]
    changed = time.monotonic() if since is None else since
    end = changed + limit
    while time.monotonic() < end:
        time.sleep(0.0005)
        now = [ontime(p) for p in pids]
        t = time.monotonic()
        if now != last:
            last, changed = now, t
        elif t - changed >= quiet and (ready is None or ready.is_set()):
            break
    return changed, last


def start_server(d):
    r, w = os.pipe()
    x = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-nolisten", "tcp", "-noreset", "-screen", "0",
                          "1280x1024x24", "-dpi", "100", "-fp", FONTS],
                         pass_fds=(w,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(w)
    num = b""
    while not num.endswith(b"\n"):
        b = os.read(r, 16)
        if not b:
            break
        num += b
    os.close(r)
    return x, ":" + num.decode().strip()


def window(display, name, limit=60):
    end = time.monotonic() + limit
    while time.monotonic() < end:
        r = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", name], env=dict(os.environ, DISPLAY=display),
                           capture_output=True, text=True)
        if r.stdout.split():
            return r.stdout.split()[0]
        time.sleep(0.1)
    return None


def one(kind, key, count, shot=None):
    d = tempfile.mkdtemp(prefix="vxkeys")
    server = prog = None
    try:
        txt, csv = make(d)
        home = os.path.join(d, "home")
        os.mkdir(home)
        server, display = start_server(d)
        env = dict(os.environ, DISPLAY=display, HOME=home, LANG="C", NO_AT_BRIDGE="1", GSETTINGS_BACKEND="memory")
        env.pop("LC_ALL", None)
        if kind == "vorlex":
            exe = os.path.join(os.environ["VORLEX"], "vorlex")
            # Columns about as narrow as Gnumeric's, set by a start-up script
            # in the home folder.
            src = os.path.join(d, "start.txt")
            with open(src, "w") as f:
                f.write('open "%s"\nwidth range A1..AD1, 1000\n' % txt)
            mk = os.path.join(os.environ["VORLEX"], "..", "mkscript")
            subprocess.run([mk, src, os.path.join(home, "Startup.scv")], check=True)
            argv = [exe, "-xrm", "Vorlex.ignoreFocus: True"]
            name = "dense.txt"
        else:
            argv = ["gnumeric", "--no-splash", csv]
            name = "dense.csv"
        prog = subprocess.Popen(argv, env=env, cwd=home, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        w = window(display, name)
        if not w:
            sys.exit("%s: no window" % kind)
        xenv = dict(os.environ, DISPLAY=display)
        subprocess.run(["xdotool", "windowmove", "--sync", w, "0", "0"], env=xenv)
        subprocess.run(["xdotool", "windowsize", "--sync", w, "1280", "1024"], env=xenv)
        subprocess.run(["xdotool", "mousemove", "--window", w, "600", "500"], env=xenv)
        subprocess.run(["xdotool", "windowfocus", "--sync", w], env=xenv, stderr=subprocess.DEVNULL)
        settle([prog.pid, server.pid], quiet=1.0)
        os.kill(prog.pid, signal.SIGSTOP)
        subprocess.run(["xdotool", "key", "--delay", "0", "--repeat", str(count), "--repeat-delay", "0", key],
                       env=xenv)
        time.sleep(0.3)
        p0, s0 = ontime(prog.pid), ontime(server.pid)
        t0 = time.monotonic()
        os.kill(prog.pid, signal.SIGCONT)
        t1, (p1, s1) = settle([prog.pid, server.pid])
        if shot:
            subprocess.run(["import", "-display", display, "-window", "root", shot], env=xenv)
        return t1 - t0, (p1 - p0) / 1e9, (s1 - s0) / 1e9
    finally:
        for p in (prog, server):
            if p:
                p.kill()
                p.wait()
        shutil.rmtree(d, ignore_errors=True)


def main():
    a = argparse.ArgumentParser()
    a.add_argument("kind", choices=("vorlex", "gnumeric", "both"))
    a.add_argument("--key", default="Page_Down")
    a.add_argument("--count", type=int, default=200)
    a.add_argument("--runs", type=int, default=0)
    a.add_argument("--shot")
    o = a.parse_args()
    kinds = ("vorlex", "gnumeric") if o.kind == "both" else (o.kind,)
    runs = o.runs if o.runs else 5 if o.kind == "both" else 1
    got = {k: [] for k in kinds}
    for _ in range(runs):
        for k in kinds:
            got[k].append(one(k, o.key, o.count, o.shot))
    for k in kinds:
        rs = sorted(got[k])
        wall = rs[len(rs) // 2]
        cpu = sorted(r[1] for r in rs)[len(rs) // 2]
        xs = sorted(r[2] for r in rs)[len(rs) // 2]
        print("%-8s %d x %-9s settled %.3f s  (min %.3f max %.3f)  program cpu %.3f s  server cpu %.3f s"
              "  a key: %.4f ms wall, %.4f ms cpu"
              % (k, o.count, o.key, wall[0], rs[0][0], rs[-1][0], cpu, xs, wall[0] * 1e3 / o.count,
                 cpu * 1e3 / o.count))
    if len(kinds) == 2:
        ratios = sorted(a[0] / b[0] for a, b in zip(got["vorlex"], got["gnumeric"]))
        print("ratio of pairs (settled wall): median %.3f  min %.3f  max %.3f"
              % (ratios[len(ratios) // 2], ratios[0], ratios[-1]))


if __name__ == "__main__":
    main()
