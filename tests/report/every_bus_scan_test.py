#!/usr/bin/env python3
"""orvane-report --json --scan over every bus file of data/ that holds a disc
to read gives the scans kept in every-bus-scan/: for each drive its "scan"
(without the figures of time: "seconds" and each zone's "kbps") and its
"scan_note". The discs of one data track in one session were kept as the
scan gave them before it followed the disc's layout, so a change of what
the scan says of them shows here first.

    every_bus_scan_test.py REPORT SOURCE-ROOT            compare
    every_bus_scan_test.py REPORT SOURCE-ROOT --update   write anew (then read its diff)
"""
import json
import pathlib
import subprocess
import sys


def scans(report, bus):
    out = subprocess.run([report, "--json", "--scan", "--bus", str(bus)], capture_output=True, check=True,
                         stdin=subprocess.DEVNULL, timeout=300).stdout
    kept = []
    for drive in json.loads(out)["drives"]:
        scan = drive.get("scan")
        if scan is not None:
            scan = dict(scan)
            scan.pop("seconds", None)
            scan["zones"] = [{k: v for k, v in zone.items() if k != "kbps"} for zone in scan.get("zones", [])]
        kept.append({"entry": drive["entry"], "scan": scan, "scan_note": drive.get("scan_note")})
    return json.dumps(kept, indent=1) + "\n"


def main():
    report, root = sys.argv[1], pathlib.Path(sys.argv[2])
    update = len(sys.argv) > 3 and sys.argv[3] == "--update"
    refs = root / "tests/report/every-bus-scan"
    failed = 0
    buses = [b for b in sorted((root / "data").glob("*.json")) if '"sectors"' in b.read_text()]
    for bus in buses:
        ref = refs / (bus.stem + ".json")
        got = scans(report, bus)
        if update:
            ref.write_text(got)
        elif not ref.exists() or ref.read_text() != got:
            print(f"every_bus_scan: {bus.relative_to(root)}: the scan differs from {ref.relative_to(root)}")
            failed += 1
    print(f"{len(buses) - failed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
