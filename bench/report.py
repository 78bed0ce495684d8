#!/usr/bin/env python3
"""Prints each speed and memory goal of a whole request as a ratio against its
named peer, from the JSON of bench_client (the requests, and the peak memory in a process
of its own) and bench_peers and the lines of
bench/numpy/pipeline.py (all threads, then one), all taken in one run.

usage: report.py CLIENT.json PEAK.json PEERS.json NUMPY_ALL.txt NUMPY_ONE.txt"""

import json
import sys

SIGNALS = {0: "noise", 1: "tonal"}


def benchmarks(path):
    with open(path) as f:
        data = json.load(f)
    times = {}
    for run in data["benchmarks"]:
        if run.get("run_type") == "iteration" and not run.get("error_occurred"):
            times[run["name"]] = run
    return data.get("context", {}), times


def numpy_times(path):
    times, blas = {}, ""
    with open(path) as f:
        for line in f:
            words = line.split()
            if line.startswith("numpy blas:"):
                blas = line.split(":", 1)[1].strip()
            elif len(words) == 4 and words[0] == "numpy":
                times[(words[1], int(words[2]))] = float(words[3])
    return blas, times


def find(times, prefix):
    for name, run in times.items():
        if name.startswith(prefix):
            return run
    return None


def main():
    _, client = benchmarks(sys.argv[1])
    _, peak = benchmarks(sys.argv[2])
    context, peers = benchmarks(sys.argv[3])
    blas_all, numpy_all = numpy_times(sys.argv[4])
    blas_one, numpy_one = numpy_times(sys.argv[5])
    print()
    print("numpy peer: %s / %s; OpenBLAS peer kernel: %s" % (blas_all, blas_one, context.get("openblas", "?")))
    print("%-44s %10s %10s %7s %6s" % ("goal", "ours ms", "peer ms", "ratio", "goal"))

    def line(goal, ours, peer, wanted, larger_is_better=True):
        if ours is None or peer is None:
            print("%-44s %10s" % (goal, "missing"))
            return
        ratio = peer / ours if larger_is_better else ours / peer
        verdict = ratio >= wanted if larger_is_better else ratio <= wanted
        print("%-44s %10.1f %10.1f %7.2f %6s %s" % (goal, ours, peer, ratio,
              (">=" if larger_is_better else "<=") + str(wanted), "met" if verdict else "NOT MET"))

    for seconds, wanted in ((10, 1.5), (60, 2.0), (300, 2.0)):
        for tonal, signal in SIGNALS.items():
            run = find(client, "ClientRequest/tonal:%d/seconds:%d/" % (tonal, seconds))
            ours = run["real_time"] if run else None
            line("request %s %ds: numpy all threads / ours" % (signal, seconds), ours,
                 numpy_all.get((signal, seconds)), wanted)
            line("request %s %ds: numpy one thread / ours" % (signal, seconds), ours,
                 numpy_one.get((signal, seconds)), 1.0)
    for tonal, signal in SIGNALS.items():
        for threads, label in ((1, "one thread"), (0, "all threads")):
            ours = find(peers, "Ours/tonal:%d/threads:%d/" % (tonal, threads))
            qr = find(peers, "OpenBLASQRFirst/tonal:%d/threads:%d/" % (tonal, threads))
            sdd = find(peers, "OpenBLASDgesdd/tonal:%d/threads:%d/" % (tonal, threads))
            ours_ms = ours["real_time"] if ours else None
            if threads == 1:
                line("SVD 60s %s, %s: ours / OpenBLAS QR-first" % (signal, label), ours_ms,
                     qr["real_time"] if qr else None, 1.2, larger_is_better=False)
            else:
                line("SVD 60s %s, %s: OpenBLAS QR-first / ours" % (signal, label), ours_ms,
                     qr["real_time"] if qr else None, 1.0)
            line("SVD 60s %s, %s: OpenBLAS dgesdd / ours" % (signal, label), ours_ms,
                 sdd["real_time"] if sdd else None, 1.0)
    memory = find(peak, "ClientRequestPeakMemory")
    if memory:
        peak = memory.get("peakOverMagnitudes")
        print("%-44s %10.2f %10s %7s %6s %s" % ("peak memory 60s / magnitude matrix", peak, "", "",
              "<=2.5", "met" if peak <= 2.5 else "NOT MET"))


if __name__ == "__main__":
    main()
