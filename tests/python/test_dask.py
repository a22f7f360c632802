"""examples/dask_describe.py on a local cluster of four worker processes, against markov-batch describe."""

import os
import random
import subprocess
import sys
from pathlib import Path

import numpy as np
import pytest

import markov_chain_tool as mct

distributed = pytest.importorskip("distributed")

EXAMPLE = Path(__file__).resolve().parents[2] / "examples" / "dask_describe.py"
sys.path.insert(0, str(EXAMPLE.parent))
import dask_describe  # noqa: E402


@pytest.fixture(scope="module")
def long_series(tmp_path_factory):
    """10^7 changes in cents between -12 and 12, written from a table of their texts (fast to make)."""
    texts = np.array([f"{c / 100:.2f}" for c in range(-1200, 1201)])
    codes = np.random.default_rng(17).integers(0, len(texts), 10_000_000)
    path = tmp_path_factory.mktemp("long") / "series.txt"
    with open(path, "w") as out:
        for block in np.array_split(codes, 10):
            out.write("\n".join(texts[block].tolist()))
            out.write("\n")
    return path


@pytest.fixture(scope="module")
def cluster():
    with distributed.LocalCluster(n_workers=4, threads_per_worker=1, processes=True, host="127.0.0.1",
                                  dashboard_address=None) as local:
        with distributed.Client(local) as client:
            yield local, client


def test_example_prints_describe_json_of_the_whole_file(command, long_series, cluster):
    local, _ = cluster
    expected = command.run("describe", "--json", long_series).stdout
    done = subprocess.run([sys.executable, str(EXAMPLE), str(long_series), "--scheduler", local.scheduler_address,
                           "--parts", "16"], capture_output=True, env=os.environ.copy())
    assert done.returncode == 0, done.stderr.decode()
    assert done.stdout == expected


def test_options_reach_describe(command, long_series, cluster):
    local, _ = cluster
    args = ["--level", "0.9", "--steps", "7", "--increments", "mean"]
    expected = command.run("describe", "--json", *args, long_series).stdout
    done = subprocess.run([sys.executable, str(EXAMPLE), str(long_series), "--scheduler", local.scheduler_address,
                           "--parts", "5", *args], capture_output=True, env=os.environ.copy())
    assert done.returncode == 0, done.stderr.decode()
    assert done.stdout == expected


def test_parts_gathered_out_of_order_are_refused(long_series, cluster):
    # Parts of a file carry their byte ranges, so a fold that reorders them (as an unordered reduction
    # may) fails instead of giving the counts of another series.
    _, client = cluster
    size = long_series.stat().st_size
    futures = [client.submit(dask_describe.count_range, str(long_series), start, stop, (0.5, 2, 5, 8), False)
               for start, stop in dask_describe.byte_ranges(size, 16)]
    parts = client.gather(futures)
    assert sum(parts, mct.Counts()) == mct.Counts.from_file(long_series)
    order = list(range(16))
    shuffled = random.Random(4).sample(order, 16)
    for wrong in [order[::-1], shuffled, order[:7] + order[8:] + order[7:8]]:
        with pytest.raises(ValueError, match="merge in its order"):
            sum((parts[k] for k in wrong), mct.Counts())
    # A tree of merges in order, as a reduction that keeps the order makes it, gives the whole too.
    halves = sum(parts[:8], mct.Counts()) + sum(parts[8:], mct.Counts())
    assert halves == sum(parts, mct.Counts())
