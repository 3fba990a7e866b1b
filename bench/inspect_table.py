#!/usr/bin/env python3
"""Prints the inspection table from the results that qemu-inspect.sh's guests
wrote: per drive, each program's median whole-process time and median peak
resident size and minor page faults over the rounds (the warm-up round 0 left
out), and the ratios of the medians to the floor's and to the plain program's
(which sends the commands orvane-report sent); with the commands both sent as
the guest's kernel traced them, and where each one's time went."""
import json
import statistics
import sys

OURS = ["floor", "floor-open", "orvane-report", "orvane-version", "cxx-floor", "plain"]
PEERS = ["wodim", "cdrskin", "cd-info"]


def parse(path):
    runs, rcs, drive, commands = {}, {}, "", {}
    listing = None
    with open(path, encoding="latin-1") as f:
        for line in f:
            words = line.split()
            if line.startswith("@@@"):
                listing = None
            if line.startswith("@@@ commands "):
                # one list of events a traced run
                listing = []
                commands.setdefault(words[2], []).append(listing)
            elif listing is not None and words:
                listing.append(words)
            elif line.startswith("@@@ drive"):
                drive = " ".join(words[2:])
            elif line.startswith("@@@ rc "):
                rcs[words[2]] = int(words[3])
            elif words[:1] == ["bench"] and len(words) >= 6:
                name, rnd, ns, kb, rc = words[1], int(words[2]), int(words[3]), int(words[4]), int(words[5])
                faults = int(words[8]) if len(words) > 8 else 0
                if rnd > 0:
                    runs.setdefault(name, []).append((ns, kb, rc, faults))
    return drive, rcs, runs, commands


def summary(path):
    drive, rcs, runs, commands = parse(path)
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
            "median_minor_faults": statistics.median(s[3] for s in samples),
            "exit": sorted({s[2] for s in samples}),
            "first_exit": rcs.get(name),
        }
    floor = rows.get("floor")
    plain = rows.get("plain")
    for row in rows.values():
        row["time_ratio"] = row["median_ms"] / floor["median_ms"] if floor else None
        row["rss_ratio"] = row["median_maxrss_kb"] / floor["median_maxrss_kb"] if floor else None
        row["plain_ratio"] = row["median_ms"] / plain["median_ms"] if plain else None
    return drive, rows, commands


def sent(events):
    """The CDB:LENGTH of each command in a program's trace."""
    return [e[2] for e in events if e[0] == "cmd" and len(e) == 3]


def same_commands(commands):
    """What the drive got from orvane-report and from the plain program, as
    the guest's kernel traced it: the comparison is fair only when the two
    lists are the same."""
    if "orvane-report" not in commands or "plain" not in commands:
        return "commands: not traced"
    runs = [sent(events) for name in ("orvane-report", "plain") for events in commands[name]]
    ours, plain = runs[0], sent(commands["plain"][0])
    if all(run == ours for run in runs):
        return f"commands: the same {len(ours)} from both ({' '.join(c[:2] for c in ours)})"
    return f"commands: DIFFERENT, orvane-report {ours}, plain {plain} (or a run of either differs)"


def breakdown(events):
    """Where one traced run's time went, in ms: exec to the first command,
    the program's own time between commands, the drive's (dispatch to
    completion), the last completion to exit, and exec to exit."""
    times = {"exec": None, "exit": None}
    # Each command ends at its completion; one that the kernel's error
    # handling completed (no completion traced) at the next command or exit.
    cmds, dones = [], []
    for e in events:
        if e[0] in times and times[e[0]] is None:
            times[e[0]] = float(e[1])
        elif e[0] == "cmd":
            if len(dones) < len(cmds):
                dones.append(float(e[1]))
            cmds.append(float(e[1]))
        elif e[0] == "done" and len(dones) < len(cmds):
            dones.append(float(e[1]))
    if times["exec"] is None or times["exit"] is None or not cmds:
        return None
    if len(dones) < len(cmds):
        dones.append(times["exit"])
    ms = 1000.0
    return {
        "to_first": (cmds[0] - times["exec"]) * ms,
        "between": sum(c - d for c, d in zip(cmds[1:], dones)) * ms,
        "drive": sum(d - c for c, d in zip(cmds, dones)) * ms,
        "after_last": (times["exit"] - dones[-1]) * ms,
        "total": (times["exit"] - times["exec"]) * ms,
        "gaps": [round((c - d) * ms, 2) for c, d in zip(cmds[1:], dones)],
    }


def median_breakdown(runs):
    parts = [b for b in map(breakdown, runs) if b]
    if not parts:
        return None
    out = {k: statistics.median(p[k] for p in parts) for k in ("to_first", "between", "drive", "after_last", "total")}
    out["gaps"] = [round(statistics.median(g), 2) for g in zip(*(p["gaps"] for p in parts))]
    out["runs"] = len(parts)
    return out


def print_breakdown(commands):
    rows = {name: median_breakdown(runs) for name, runs in commands.items()}
    if not any(rows.values()):
        return
    print("Where the time goes, traced runs, medians (ms): exec to the first command, between commands "
          "(the program's own), the drive's, the last answer to exit; the gaps one by one")
    print(f"{'program':<15}{'to first':>10}{'between':>10}{'drive':>10}{'after':>10}{'exec-exit':>11}  gaps")
    for name, r in rows.items():
        if r:
            print(f"{name:<15}{r['to_first']:>10.2f}{r['between']:>10.2f}{r['drive']:>10.2f}"
                  f"{r['after_last']:>10.2f}{r['total']:>11.2f}  {' '.join(map(str, r['gaps']))}")


def main():
    out = {}
    for path in sys.argv[1:]:
        kind = path.rsplit("inspect-", 1)[-1].removesuffix(".txt")
        drive, rows, commands = summary(path)
        out[kind] = {"drive": drive, "rows": rows, "commands": commands}
        print(f"\nInspection, {kind} drive ({drive}): whole process inside the guest, medians")
        print(same_commands(commands))
        print_breakdown(commands)
        print(f"{'program':<15}{'rounds':>7}{'time ms':>10}{'x floor':>9}{'x plain':>9}"
              f"{'peak RSS KiB':>14}{'x floor':>9}{'faults':>8}  exit")
        for name, r in rows.items():
            ratio = f"{r['plain_ratio']:>9.2f}" if r["plain_ratio"] is not None else f"{'-':>9}"
            print(f"{name:<15}{r['rounds']:>7}{r['median_ms']:>10.2f}{r['time_ratio']:>9.2f}{ratio}"
                  f"{r['median_maxrss_kb']:>14.0f}{r['rss_ratio']:>9.2f}{r['median_minor_faults']:>8.0f}"
                  f"  {','.join(map(str, r['exit']))}")
    with open(sys.argv[1].rsplit("/", 1)[0] + "/inspect.json", "w") as f:
        json.dump(out, f, indent=1)


if __name__ == "__main__":
    main()
