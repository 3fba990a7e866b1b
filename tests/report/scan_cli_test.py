#!/usr/bin/env python3
"""orvane-report --scan and --plot, end to end on simulated drives.

- The progress line: on a pseudo-terminal, standard error holds only the
  line redrawn in place ("\\rScan [0:1]  N%  LBA ...") and blanked out at the
  end; on a pipe nothing; standard output is the same report either way.
- A watch whose notes and progress share a terminal: no note is printed
  after the remains of the progress line.
- Ctrl+C (SIGINT): the first ends the scan, whose partial result is printed
  with "stopped_at"; a second ends the program at once.
- --plot: refused (status 2, nothing printed) without --scan, for a file that
  exists (without --force) or cannot be written; the picture renders with a
  real SVG renderer, with the unreadable sector red where its LBA lies; with
  several drives one file per disc, and one whose name is taken is left
  alone unless --force.

Usage: scan_cli_test.py ORVANE-REPORT SCAN-BUS WORKDIR
"""
import json
import os
import pty
import re
import shutil
import signal
import subprocess
import sys
import time

report, scan_bus, work = sys.argv[1], sys.argv[2], sys.argv[3]
shutil.rmtree(work, ignore_errors=True)
os.makedirs(work)
failures = []


def bus_with(kbps, path, late=False):
    bus = json.load(open(scan_bus))
    bus["adapters"][0]["devices"][0]["sectors"]["kbps"] = kbps
    if late:
        # Every command completes from the simulated manager's own thread,
        # while the program waits: no signal can cut a read short.
        bus["adapters"][0]["devices"][0]["delay_us"] = 100000
    with open(path, "w") as f:
        json.dump(bus, f)
    return path


def without_time(text):
    return re.sub(r"sectors in [^,]*, average [0-9.]+x", "sectors in T, average Sx", text)


def read_until(master, pattern, seen=b"", limit=60):
    """Reads the terminal until pattern appears (or it closes); returns all read."""
    end = time.monotonic() + limit
    while not re.search(pattern, seen) and time.monotonic() < end:
        try:
            chunk = os.read(master, 4096)
        except OSError:
            break
        if not chunk:
            break
        seen += chunk
    return seen


def wait_taken(pid, sig, limit=30):
    """Waits until no thread of pid has sig pending any more (Linux /proc)."""
    bit = 1 << (sig - 1)
    end = time.monotonic() + limit
    while time.monotonic() < end:
        masks = []
        try:
            for task in os.listdir(f"/proc/{pid}/task"):
                with open(f"/proc/{pid}/task/{task}/status") as f:
                    masks += [int(line.split()[1], 16) for line in f if line.startswith(("SigPnd:", "ShdPnd:"))]
        except OSError:
            return
        if not any(m & bit for m in masks):
            return
        time.sleep(0.01)


# 1. The progress line on a terminal, none on a pipe.
quick = bus_with(8000, os.path.join(work, "quick.json"))
plain = subprocess.run([report, "--bus", quick, "--scan"], capture_output=True)
if plain.returncode != 0 or plain.stderr:
    failures.append(f"pipe: status {plain.returncode}, stderr {plain.stderr!r}")
master, slave = pty.openpty()
with subprocess.Popen([report, "--bus", quick, "--scan"], stdout=subprocess.PIPE, stderr=slave) as run:
    os.close(slave)
    seen = read_until(master, rb"(?!)")  # to the end
    out = run.stdout.read()
    status = run.wait()
os.close(master)
text = seen.decode()
if status != 0 or without_time(out.decode()) != without_time(plain.stdout.decode()):
    failures.append(f"terminal: status {status}, stdout differs")
lines = re.findall(r"\rScan \[0:1\]  \d+%  LBA [0-9,]+  [0-9.]+x  \d+ unreadable  [^\r]* left *", text)
if not lines or not re.fullmatch(r"(\rScan [^\r]*)+\r *\r", text):
    failures.append(f"terminal: not a progress line redrawn and blanked out: {text!r}")
elif len(text.split("\r")[-2]) != max(len(l) - 1 for l in lines):
    failures.append("terminal: the blanking does not cover the longest line")

# 1b. With --record the scan's reads go through the waiting line too
# (ORVANE_REPORT_WAIT_MS=0: with every command): the two share one status
# line. Read as a terminal shows it, the line is at every carriage return
# empty, the progress, the waiting line, or the progress and then the
# waiting line; never one written over or after the other's remains.
progress_re = r"Scan \[0:1\]  \d+%  LBA [0-9,]+  [0-9.]+x  \d+ unreadable  [^ ]+(?: [^ ]+)? left"
waiting_re = r"Waiting for \[\d+:\d+\] \((?:[^()]|\([^()]*\))*\)\u2026"
state_re = re.compile(rf"(?:{progress_re})?(?:  )?(?:{waiting_re})?")
master, slave = pty.openpty()
recorded = os.path.join(work, "recorded.json")
with subprocess.Popen([report, "--bus", quick, "--scan", "--record", recorded], stdout=subprocess.PIPE,
                      stderr=slave, env=dict(os.environ, ORVANE_REPORT_WAIT_MS="0")) as run:
    os.close(slave)
    seen = read_until(master, rb"(?!)")
    out = run.stdout.read()
    status = run.wait()
os.close(master)
line, column, bad = [], 0, []
for c in seen.decode() + "\r":
    if c == "\r":
        shown = "".join(line).rstrip(" ")
        if not state_re.fullmatch(shown) and len(bad) < 3:
            bad.append(shown)
        column = 0
    else:
        line[column:column + 1] = [c]
        column += 1
if status != 0 or without_time(out.decode()) != without_time(plain.stdout.decode()):
    failures.append(f"--record on a terminal: status {status}, stdout differs")
if "Waiting for [0:1] (READ(10))" not in seen.decode():
    failures.append("--record on a terminal: no waiting line for the scan's reads")
if bad or "".join(line).strip():
    failures.append(f"--record on a terminal: the status line reads {bad!r}, ends {''.join(line)!r}")

# 1c. A watch with both outputs on one terminal: drive 0:2 (empty) is gone
# at its second poll, while drive 0:1's scan shows its progress. As the
# terminal shows it, no finished line holds the remains of the status line:
# the note is never written over or after half a line.
watch_two = bus_with(1000, os.path.join(work, "watch-two.json"))
two = json.load(open(watch_two))
empty = {k: v for k, v in two["adapters"][0]["devices"][0].items() if k != "sectors"}
empty.update(target=2, read_capacity={"sense": "70 00 02 00 00 00 00 0a 00 00 00 00 3a 00"},
             commands={"4a 01": [{"data": "00 06 04 10 00 00 00 00"}, {"status": "error"}]})
two["adapters"][0]["devices"].append(empty)
json.dump(two, open(watch_two, "w"))
master, slave = pty.openpty()
with subprocess.Popen([report, "--bus", watch_two, "--watch", "--json", "--scan"], stdout=slave, stderr=slave) as run:
    os.close(slave)
    seen = read_until(master, rb"drive gone")
    run.send_signal(signal.SIGINT)
    seen = read_until(master, rb"(?!)", seen)
    status = run.wait()
os.close(master)
screen, line, column = [], [], 0
for c in seen.decode():
    if c == "\r":
        column = 0
    elif c == "\n":
        screen.append("".join(line).rstrip(" "))
        line, column = [], 0
    else:
        line[column:column + 1] = [c]
        column += 1
remains = [shown[:160] for shown in screen if "Scan [" in shown or "Waiting for" in shown]
if (status != 0 or remains or "".join(line).strip() or b"drive gone" not in seen
        or not re.search(rb"Scan \[0:1\][^\r]*\r *\r[^\r\n]*drive gone", seen)):
    failures.append(f"watch on a terminal: status {status}, lines with the status line's remains {remains}, "
                    f"ends {''.join(line)[:80]!r}")

# 2. Ctrl+C: the scan stops and its partial result is printed.
slow = bus_with(200, os.path.join(work, "slow.json"))
master, slave = pty.openpty()
with subprocess.Popen([report, "--bus", slow, "--scan", "--json"], stdout=subprocess.PIPE, stderr=slave) as run:
    os.close(slave)
    read_until(master, rb"Scan \[0:1\]")
    run.send_signal(signal.SIGINT)
    read_until(master, rb"(?!)")
    out = run.stdout.read()
    status = run.wait()
os.close(master)
try:
    scan = json.loads(out)["drives"][0]["scan"]
    if status != 0 or scan["stopped_at"] is None or scan["stopped_at"] >= scan["sectors"]:
        failures.append(f"SIGINT: status {status}, stopped_at {scan['stopped_at']}")
except (ValueError, KeyError, IndexError, TypeError) as e:
    failures.append(f"SIGINT: no report ({e}): {out[:200]!r}")

# 3. A second Ctrl+C ends the program at once: each read takes seconds here.
crawl = bus_with(20, os.path.join(work, "crawl.json"), late=True)
master, slave = pty.openpty()
with subprocess.Popen([report, "--bus", crawl, "--scan"], stdout=subprocess.PIPE, stderr=slave) as run:
    os.close(slave)
    read_until(master, rb"Scan \[0:1\]")
    # The line is drawn after the first read; the second takes 3.4 s. The
    # first Ctrl+C goes in well inside it (one between two reads would end
    # the scan at once, before the second could arrive).
    time.sleep(0.5)
    run.send_signal(signal.SIGINT)
    wait_taken(run.pid, signal.SIGINT)  # else the two may arrive as one
    run.send_signal(signal.SIGINT)
    read_until(master, rb"(?!)")
    out = run.stdout.read()
    status = run.wait()
os.close(master)
# Ended by the signal itself (the first alone ends with 0, as part 2 shows),
# whether or not the stopped scan's report had gone out just before.
if status != -signal.SIGINT:
    failures.append(f"second SIGINT: status {status}, output {out[:100]!r}")

# 4. --plot refusals, before anything is asked or printed.
existing = os.path.join(work, "exists.svg")
open(existing, "w").write("keep")
for args, why in (
    (["--plot", os.path.join(work, "a.svg")], "--plot needs --scan"),
    (["--scan", "--plot", existing], "already exists"),
    (["--scan", "--plot", os.path.join(work, "no-such-folder", "a.svg")], "cannot be written"),
    (["--scan", "--plot", work], "is a folder"),
):
    run = subprocess.run([report, "--bus", scan_bus] + args, capture_output=True)
    if run.returncode != 2 or run.stdout or why not in run.stderr.decode():
        failures.append(f"{args}: status {run.returncode}, stdout {run.stdout[:80]!r}, stderr {run.stderr!r}")
if open(existing).read() != "keep":
    failures.append("an existing plot was replaced without --force")

# 5. The picture, rendered: 960x540, the unreadable sector 1,000 of 4,661 red on the band.
plot = os.path.join(work, "plot.svg")
run = subprocess.run([report, "--bus", scan_bus, "--scan", "--plot", existing, "--force"], capture_output=True)
if run.returncode != 0 or open(existing).read() == "keep":
    failures.append(f"--force: status {run.returncode}, {run.stderr!r}")
run = subprocess.run([report, "--bus", scan_bus, "--scan", "--plot", plot], capture_output=True)
png = os.path.join(work, "plot.png")
render = subprocess.run(["rsvg-convert", plot, "-o", png], capture_output=True)
if run.returncode != 0 or render.returncode != 0:
    failures.append(f"plot: status {run.returncode}, rsvg-convert {render.returncode} {render.stderr!r}")
else:
    def pixel(x, y):
        got = subprocess.run(["convert", png, "-format", f"%[pixel:p{{{x},{y}}}]", "info:"], capture_output=True)
        return got.stdout.decode().strip()

    size = subprocess.run(["convert", png, "-format", "%w %h", "info:"], capture_output=True).stdout.decode()
    x = round(80 + 860 * 1000.5 / 4661)
    checks = [(size, "960 540"), (pixel(x, 455), "srgb(212,0,0)"), (pixel(700, 455), "srgb(232,243,232)"),
              (pixel(940, 455), "srgb(144,144,144)"), (pixel(5, 5), "srgb(255,255,255)")]
    for got, want in checks:
        if got != want:
            failures.append(f"plot: {got!r}, wanted {want!r}")

# 6. Several drives: one picture per disc, named after the drive and the
# time, and named in the drive's report. The name given is never written,
# so a file of that name is no reason to refuse.
several = os.path.join(work, "several")
os.makedirs(several)
given = os.path.join(several, "disc.svg")
open(given, "w").write("keep")
bus = json.load(open(scan_bus))
second = dict(bus["adapters"][0]["devices"][0], target=2)
bus["adapters"][0]["devices"].append(second)
tower = os.path.join(work, "tower.json")
json.dump(bus, open(tower, "w"))
run = subprocess.run([report, "--bus", tower, "--scan", "--json", "--plot", given], capture_output=True)
names = sorted(n for n in os.listdir(several) if n != "disc.svg")
if run.returncode != 0 or len(names) != 2 or not all(re.fullmatch(r"disc-0-[12]-\d{8}-\d{6}\.svg", n) for n in names):
    failures.append(f"several: status {run.returncode}, files {names}, {run.stderr!r}")
elif open(given).read() != "keep":
    failures.append("several: the name given was written")
else:
    plots = [d.get("plot") for d in json.loads(run.stdout)["drives"]]
    if plots != [os.path.join(several, n) for n in names]:
        failures.append(f"several: the reports name {plots}, the files are {names}")

# 6b. Several drives, a picture's name taken already (a file for each drive
# at every second the run may take): left alone without --force, said on
# standard error, status 1, and not named in the report; with --force
# replaced and named.
taken = os.path.join(work, "taken")
os.makedirs(taken)
start = time.time()
taken_names = [f"disc-0-{t}-{time.strftime('%Y%m%d-%H%M%S', time.localtime(start + s))}.svg"
               for t in (1, 2) for s in range(-1, 120)]
for n in taken_names:
    open(os.path.join(taken, n), "w").write("keep")
given = os.path.join(taken, "disc.svg")
run = subprocess.run([report, "--bus", tower, "--scan", "--json", "--plot", given], capture_output=True)
kept = all(open(os.path.join(taken, n)).read() == "keep" for n in taken_names)
plots = [d.get("plot") for d in json.loads(run.stdout or b"{}").get("drives", [])]
if (run.returncode != 1 or not kept or plots != [None, None] or run.stderr.count(b"already exists") != 2
        or len(os.listdir(taken)) != len(taken_names)):
    failures.append(f"taken names: status {run.returncode}, kept {kept}, plots {plots}, {run.stderr!r}")
run = subprocess.run([report, "--bus", tower, "--scan", "--json", "--plot", given, "--force"], capture_output=True)
plots = [d.get("plot") for d in json.loads(run.stdout or b"{}").get("drives", [])]
replaced = [p for p in plots if p and "<svg" in open(p).read()]
if run.returncode != 0 or len(replaced) != 2 or len(os.listdir(taken)) != len(taken_names):
    failures.append(f"taken names, --force: status {run.returncode}, plots {plots}, {run.stderr!r}")

# 7. --watch --scan: each disc's JSON line carries its scan, and its picture
# is a file of its own.
watched = os.path.join(work, "watched")
os.makedirs(watched)
with subprocess.Popen([report, "--bus", scan_bus, "--watch", "--json", "--scan", "--plot",
                       os.path.join(watched, "disc.svg")], stdout=subprocess.PIPE, stderr=subprocess.PIPE) as run:
    lines = [run.stdout.readline(), run.stdout.readline()]  # the listing, the first report
    run.send_signal(signal.SIGTERM)
    rest, err = run.communicate(timeout=60)
    status = run.returncode
try:
    scan = json.loads(lines[1])["scan"]
    if status != 0 or [u["first"] for u in scan["unreadable"]] != [1000, 3300] or scan["run_out"] != 2:
        failures.append(f"watch: status {status}, scan {json.dumps(scan)[:200]}")
except (ValueError, KeyError, TypeError) as e:
    failures.append(f"watch: no scan in the report ({e}): {lines!r} {err!r}")
names = os.listdir(watched)
if len(names) != 1 or not re.fullmatch(r"disc-0-1-\d{8}-\d{6}\.svg", names[0]):
    failures.append(f"watch: pictures {names}")
else:
    try:
        if json.loads(lines[1]).get("plot") != os.path.join(watched, names[0]):
            failures.append(f"watch: the report names {json.loads(lines[1]).get('plot')!r}, the file is {names[0]}")
    except ValueError:
        pass  # said above

for failure in failures:
    print(failure, file=sys.stderr)
sys.exit(1 if failures else 0)
