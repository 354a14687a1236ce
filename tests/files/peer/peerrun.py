"""What the peer scripts share: the installation's vxcalc, the failures
found, running a command, and the start and summary of a run."""
import os
import shutil
import subprocess
import sys
import tempfile

VORLEX = os.environ["VORLEX"]
VXCALC = os.path.join(VORLEX, "vxcalc")

failures = []


def fail(msg):
    failures.append(msg)


def run(cmd, **kw):
    return subprocess.run(cmd, capture_output=True, text=True, **kw)


def a1(pos):
    """The A1 name of a (row, column) pair, both from 0."""
    r, c = pos
    s = ""
    c += 1
    while c:
        c, k = divmod(c - 1, 26)
        s = chr(65 + k) + s
    return s + str(r + 1)


def keep_answers(work):
    """An answers file that keeps the chosen format at the saves' questions
    about what the format cannot keep (answer 1, one for each of up to
    eight saves); its path."""
    return write_file(work, "keep-answers.txt", "1\n" * 8)


def only_keep_notice(stderr):
    """The save's notices are only its question about what the format
    cannot keep (code 2700)."""
    return all(line.startswith("2700\t") for line in stderr.splitlines())


def in_scratch(prefix, *steps):
    """Runs each step on one scratch folder, removed afterwards."""
    work = tempfile.mkdtemp(prefix=prefix)
    try:
        for step in steps:
            step(work)
    finally:
        shutil.rmtree(work, ignore_errors=True)


def write_file(work, name, text):
    """Writes text to the file name in work; its path."""
    path = os.path.join(work, name)
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)
    return path


def soffice(work, target, files, outdir):
    """LibreOffice converts the files to target in outdir (its profile in work)."""
    profile = "file://" + os.path.join(work, "lo-profile")
    r = run(["soffice", "-env:UserInstallation=" + profile, "--headless", "--convert-to", target, "--outdir",
             outdir] + files, timeout=300)
    if r.returncode != 0:
        fail("soffice --convert-to %s: %s" % (target, r.stderr.strip()))


def in_workdir(prefix, *steps):
    """A main that runs each step with a fresh work directory, removed after."""
    return lambda: in_scratch(prefix, *steps)


def peer_main(main, peers=("ssconvert", "soffice")):
    """Runs main once every peer is there; the failures, and the status."""
    for tool in peers:
        if not shutil.which(tool):
            print("missing peer: " + tool)
            sys.exit(1)
    main()
    for f in failures:
        print("FAIL: " + f)
    print("%d failures" % len(failures))
    sys.exit(1 if failures else 0)
