"""Fixtures of the module's tests: the command they are held to, and series files."""

import os
import shutil
import subprocess

import numpy as np
import pytest


@pytest.fixture(scope="session")
def markov_batch():
    """markov-batch of the same build: the reference every figure of the module is compared with."""
    path = os.environ.get("MARKOV_BATCH") or shutil.which("markov-batch")
    if not path:
        pytest.skip("MARKOV_BATCH names no markov-batch (ctest sets it)")
    return path


class Command:
    def __init__(self, path):
        self.path = path

    def run(self, *args, check=True):
        done = subprocess.run([self.path, *map(str, args)], capture_output=True)
        if check and done.returncode != 0:
            raise AssertionError(f"markov-batch {' '.join(map(str, args))}: {done.stderr.decode()}")
        return done

    def text(self, *args):
        return self.run(*args).stdout.decode()

    def message(self, *args):
        """The failure markov-batch reports, without its name: the first line that is no note."""
        done = self.run(*args, check=False)
        assert done.returncode != 0, f"markov-batch {args} succeeded"
        for line in done.stderr.decode().splitlines():
            if line.startswith("markov-batch: ") and not line.startswith("markov-batch: note: "):
                return line[len("markov-batch: "):]
        raise AssertionError(done.stderr.decode())


@pytest.fixture(scope="session")
def command(markov_batch):
    return Command(markov_batch)


def write_values(path, values):
    """The values one a line, each as repr prints it: the file of the same doubles."""
    path.write_text("".join(repr(float(x)) + "\n" for x in values))
    return path


@pytest.fixture(scope="session")
def series(tmp_path_factory):
    """A series of 20000 changes whose states all occur, with runs of all lengths."""
    values = np.random.default_rng(11).normal(0.0, 4.0, 20000)
    return write_values(tmp_path_factory.mktemp("series") / "series.txt", values), values
