#!/usr/bin/env python3
"""Start-up to the painted sheet, whole process, beside the Gnumeric GUI.

One run: a private Xvfb (1280x1024, 100 dpi); the program is started with
no file (its empty sheet; Gnumeric its empty book), the program and its
server both pinned to the given cores, the same for both sides (taskset),
and the time is taken from the start until its window is on the screen and
neither it nor the X server has used the processor for 0.2 s (the last
moment either ran). Prints the wall time to the painted sheet and the
program's processor time then.

The window is seen through a passive client (xev on the root window),
told by the server of the first top-level map; nothing asks the server
anything meanwhile. --poll asks instead for the window tree every 2 ms
(xdotool, as earlier figures were taken): each question makes the server
run while the program starts, and the end is never seen before the answer
that shows the window. --server-anywhere leaves the servers unpinned.

Usage:
  VORLEX=build/release/vorlex bench/start_vs_gnumeric.py vorlex|gnumeric|both \
      [--runs N] [--cpus 2,3] [--poll] [--server-anywhere] [--instructions]
With both, runs alternate (vorlex, gnumeric, ...) and the ratio of each
pair is given too: median and range. --instructions counts the program's
instructions to the painted sheet under callgrind instead (Vorlex only),
dumped once the program has settled. Run the script itself on other cores
than --cpus."""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
if "VORLEX" in os.environ:
    os.environ["VORLEX"] = os.path.abspath(os.environ["VORLEX"])
sys.path.insert(0, HERE)
from keys_vs_gnumeric import settle, start_server  # noqa: E402


def visible(display, pid, limit=60):
    """Waits for a viewable named window on the private server (the
    process is its only client); the time it was seen."""
    env = dict(os.environ, DISPLAY=display)
    end = time.monotonic() + limit
    while time.monotonic() < end:
        r = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "."], env=env,
                           capture_output=True, text=True)
        if r.stdout.split():
            return time.monotonic()
        time.sleep(0.002)
    return None


class MapWatch:
    """A passive client on the root window (xev, substructure events): it
    tells when the first top-level window that is not override-redirect is
    mapped, without asking the server anything (a poll of the window tree
    would make the server run until it is answered)."""

    def __init__(self, display):
        self.mapped = threading.Event()
        self.proc = subprocess.Popen(["stdbuf", "-oL", "xev", "-root", "-event", "substructure"],
                                     env=dict(os.environ, DISPLAY=display), stdout=subprocess.PIPE,
                                     stderr=subprocess.DEVNULL, text=True)
        threading.Thread(target=self.read, daemon=True).start()
        # Ready once the root window shows its selection (no one else
        # selects events there before the program starts).
        end = time.monotonic() + 20
        while True:
            r = subprocess.run(["xwininfo", "-root", "-events"], env=dict(os.environ, DISPLAY=display),
                               capture_output=True, text=True)
            wanted = r.stdout.split("Someone wants these events:")[-1].split("Do not propagate")[0]
            if "SubstructureNotify" in wanted:
                break
            if time.monotonic() > end:
                sys.exit("xev: not ready")
            time.sleep(0.01)

    def read(self):
        inmap = False
        for line in self.proc.stdout:
            if line.startswith("MapNotify"):
                inmap = True
            elif inmap and "override NO" in line:
                self.mapped.set()
            elif line.strip() == "":
                inmap = False

    def stop(self):
        self.proc.kill()
        self.proc.wait()


def one(kind, cpus, pin_server=True, poll=False):
    d = tempfile.mkdtemp(prefix="vxstart")
    server = prog = watcher = None
    try:
        home = os.path.join(d, "home")
        os.mkdir(home)
        server, display = start_server(d)
        if pin_server:
            subprocess.run(["taskset", "-p", "-c", cpus, str(server.pid)], check=True, capture_output=True)
        env = dict(os.environ, DISPLAY=display, HOME=home, LANG="C", NO_AT_BRIDGE="1", GSETTINGS_BACKEND="memory")
        env.pop("LC_ALL", None)
        if kind == "vorlex":
            argv = [os.path.join(os.environ["VORLEX"], "vorlex"), "-noBlink"]
        else:
            argv = ["gnumeric", "--no-splash"]
        if not poll:
            watcher = MapWatch(display)
        t0 = time.monotonic()
        prog = subprocess.Popen(["taskset", "-c", cpus] + argv, env=env, cwd=home, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)
        if poll:
            if visible(display, prog.pid) is None:
                sys.exit("%s: no window" % kind)
            t1, (p1, _) = settle([prog.pid, server.pid])
        else:
            t1, (p1, _) = settle([prog.pid, server.pid], limit=60, since=t0, ready=watcher.mapped)
            if not watcher.mapped.is_set():
                sys.exit("%s: no window" % kind)
        return t1 - t0, p1 / 1e9
    finally:
        for p in (prog, server):
            if p:
                p.kill()
                p.wait()
        if watcher:
            watcher.stop()
        shutil.rmtree(d, ignore_errors=True)


def instructions():
    """Vorlex's instructions from its start to the painted, settled sheet,
    under callgrind (dumped once it has settled), and the menu bar's part."""
    d = tempfile.mkdtemp(prefix="vxstartcg")
    server = prog = None
    try:
        home = os.path.join(d, "home")
        os.mkdir(home)
        server, display = start_server(d)
        env = dict(os.environ, DISPLAY=display, HOME=home, LANG="C")
        out = os.path.join(d, "cg.out")
        prog = subprocess.Popen(["valgrind", "--tool=callgrind", "--callgrind-out-file=" + out,
                                 os.path.join(os.environ["VORLEX"], "vorlex"), "-noBlink"], env=env, cwd=home,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if visible(display, prog.pid, limit=300) is None:
            sys.exit("vorlex: no window")
        settle([prog.pid, server.pid], quiet=1.0)
        subprocess.run(["callgrind_control", "-d", str(prog.pid)], capture_output=True)
        dumps = []
        for _ in range(600):
            dumps = [f for f in os.listdir(d) if f.startswith("cg.out.")]
            if dumps:
                break
            time.sleep(0.1)
        time.sleep(0.5)
        r = subprocess.run(["callgrind_annotate", "--inclusive=yes", os.path.join(d, sorted(dumps)[0])],
                           capture_output=True, text=True)
        lines = r.stdout.splitlines()
        total = next((l for l in lines if "PROGRAM TOTALS" in l), "")
        bar = next((l for l in lines if "MNShowBar" in l), "")
        return total.strip(), bar.strip()
    finally:
        for p in (prog, server):
            if p:
                p.kill()
                p.wait()
        shutil.rmtree(d, ignore_errors=True)


def main():
    a = argparse.ArgumentParser()
    a.add_argument("kind", choices=("vorlex", "gnumeric", "both"))
    a.add_argument("--runs", type=int, default=0)
    a.add_argument("--cpus", default="2,3")
    a.add_argument("--instructions", action="store_true")
    a.add_argument("--server-anywhere", action="store_true",
                   help="leave each X server unpinned (it then shares the cores of whatever else runs)")
    a.add_argument("--poll", action="store_true",
                   help="find the window by asking the server for its windows every 2 ms (xdotool), as before")
    o = a.parse_args()
    if o.instructions:
        total, bar = instructions()
        print("vorlex start to the painted sheet:", total)
        print("  menu bar:", bar or "(below the annotation's threshold)")
        return
    kinds = ("vorlex", "gnumeric") if o.kind == "both" else (o.kind,)
    runs = o.runs if o.runs else 9 if o.kind == "both" else 1
    got = {k: [] for k in kinds}
    for _ in range(runs):
        for k in kinds:
            got[k].append(one(k, o.cpus, not o.server_anywhere, o.poll))
    for k in kinds:
        rs = sorted(got[k])
        cpu = sorted(r[1] for r in rs)
        print("%-8s to the painted window: median %.3f s (min %.3f max %.3f)  program cpu median %.3f s"
              " (min %.3f max %.3f)" % (k, rs[len(rs) // 2][0], rs[0][0], rs[-1][0], cpu[len(cpu) // 2], cpu[0],
                                         cpu[-1]))
    if len(kinds) == 2:
        ratios = sorted(a[0] / b[0] for a, b in zip(got["vorlex"], got["gnumeric"]))
        cratios = sorted(a[1] / b[1] for a, b in zip(got["vorlex"], got["gnumeric"]))
        print("ratio of pairs, wall: median %.3f  min %.3f  max %.3f" % (ratios[len(ratios) // 2], ratios[0],
                                                                          ratios[-1]))
        print("ratio of pairs, cpu:  median %.3f  min %.3f  max %.3f" % (cratios[len(cratios) // 2], cratios[0],
                                                                          cratios[-1]))


if __name__ == "__main__":
    main()
