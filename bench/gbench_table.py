#!/usr/bin/env python3
"""Prints the scan and wait tables from orvane_bench's JSON output (run with
repetitions and aggregates): medians over the repetitions."""
import json
import sys


def main():
    with open(sys.argv[1]) as f:
        data = json.load(f)
    median = {b["run_name"]: b for b in data["benchmarks"] if b.get("aggregate_name") == "median"}
    cv = {b["run_name"]: b for b in data["benchmarks"] if b.get("aggregate_name") == "cv"}
    big_o = {b["name"]: b for b in data["benchmarks"] if b["name"].endswith(("_BigO", "_RMS"))}

    def ns(b, key="real_time"):
        scale = {"ns": 1, "us": 1e3, "ms": 1e6, "s": 1e9}[b["time_unit"]]
        return b[key] * scale

    print("\nScan: ScanScsiBus over simulated buses, 8 devices per adapter, medians")
    print(f"{'adapters':>9}{'devices':>9}{'scan us':>11}{'ns/device':>11}{'cv':>7}")
    for adapters in (1, 16, 255):
        b = median.get(f"BM_ScanScsiBus/{adapters}")
        if b:
            t = ns(b)
            print(f"{adapters:>9}{adapters * 8:>9}{t / 1e3:>11.1f}{t / (adapters * 8):>11.1f}"
                  f"{cv[b['run_name']]['real_time'] * 100:>6.1f}%")
    o, rms = big_o.get("BM_ScanScsiBus_BigO"), big_o.get("BM_ScanScsiBus_RMS")
    if o and rms:
        print(f"fitted: {o['real_coefficient']:.1f} {o['time_unit']} x N, RMS of the fit {rms['rms'] * 100:.0f} %")

    print("\nWait: one READ CAPACITY per request, medians (ns)")
    print(f"{'benchmark':<26}{'total':>10}{'manager':>10}{'own':>8}{'before':>8}{'after':>8}{'release':>9}")
    for name in ("BM_ManagerOnly", "BM_SendAndWait", "BM_ExecScsiRequest/0/real_time",
                 "BM_ExecScsiRequest/100/real_time", "BM_TimedRequest/0/real_time",
                 "BM_TimedRequest/100/real_time"):
        b = median.get(name)
        if not b:
            continue
        row = f"{name.removesuffix('/real_time'):<26}{ns(b):>10.0f}"
        if "manager_ns" in b:
            row += (f"{b['manager_ns']:>10.0f}{b['own_ns']:>8.0f}{b['before_ns']:>8.0f}"
                    f"{b['after_ns']:>8.0f}{b['release_ns']:>9.0f}")
        print(row)


if __name__ == "__main__":
    main()
