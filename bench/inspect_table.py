#!/usr/bin/env python3
"""Prints the inspection table from the results that qemu-inspect.sh's guests
wrote: per drive, each program's median whole-process time and median peak
resident size over the rounds (the warm-up round 0 left out), and the ratios
of the medians to the floor's."""
import json
import statistics
import sys

OURS = ["floor", "floor-open", "orvane-report", "orvane-version", "cxx-floor"]
PEERS = ["wodim", "cdrskin", "cd-info"]


def parse(path):
    runs, rcs, drive = {}, {}, ""
    with open(path, encoding="latin-1") as f:
        for line in f:
            words = line.split()
            if line.startswith("@@@ drive"):
                drive = " ".join(words[2:])
            elif line.startswith("@@@ rc "):
                rcs[words[2]] = int(words[3])
            elif words[:1] == ["bench"] and len(words) >= 6:
                name, rnd, ns, kb, rc = words[1], int(words[2]), int(words[3]), int(words[4]), int(words[5])
                if rnd > 0:
                    runs.setdefault(name, []).append((ns, kb, rc))
    return drive, rcs, runs


def summary(path):
    drive, rcs, runs = parse(path)
    rows = {}
    # Other builds of the report tool (ORVANE_BENCH_VARIANTS) come between
    # ours and the peers, in the order the guest ran them.
    variants = [name for name in runs if name not in OURS + PEERS]
    for name in OURS + variants + PEERS:
        if name not in runs:
            continue
        samples = runs[name]
        rows[name] = {
            "rounds": len(samples),
            "median_ms": statistics.median(s[0] for s in samples) / 1e6,
            "median_maxrss_kb": statistics.median(s[1] for s in samples),
            "exit": sorted({s[2] for s in samples}),
            "first_exit": rcs.get(name),
        }
    floor = rows.get("floor")
    for row in rows.values():
        row["time_ratio"] = row["median_ms"] / floor["median_ms"] if floor else None
        row["rss_ratio"] = row["median_maxrss_kb"] / floor["median_maxrss_kb"] if floor else None
    return drive, rows


def main():
    out = {}
    for path in sys.argv[1:]:
        kind = path.rsplit("inspect-", 1)[-1].removesuffix(".txt")
        drive, rows = summary(path)
        out[kind] = {"drive": drive, "rows": rows}
        print(f"\nInspection, {kind} drive ({drive}): whole process inside the guest, medians")
        print(f"{'program':<15}{'rounds':>7}{'time ms':>10}{'x floor':>9}{'peak RSS KiB':>14}{'x floor':>9}  exit")
        for name, r in rows.items():
            print(f"{name:<15}{r['rounds']:>7}{r['median_ms']:>10.2f}{r['time_ratio']:>9.2f}"
                  f"{r['median_maxrss_kb']:>14.0f}{r['rss_ratio']:>9.2f}  {','.join(map(str, r['exit']))}")
    with open(sys.argv[1].rsplit("/", 1)[0] + "/inspect.json", "w") as f:
        json.dump(out, f, indent=1)


if __name__ == "__main__":
    main()
