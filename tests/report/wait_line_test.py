#!/usr/bin/env python3
"""orvane-report's waiting line, end to end.

With standard error on a pseudo-terminal and ORVANE_REPORT_WAIT_MS=0 (the
line goes out with every command, so no drive has to be slow), each command
writes "\\rWaiting for [A:T] (COMMAND)..." (naming every drive still
waiting, as the drives are asked at the same time) and blanks it out again
when an answer comes; the report on standard output is the same as without a
terminal. With standard error on a pipe nothing at all goes there.

Usage: wait_line_test.py ORVANE-REPORT
"""
import os
import pty
import re
import subprocess
import sys

report = sys.argv[1]
env = dict(os.environ, ORVANE_REPORT_WAIT_MS="0")
failures = []

plain = subprocess.run([report, "--sample"], env=env, capture_output=True)
if plain.returncode != 0 or plain.stderr:
    failures.append(f"without a terminal: status {plain.returncode}, stderr {plain.stderr!r}")

master, slave = pty.openpty()
with subprocess.Popen([report, "--sample"], env=env, stdout=subprocess.PIPE, stderr=slave) as run:
    os.close(slave)
    seen = b""
    while True:
        try:
            chunk = os.read(master, 4096)
        except OSError:  # EIO: the program has closed its side
            break
        if not chunk:
            break
        seen += chunk
    out = run.stdout.read()
    status = run.wait()
os.close(master)

if status != 0 or out != plain.stdout:
    failures.append(f"with a terminal: status {status}, stdout differs: {out != plain.stdout}")
text = seen.decode("utf-8")
# The drives are asked at the same time: a line names every drive still
# waiting, "Waiting for [0:1] (READ CAPACITY), [2:4] (INQUIRY)...". A
# command's name may hold parentheses of its own: "MODE SENSE(10)".
name = r"(?:[^()]|\([^()]*\))*"
drive = r"\[\d+:\d+\] \(" + name + r"\)"
pieces = re.findall(r"\r(Waiting for " + drive + r"(?:, " + drive + r")*\u2026)(\r *\r)", text)
if "".join("\r" + a + b for a, b in pieces) != text:
    failures.append(f"stderr is not made of lines each blanked out: {text!r}")
for line, blank in pieces:
    if len(blank) != len(line) + 2:
        failures.append(f"{line!r} blanked out by {len(blank) - 2} blanks")
commands = {command for line, _ in pieces for command in re.findall(r"\[\d+:\d+\] \((" + name + r")\)", line)}
for want in ("INQUIRY", "READ CAPACITY", "READ DISC INFORMATION", "READ TOC/PMA/ATIP",
             "GET CONFIGURATION", "READ DISC STRUCTURE", "GET PERFORMANCE", "MODE SENSE(10)"):
    if want not in commands:
        failures.append(f"no line for {want}: {sorted(commands)}")

for failure in failures:
    print(failure, file=sys.stderr)
sys.exit(1 if failures else 0)
