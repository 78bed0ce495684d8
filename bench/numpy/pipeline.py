#!/usr/bin/env python3
"""The request's pipeline in numpy, as a peer for the benchmarks: Hann STFT
magnitudes (window 1024, hop 512, frames centred on multiples of the hop),
the thin SVD, the coverage rank and the NMF-SVD factors. Prints one line per
length and signal: "numpy <signal> <seconds> <milliseconds>", the best of
a few runs, after the BLAS that numpy runs on."""

import sys
import time

import numpy as np

RATE = 44100
WINDOW = 1024
HOP = 512
COVERAGE = 0.5
MIN_RANK, MAX_RANK = 1, 200


def signal(kind, seconds):
    frames = seconds * RATE
    if kind == "noise":
        return np.random.default_rng(2024).uniform(-1.0, 1.0, frames).astype(np.float32)
    t = np.arange(frames) / RATE
    tones = sum(np.sin(2 * np.pi * f * t) / (i + 1) for i, f in enumerate((220.0, 330.0, 440.0, 660.0)))
    return (0.2 * tones).astype(np.float32)


def request(samples):
    n = np.arange(WINDOW)
    window = 0.5 - 0.5 * np.cos(2 * np.pi * n / WINDOW)
    frames = len(samples) // HOP + 1
    padded = np.zeros(len(samples) + WINDOW)
    padded[WINDOW // 2:WINDOW // 2 + len(samples)] = samples
    starts = np.arange(frames) * HOP
    x = np.lib.stride_tricks.sliding_window_view(padded, WINDOW)[starts] * window
    magnitudes = np.abs(np.fft.rfft(x, axis=1))
    u, s, vt = np.linalg.svd(magnitudes.T, full_matrices=False)
    cumulative = np.cumsum(s)
    rank = int(np.searchsorted(cumulative / cumulative[-1], COVERAGE, side="left")) + 1
    rank = min(max(rank, MIN_RANK), MAX_RANK, len(s))
    bases = np.abs(u[:, :rank]).T
    activations = s[:rank] * np.abs(vt[:rank].T)
    return bases, activations / activations.max()


def main():
    try:
        from threadpoolctl import threadpool_info
        for pool in threadpool_info():
            print("numpy blas: %s %s threads %s kernel %s" % (
                pool.get("internal_api"), pool.get("version"), pool.get("num_threads"),
                pool.get("architecture")))
    except ImportError:
        print("numpy blas: threadpoolctl not installed")
    lengths = [int(a) for a in sys.argv[1:]] or [10, 60, 300]
    for kind in ("noise", "tonal"):
        for seconds in lengths:
            samples = signal(kind, seconds)
            best = float("inf")
            for _ in range(3 if seconds < 300 else 1):
                start = time.perf_counter()
                request(samples)
                best = min(best, time.perf_counter() - start)
            print("numpy %s %d %.1f" % (kind, seconds, best * 1000.0))
            sys.stdout.flush()


if __name__ == "__main__":
    main()
