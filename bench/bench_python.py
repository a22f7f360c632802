#!/usr/bin/python3
"""The Python module's speed against markov-batch's, and the Dask example's over its workers.

    PYTHONPATH=BUILD/python bench/bench_python.py --batch BUILD/batch/markov-batch [--lines N] [--repeats R]

Two comparisons, each of the same work in the same run, the runs interleaved and the median of R taken:
  - Counts.from_array on N float64 values (one thread) against `markov-batch estimate --jobs 1` on the same
    values as text, and against `estimate --counts --jobs 1`, which counts every figure from_array counts;
  - examples/dask_describe.py's counting of the file of N lines in 16 parts on a local cluster of one
    worker process against min(4, cores) processes (clusters started once, outside the timings).
Prints a Markdown table.
"""

import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

import numpy as np

import markov_chain_tool as mct

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "examples"))
import dask_describe  # noqa: E402


def write_series(path, lines, seed=23):
    """N changes in cents between -12 and 12; returns them as float64 (the values the file's lines hold)."""
    cents = np.arange(-1200, 1201)
    texts = np.array([f"{c / 100:.2f}" for c in cents])
    codes = np.random.default_rng(seed).integers(0, len(cents), lines)
    with open(path, "w") as out:
        for block in np.array_split(codes, max(1, lines // 5_000_000)):
            out.write("\n".join(texts[block].tolist()))
            out.write("\n")
    return np.array([float(t) for t in texts])[codes]


def timed(run):
    start = time.perf_counter()
    run()
    return time.perf_counter() - start


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--batch", required=True, help="markov-batch of the same build")
    parser.add_argument("--lines", type=int, default=100_000_000)
    parser.add_argument("--repeats", type=int, default=3)
    parser.add_argument("--dir", default=None, help="where the series file goes (default: a temporary folder)")
    args = parser.parse_args()
    workers = min(4, os.cpu_count() or 1)

    from dask.distributed import Client, LocalCluster

    with tempfile.TemporaryDirectory(dir=args.dir) as scratch:
        path = Path(scratch) / "series.txt"
        values = write_series(path, args.lines)
        assert mct.Counts.from_array(values) == mct.Counts.from_file(path), "the array is not the file's"

        runs = {"from_array": [], "estimate --jobs 1": [], "estimate --counts --jobs 1": []}
        for _ in range(args.repeats):
            runs["from_array"].append(timed(lambda: mct.Counts.from_array(values, jobs=1)))
            runs["estimate --jobs 1"].append(timed(lambda: subprocess.run(
                [args.batch, "estimate", "--jobs", "1", str(path)], check=True, stdout=subprocess.DEVNULL)))
            runs["estimate --counts --jobs 1"].append(timed(lambda: subprocess.run(
                [args.batch, "estimate", "--counts", "--jobs", "1", str(path)], check=True,
                stdout=subprocess.DEVNULL)))

        clusters = {}
        for n in sorted({1, workers}):
            cluster = LocalCluster(n_workers=n, threads_per_worker=1, processes=True, host="127.0.0.1",
                                   dashboard_address=None)
            clusters[n] = (cluster, Client(cluster))
        dask_runs = {n: [] for n in clusters}
        whole = mct.Counts.from_file(path)
        for _ in range(args.repeats):
            for n, (_, client) in clusters.items():
                counts = None

                def count():
                    nonlocal counts
                    counts = dask_describe.counts_on(client, str(path), 16, (0.5, 2.0, 5.0, 8.0), False)

                dask_runs[n].append(timed(count))
                assert counts == whole, "the cluster's counts are not the file's"
        for cluster, client in clusters.values():
            client.close()
            cluster.close()

    median = {name: statistics.median(times) for name, times in runs.items()}
    print(f"{args.lines:,} lines, {os.cpu_count()} cores, median of {args.repeats} interleaved runs\n")
    print("| run | median s | runs s | ratio |")
    print("|---|---|---|---|")
    for name, times in runs.items():
        ratio = median["estimate --jobs 1"] / median[name]
        print(f"| {name} | {median[name]:.2f} | {', '.join(f'{t:.2f}' for t in times)} | "
              f"{ratio:.2f}x estimate's speed |")
    one = statistics.median(dask_runs[1])
    for n, times in dask_runs.items():
        m = statistics.median(times)
        print(f"| dask, {n} worker{'s' if n > 1 else ''}, 16 parts | {m:.2f} | "
              f"{', '.join(f'{t:.2f}' for t in times)} | {one / m:.2f}x one worker's speed "
              f"({one / m / n:.2f} x workers) |")


if __name__ == "__main__":
    main()
