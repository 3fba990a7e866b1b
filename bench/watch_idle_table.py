#!/usr/bin/env python3
"""The idle watch's cost on emulated drives, from qemu-watch-idle.sh's files.

usage: watch_idle_table.py GUEST_OUTPUT TRACE MARKS

GUEST_OUTPUT: the guest's "@@@ ticks", "@@@ start UPTIME UTIME STIME",
"@@@ stop ..." and "@@@ rc" lines; TRACE: QEMU's trace of the commands the
drives received (ide_atapi_cmd for the ATAPI drive, scsi_req_parsed for the
SCSI one); MARKS: how many trace lines there were at the start and the stop.
"""
import re
import sys
from collections import Counter


def main():
    guest = {}
    for line in open(sys.argv[1], encoding="utf-8", errors="replace"):
        words = line.split()
        if len(words) > 1 and words[0] == "@@@":
            guest[words[1]] = words[2:]
    marks = {}
    for line in open(sys.argv[3], encoding="utf-8"):
        _, name, count = line.split()
        marks[name] = int(count)
    ticks = int(guest["ticks"][0])
    start, stop = [float(x) for x in guest["start"]], [float(x) for x in guest["stop"]]
    seconds = stop[0] - start[0]
    user, system = (stop[1] - start[1]) / ticks, (stop[2] - start[2]) / ticks
    trace = open(sys.argv[2], encoding="utf-8", errors="replace").read().splitlines()
    idle = trace[marks["trace-start"]:marks["trace-stop"]]
    kinds = Counter()
    opcodes = {"atapi": Counter(), "scsi": Counter()}
    for line in idle:
        m = re.search(r"ide_atapi_cmd .*cmd:? *0x([0-9a-f]+)", line)
        if m:
            kinds["atapi"] += 1
            opcodes["atapi"][int(m.group(1), 16)] += 1
            continue
        m = re.search(r"scsi_req_parsed .*command ([0-9]+)", line)
        if m:
            kinds["scsi"] += 1
            opcodes["scsi"][int(m.group(1))] += 1
    print(f"idle {seconds:.1f} s (guest clock), exit status after SIGTERM {guest['rc'][0]}")
    print("| drive | commands | per second | opcodes |")
    print("|---|---|---|---|")
    for kind in ("atapi", "scsi"):
        ops = ", ".join(f"{op:02X}h x{n}" for op, n in sorted(opcodes[kind].items()))
        print(f"| {kind} | {kinds[kind]} | {kinds[kind] / seconds:.2f} | {ops} |")
    print(f"CPU: {user:.2f} s user + {system:.2f} s system = {(user + system) * 60 / seconds:.3f} s per minute "
          f"(emulated processor)")
    return 0 if guest["rc"][0] == "0" else 1


if __name__ == "__main__":
    sys.exit(main())
