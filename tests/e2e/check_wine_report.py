#!/usr/bin/env python3
"""Compares the Windows report tool's reports with the Linux tool's.

usage: check_wine_report.py REPORTS_FILE

The Windows end-to-end test's guest ran, on the same drives, the Windows
report tool under Wine on its built-in pass-through layer and the Linux report
tool on SG_IO: both with the second IDE drive empty, then (after the host put
a disc into it) the Windows tool once, the Linux tool three times and the
Windows tool again. Each Windows run must name the same drives in the same
order and give each the same report, gauge and error as the Linux run it is
paired with. Adapter numbers may differ: Linux counts every SCSI host, the
Windows layer only the ports of the drive letters Wine was given (D:, E: and
F:, the guest's sr0 to sr2). The Windows run right after the change is only
shown: whether it meets the drive's NOT READY or UNIT ATTENTION depends on
how Wine opens the drive.

The Windows tool scanned D: and a SCSI drive the host plugged in, whose
images fail LBA 40 and 100: it must find exactly those. A scan of a drive
holding a DVD-sized image, stopped by Ctrl+C, must print what it read.

Then the Windows tool watched the two drives the host plugged in (G: and
H:) while the host changed the first one's disc, unplugged it and plugged
it back: the same reports in the same order as the Linux tool's watch gives
(check_report.py), up to the adapter numbers, the first drive said gone
and back and the second never said gone.
"""
import json
import re
import sys

from check_report import damaged_scan_problems, parse, scan_run, stopped_scan_problems, watch_problems

PAIRS = [("windows-empty", "linux-empty"), ("windows-disc", "linux-changed-3")]


def comparable(drive):
    """A drive without its adapter number: "[2:2]" in its entry, host_adapter."""
    d = dict(drive)
    d.pop("host_adapter", None)
    d["entry"] = re.sub(r"^ \[\d+:", " [*:", d["entry"])
    return d


def scan_problems(run, sense="05/21/00"):
    """The scan of one drive whose image fails LBA 40 and 100: each found
    with the drive's sense (the ATAPI drive's ILLEGAL REQUEST 05/21/00, the
    SCSI drive's MEDIUM ERROR 03/11/00), the 15 sectors after each skipped,
    the rest read."""
    if run is None:
        return ["did not run"]
    problems, drives = scan_run(run)
    if drives is None:
        return problems
    if len(drives) != 1:
        return problems + [f"{len(drives)} drives, not one"]
    return problems + damaged_scan_problems(drives[0], [40, 100], sense)


def main():
    runs, _ = parse(open(sys.argv[1], encoding="latin-1").read())
    failures = []
    for name, (stdout, stderr, rc) in sorted(runs.items()):
        print(f"--- {name}: exit status {rc}")
        if name.startswith("windows") or name == "watch":
            print(stdout.rstrip())
        if stderr:
            print(f"stderr: {stderr.rstrip()}")
    for windows, linux in PAIRS:
        if windows not in runs or linux not in runs:
            failures.append(f"{windows} or {linux} did not run")
            continue
        w_out, w_err, w_rc = runs[windows]
        l_out, _, l_rc = runs[linux]
        if w_rc != 0 or l_rc != 0:
            failures.append(f"{windows} ended with {w_rc}, {linux} with {l_rc}")
            continue
        if w_err:
            failures.append(f"{windows} wrote on stderr: {w_err!r}")
        try:
            w, lx = json.loads(w_out), json.loads(l_out)
        except json.JSONDecodeError as e:
            failures.append(f"{windows}/{linux}: no JSON document ({e})")
            continue
        w_drives = [comparable(d) for d in w["drives"]]
        l_drives = [comparable(d) for d in lx["drives"]]
        if w_drives != l_drives:
            failures.append(f"{windows} differs from {linux}:\n  windows {w_drives}\n  linux   {l_drives}")
        if len(w_drives) != 3:
            failures.append(f"{windows}: {len(w_drives)} drives, not 3")
        if w["info_enabled"] is not True:
            failures.append(f"{windows}: INFO disabled")
    failures += [f"windows-scan: {p}" for p in scan_problems(runs.get("windows-scan"))]
    failures += [f"windows-scan-scsi: {p}" for p in scan_problems(runs.get("windows-scan-scsi"), "03/11/00")]
    if "windows-scan-stopped" in runs:
        failures += [f"windows-scan-stopped: {p}"
                     for p in stopped_scan_problems(runs["windows-scan-stopped"], place=None)]
    else:
        failures.append("windows-scan-stopped did not run")
    if "watch" in runs:
        failures += [f"watch: {p}" for p in watch_problems(runs["watch"], listing=None, adapters=None, busy=False)]
    else:
        failures.append("the watch did not run")
    for f in failures:
        print(f"FAIL: {f}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
