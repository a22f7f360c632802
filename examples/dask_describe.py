#!/usr/bin/python3
"""describe --json of a file counted in parts on a Dask cluster.

    dask_describe.py FILE [--scheduler ADDRESS | --workers N] [--parts P]
                     [--level L] [--steps N] [--increments midpoints|mean|V1,...,V9]
                     [--bounds R0,W1,W2,W3] [--symbols]

Cuts FILE into P byte ranges, counts the lines that begin in each on a worker (Counts.from_file with
start and stop: a line belongs to the range its first byte is in, so the ranges split the lines between
them), merges neighbouring parts on the workers, each earlier part before the later, until one is left,
and prints what `markov-batch describe --json FILE` prints. Parts of one file merge only in its order:
Counts refuses any other, so an unordered reduction fails rather than giving the figures of another
series.

Without --scheduler it starts a local cluster of N worker processes on the loopback interface.
"""

import argparse
import operator
import os
import sys
import warnings

import markov_chain_tool as mct
from dask.distributed import Client, LocalCluster


def count_range(path, start, stop, bounds, symbols):
    """The counts of the lines of `path` that begin in bytes [start, stop), on one thread: the worker's
    process is the unit of parallelism here."""
    return mct.Counts.from_file(path, bounds=bounds, symbols=symbols, jobs=1, start=start, stop=stop)


def byte_ranges(size, parts):
    """`parts` ranges of about equal size that meet end to start and cover [0, size)."""
    return [(size * k // parts, size * (k + 1) // parts) for k in range(parts)]


def counts_on(client, path, parts, bounds, symbols):
    """The counts of the whole file: its ranges counted on the cluster and merged on the workers in a
    tree of neighbours, each merge the earlier part + the later, so the order holds by construction and
    only the whole comes back to the client."""
    ranges = byte_ranges(os.path.getsize(path), parts)
    level = [
        client.submit(count_range, path, start, stop, bounds, symbols, pure=False) for start, stop in ranges
    ]
    while len(level) > 1:
        merged = [client.submit(operator.add, a, b, pure=False) for a, b in zip(level[0::2], level[1::2])]
        level = merged + level[len(merged) * 2:]
    return level[0].result()


def parse_bounds(text):
    fields = text.split(",")
    if len(fields) != 4:
        raise argparse.ArgumentTypeError(f"--bounds takes four numbers R0,W1,W2,W3, not {len(fields)}")
    return tuple(float(f) for f in fields)


def main(argv=None):
    parser = argparse.ArgumentParser(description="describe --json of FILE, counted in parts on Dask")
    parser.add_argument("file")
    where = parser.add_mutually_exclusive_group()
    where.add_argument("--scheduler", metavar="ADDRESS", help="a running scheduler, as tcp://host:8786")
    where.add_argument("--workers", type=int, default=min(4, os.cpu_count() or 1),
                       help="worker processes of a local cluster (default: min(4, cores))")
    parser.add_argument("--parts", type=int, default=None, help="byte ranges counted apart (default 4 per worker)")
    parser.add_argument("--level", type=float, default=0.95)
    parser.add_argument("--steps", type=int, default=20)
    parser.add_argument("--increments", default="midpoints",
                        help="midpoints, mean or V1,...,V9, read as describe reads them")
    parser.add_argument("--bounds", type=parse_bounds, default=None)
    parser.add_argument("--symbols", action="store_true")
    args = parser.parse_args(argv)
    if args.workers < 1:
        parser.error("--workers takes 1 or more")

    bounds = args.bounds or (0.5, 2.0, 5.0, 8.0)
    cluster = None
    try:
        if args.scheduler:
            client = Client(args.scheduler)
        else:
            cluster = LocalCluster(n_workers=args.workers, threads_per_worker=1, processes=True,
                                   host="127.0.0.1", dashboard_address=None)
            client = Client(cluster)
        with client:
            parts = args.parts or 4 * len(client.scheduler_info()["workers"])
            if parts < 1:
                parser.error("--parts takes 1 or more")
            counts = counts_on(client, os.path.abspath(args.file), parts, bounds, args.symbols)
        with warnings.catch_warnings(record=True) as notes:
            warnings.simplefilter("always")
            text = counts.describe_json(level=args.level, steps=args.steps, increments=args.increments,
                                        bounds=args.bounds if args.symbols else None)
        for note in notes:
            print(f"dask_describe: {note.message}", file=sys.stderr)
        sys.stdout.write(text)
        return 0
    except (ValueError, OSError) as error:
        print(f"dask_describe: {error}", file=sys.stderr)
        return 1
    finally:
        if cluster is not None:
            cluster.close()


if __name__ == "__main__":
    sys.exit(main())
