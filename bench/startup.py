#!/usr/bin/env python3
"""Start-up benchmark: exec to the first paint of the window, under Xvfb.

    startup.py BUILD_DIR [ROUNDS]

Runs orvane-demo (the window on the built-in sample bus) and floor-window (an
empty Qt 6 Widgets window of the same size) in turn, ROUNDS times each after
two warm-up runs, the first of each round moving on by one every round. A
third program, floor-window --label (the empty window with one line of text),
shows how much of the difference is the framework's font machinery. Each is started with
ORVANE_BENCH_FIRST_PAINT set, prints the CLOCK_MONOTONIC time of its first
paint and quits; the time runs from the launcher's clock reading just before
posix_spawn. Peak memory is the child's ru_maxrss from wait4. Prints medians
and the ratios of the medians, and writes BUILD_DIR/bench-results/startup.json.
"""
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time


def start_xvfb():
    for display in range(71, 99):
        if os.path.exists(f"/tmp/.X11-unix/X{display}") or os.path.exists(f"/tmp/.X{display}-lock"):
            continue
        xvfb = subprocess.Popen(["Xvfb", f":{display}", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        for _ in range(100):
            if os.path.exists(f"/tmp/.X11-unix/X{display}"):
                return xvfb, f":{display}"
            if xvfb.poll() is not None:
                break
            time.sleep(0.05)
        xvfb.kill()
        xvfb.wait()
    sys.exit("startup: could not start Xvfb")


def run_once(command, env):
    """Returns (ms from spawn to first paint, processor ms until then, peak RSS KiB)."""
    read_end, write_end = os.pipe()
    start = time.clock_gettime_ns(time.CLOCK_MONOTONIC)
    program = command[0]
    pid = os.posix_spawn(program, command, env,
                         file_actions=[(os.POSIX_SPAWN_DUP2, write_end, 1), (os.POSIX_SPAWN_CLOSE, read_end)])
    os.close(write_end)
    with os.fdopen(read_end, "rb") as pipe:
        output = pipe.read().decode("latin-1")
    _, status, usage = os.wait4(pid, 0)
    stamps = [line.split()[1:3] for line in output.splitlines() if line.startswith("first-paint ")]
    if not stamps or os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"startup: {program} gave no first-paint stamp (exit {os.waitstatus_to_exitcode(status)})")
    return (int(stamps[0][0]) - start) / 1e6, int(stamps[0][1]) / 1e6, usage.ru_maxrss


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit("usage: startup.py BUILD_DIR [ROUNDS]")
    build = os.path.abspath(sys.argv[1])
    rounds = int(sys.argv[2]) if len(sys.argv) == 3 else 20
    floor = os.path.join(build, "bench", "floor-window")
    programs = {
        "floor-window": [floor],
        "orvane-demo": [os.path.join(build, "src", "orvane-demo")],
        "floor --label": [floor, "--label"],
    }
    for path, *_ in programs.values():
        if not os.access(path, os.X_OK):
            sys.exit(f"startup: {path} is missing: build {build} with the window programs first")
    if not shutil.which("Xvfb"):
        sys.exit("startup: Xvfb is missing (scripts/install-deps.sh installs it)")

    xvfb, display = start_xvfb()
    env = {k: v for k, v in os.environ.items() if k not in ("WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
    runtime = tempfile.mkdtemp(prefix="orvane-bench-")  # Qt wants a private runtime folder
    env.update(DISPLAY=display, QT_QPA_PLATFORM="xcb", XDG_RUNTIME_DIR=runtime, ORVANE_BENCH_FIRST_PAINT="1")
    samples = {name: [] for name in programs}
    try:
        names = list(programs)
        for name in names * 2:  # warm-up: the page cache, the font cache
            run_once(programs[name], env)
        for r in range(rounds):
            for name in names[r % len(names):] + names[:r % len(names)]:
                samples[name].append(run_once(programs[name], env))
    finally:
        xvfb.terminate()
        xvfb.wait()
        shutil.rmtree(runtime, ignore_errors=True)

    result = {}
    for name, runs in samples.items():
        result[name] = {
            "rounds": len(runs),
            "median_ms": statistics.median(r[0] for r in runs),
            "min_ms": min(r[0] for r in runs),
            "median_cpu_ms": statistics.median(r[1] for r in runs),
            "median_maxrss_kb": statistics.median(r[2] for r in runs),
        }
    floor = result["floor-window"]
    for row in result.values():
        row["time_ratio"] = row["median_ms"] / floor["median_ms"]
        row["cpu_ratio"] = row["median_cpu_ms"] / floor["median_cpu_ms"]
        row["rss_ratio"] = row["median_maxrss_kb"] / floor["median_maxrss_kb"]
    print("\nStart-up: exec to first paint under Xvfb, medians (CPU: the process's processor time until then)")
    print(f"{'program':<15}{'rounds':>7}{'time ms':>9}{'min ms':>8}{'x floor':>9}"
          f"{'CPU ms':>8}{'x floor':>9}{'peak RSS KiB':>14}{'x floor':>9}")
    for name, r in result.items():
        print(f"{name:<15}{r['rounds']:>7}{r['median_ms']:>9.1f}{r['min_ms']:>8.1f}{r['time_ratio']:>9.3f}"
              f"{r['median_cpu_ms']:>8.1f}{r['cpu_ratio']:>9.3f}{r['median_maxrss_kb']:>14.0f}{r['rss_ratio']:>9.3f}")
    os.makedirs(os.path.join(build, "bench-results"), exist_ok=True)
    with open(os.path.join(build, "bench-results", "startup.json"), "w") as f:
        json.dump(result, f, indent=1)


if __name__ == "__main__":
    main()
