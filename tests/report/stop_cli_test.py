#!/usr/bin/env python3
"""Nothing lost when a run is stopped, end to end on simulated drives.

- --watch --json --scan --plot, Ctrl+C while the first report's scan reads:
  the report is printed with its scan marked stopped ("stopped_at") and the
  picture written of it named ("plot"), status 0.
- --watch --json without --scan, Ctrl+C while a slow drive holds the first
  round: every drive's first report is printed, the slow one's whole.
- --scan without a watch, Ctrl+C during INFO (before any scan began): the
  run ends after the command in flight, the drive's report says "Stopped",
  its scan is null, status 0.

Each waits for what the program writes on its pseudo-terminal (the scan's
progress line, the waiting line of every command), never for a time.

Usage: stop_cli_test.py ORVANE-REPORT SCAN-BUS WORKDIR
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
# The waiting line goes out with every command: each command is seen when sent.
env = dict(os.environ, ORVANE_REPORT_WAIT_MS="0")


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


def stopped_run(args, pattern):
    """Runs the report with stderr on a terminal, sends SIGINT once pattern
    shows there; returns the status and standard output."""
    master, slave = pty.openpty()
    with subprocess.Popen([report] + args, env=env, stdout=subprocess.PIPE, stderr=slave) as run:
        os.close(slave)
        seen = read_until(master, pattern)
        if not re.search(pattern, seen):
            failures.append(f"{args}: never showed {pattern!r}: {seen[-300:]!r}")
        run.send_signal(signal.SIGINT)
        read_until(master, rb"(?!)")
        out = run.stdout.read()
        status = run.wait()
    os.close(master)
    return status, out.decode()


def bus_file(name, bus):
    path = os.path.join(work, name)
    with open(path, "w") as f:
        json.dump(bus, f)
    return path


base = json.load(open(scan_bus))
drive = base["adapters"][0]["devices"][0]

# 1. The watch's first round, stopped while its scan reads: the report names
# the picture of the stopped scan, which is written.
slow_scan = json.loads(json.dumps(base))
slow_scan["adapters"][0]["devices"][0]["sectors"]["kbps"] = 200
pictures = os.path.join(work, "pictures")
os.makedirs(pictures)
status, out = stopped_run(["--bus", bus_file("slow-scan.json", slow_scan), "--watch", "--json", "--scan",
                           "--plot", os.path.join(pictures, "disc.svg")], rb"Scan \[0:1\]")
lines = out.splitlines()
try:
    report_line = json.loads(lines[1])
    scan = report_line["scan"]
    if status != 0 or len(lines) != 2 or scan["stopped_at"] is None or scan["stopped_at"] >= scan["sectors"]:
        failures.append(f"watch, scan stopped: status {status}, {len(lines)} lines, scan {json.dumps(scan)[:200]}")
    written = [os.path.join(pictures, n) for n in os.listdir(pictures)]
    if len(written) != 1 or report_line.get("plot") != written[0]:
        failures.append(f"watch, scan stopped: the report names {report_line.get('plot')!r}, written {written}")
except (ValueError, KeyError, IndexError, TypeError) as e:
    failures.append(f"watch, scan stopped: no first report ({e}): {out[:300]!r}")

# 2. The watch without --scan, stopped while drive 0:2 takes its time over
# READ CAPACITY in the first round.
two = json.loads(json.dumps(base))
fast = dict(drive)
del fast["sectors"]
slow = dict(fast, target=2, read_capacity=dict(fast["read_capacity"], delay_us=3000000))
two["adapters"][0]["devices"] = [fast, slow]
status, out = stopped_run(["--bus", bus_file("two.json", two), "--watch", "--json"], rb"\[0:2\] \(READ CAPACITY\)")
lines = out.splitlines()
try:
    reports = [json.loads(line) for line in lines[1:]]
    makers = [any(l.startswith("Media Manufacturer") for l in r["report"]) for r in reports]
    if status != 0 or [r["target_id"] for r in reports] != [1, 2] or makers != [True, True]:
        failures.append(f"watch, slow first round: status {status}, reports {out[:400]!r}")
except (ValueError, KeyError, TypeError) as e:
    failures.append(f"watch, slow first round: ({e}): {out[:300]!r}")

# 3. --scan, Ctrl+C while the drive takes its time over READ DISC
# INFORMATION: nothing after it is sent, no scan begins.
slow_info = json.loads(json.dumps(base))
slow_info["adapters"][0]["devices"][0]["read_disc_information"]["delay_us"] = 5000000
status, out = stopped_run(["--bus", bus_file("slow-info.json", slow_info), "--scan", "--json"],
                          rb"\[0:1\] \(READ DISC INFORMATION\)")
try:
    d = json.loads(out)["drives"][0]
    if (status != 0 or d["scan"] is not None or d["error"] != "Stopped"
            or any(l.startswith("Media Manufacturer") for l in d["report"])):
        failures.append(f"--scan, stopped in INFO: status {status}, {json.dumps(d)[:400]}")
except (ValueError, KeyError, IndexError, TypeError) as e:
    failures.append(f"--scan, stopped in INFO: no report ({e}): {out[:300]!r}")

for failure in failures:
    print(failure, file=sys.stderr)
sys.exit(1 if failures else 0)
