"""simulate, fan and changes against the command's output, failures against its messages, and a run over
malformed inputs that must end in an exception, never in a crash."""

import random
from pathlib import Path

import numpy as np
import pytest

import markov_chain_tool as mct


def numbers(text, skip=0):
    return np.array([float(x) for line in text.splitlines()[skip:] for x in line.split("\t")])


@pytest.fixture(scope="module")
def table(tmp_path_factory, command, series):
    path, _ = series
    table_path = tmp_path_factory.mktemp("table") / "table.txt"
    table_path.write_text(command.text("estimate", path))
    return table_path


@pytest.mark.parametrize("seed", [0, 7, 4294967295])
@pytest.mark.parametrize(
    "options, args",
    [
        pytest.param({}, [], id="midpoints"),
        pytest.param({"bounds": (1, 2, 3, 4)}, ["--bounds", "1,2,3,4"], id="bounds"),
        pytest.param({"increments": [-9, -7, -5, -3, 0.1, 3, 5, 7, 9]}, ["--increments", "-9,-7,-5,-3,0.1,3,5,7,9"],
                     id="increments"),
    ],
)
def test_simulate_is_the_command(command, table, seed, options, args):
    expected = numbers(command.text("simulate", "--steps", 300, "--seed", seed, *args, table))
    np.testing.assert_array_equal(mct.simulate(table, 300, seed, **options), expected)


def test_simulate_takes_the_table_as_text_or_counts(table, series):
    path, _ = series
    from_path = mct.simulate(table, 100, 3)
    np.testing.assert_array_equal(mct.simulate(table.read_text(), 100, 3), from_path)
    np.testing.assert_array_equal(mct.simulate(mct.Counts.from_file(path), 100, 3), from_path)
    assert mct.simulate(table, 0, 3).shape == (0,)


@pytest.mark.parametrize("paths, steps, seed", [(1, 5, 1), (50, 40, 9), (333, 7, 4294967290)])
def test_fan_is_the_command(command, table, paths, steps, seed):
    expected = numbers(command.text("simulate", "--paths", paths, "--steps", steps, "--seed", seed, table), skip=1)
    fan = mct.fan(table, paths, steps, seed)
    assert fan.shape == (steps, 7)
    np.testing.assert_array_equal(fan.ravel(), expected)
    np.testing.assert_array_equal(mct.fan(table, paths, steps, seed, threads=1), fan)


CSV = "date,a,b\n2024-01-01,100,10.5\n2024-01-02,101.5,10.25\n2024-01-03,99,11\n2024-01-04,99,12.75\n"


@pytest.mark.parametrize(
    "options, args",
    [
        pytest.param({"column": "a"}, ["--column", "a"], id="difference"),
        pytest.param({"column": 3, "log": True}, ["--column", "3", "--log"], id="log"),
        pytest.param({"column": "b", "percent": True}, ["--column", "b", "--percent"], id="percent"),
        pytest.param({"column": "b", "reverse": True}, ["--column", "b", "--reverse"], id="reverse"),
    ],
)
def test_changes_is_the_command(command, tmp_path, options, args):
    path = tmp_path / "levels.csv"
    path.write_text(CSV)
    expected = numbers(command.text("changes", *args, path))
    np.testing.assert_array_equal(mct.changes(path, **options), expected)


def failures(tmp_path, write=True):
    """By name: what the module is asked, the command's arguments for the same, the exception expected."""
    missing = tmp_path / "missing.txt"
    bad = tmp_path / "bad.txt"
    write and bad.write_text("1\n2\n" * 3000 + "1,5x\n3\n")
    levels = tmp_path / "levels.txt"
    write and levels.write_text("1\n2\n")  # S4..W4 without successors: no row of the table
    not_counts = tmp_path / "not.counts"
    write and not_counts.write_text("markov-batch counts 3\nlines\tmany\n")
    not_table = tmp_path / "not-table.txt"
    write and not_table.write_text("1\n2\n3\n")
    bad_csv = tmp_path / "bad.csv"
    write and bad_csv.write_text("a\n1\nNA\n3\n")
    return {
        case.id: case.values
        for case in [
        pytest.param(lambda: mct.Counts.from_file(missing), ["estimate", "--counts", missing], OSError, id="missing"),
        pytest.param(lambda: mct.Counts.from_file(tmp_path), ["estimate", "--counts", tmp_path], OSError, id="folder"),
        pytest.param(lambda: mct.Counts.from_file(bad), ["estimate", "--counts", bad], ValueError, id="bad line"),
        pytest.param(lambda: mct.Counts.from_file(bad, start=3000), ["estimate", "--counts", bad], ValueError,
                     id="bad line of a range"),
        pytest.param(lambda: mct.Counts.from_file(levels).table(), ["estimate", levels], ValueError,
                     id="row without successors"),
        pytest.param(lambda: mct.Counts.read(not_counts), ["describe", "--from-counts", not_counts], ValueError,
                     id="no counts file"),
        pytest.param(lambda: mct.Counts.read(missing), ["describe", "--from-counts", missing], OSError,
                     id="missing counts"),
        pytest.param(lambda: mct.simulate(not_table, 5, 1), ["simulate", "--steps", "5", "--seed", "1", not_table],
                     ValueError, id="no table"),
        pytest.param(lambda: mct.simulate(not_table, 5, -1), ["simulate", "--steps", "5", "--seed", "-1", not_table],
                     ValueError, id="negative seed"),
        pytest.param(lambda: mct.fan(not_table, 0, 5, 1), ["simulate", "--paths", "0", "--steps", "5", "--seed", "1",
                     not_table], ValueError, id="no paths"),
        pytest.param(lambda: mct.Counts.from_file(bad, jobs=65), ["estimate", "--jobs", "65", bad], ValueError,
                     id="jobs"),
        pytest.param(lambda: mct.Counts().order(5), ["order", "--max-order", "5", bad], ValueError,
                     id="max order"),
        pytest.param(lambda: mct.simulate(missing, 5, 1), ["simulate", "--steps", "5", "--seed", "1", missing],
                     OSError, id="missing table"),
        pytest.param(lambda: mct.simulate(not_table, -1, 1), ["simulate", "--steps", "-1", "--seed", "1", not_table],
                     ValueError, id="negative steps"),
        pytest.param(lambda: mct.Counts.from_symbols(["S1"]).describe(level=1.5),
                     ["describe", "--level", "1.5", "--symbols", not_table],
                     ValueError, id="level"),
        pytest.param(lambda: mct.Counts.from_symbols(["S1"]).describe(increments="x"),
                     ["describe", "--increments", "x", "--symbols", not_table], ValueError, id="increments"),
        pytest.param(lambda: mct.changes(bad_csv), ["changes", bad_csv], ValueError, id="changes"),
        ]
    }


@pytest.mark.parametrize("name", failures(Path("unused"), write=False))
def test_failures_are_the_commands(command, tmp_path, name):
    call, args, kind = failures(tmp_path)[name]
    expected = command.message(*args)
    with pytest.raises(kind) as raised:
        call()
    assert str(raised.value) == expected


def mutated(text, rng, count):
    data = bytearray(text)
    for _ in range(count):
        at = rng.randrange(len(data) + 1)
        choice = rng.randrange(3)
        if choice == 0 and data:
            del data[min(at, len(data) - 1)]
        elif choice == 1:
            data[at:at] = bytes([rng.choice(b"\t\n\r-0123456789.eE,xS4W R\xef\xbb\xbf\x00")])
        elif data:
            data[min(at, len(data) - 1)] = rng.randrange(256)
    return bytes(data)


@pytest.mark.parametrize("seed", range(40))
def test_malformed_inputs_raise_and_never_crash(tmp_path, series, seed):
    path, _ = series
    counts = mct.Counts.from_file(path, stop=4000)
    sources = [str(counts).encode(), counts.table_text().encode(), path.read_bytes()[:3000],
               b"S4\nR0\nW1\n" * 20]
    rng = random.Random(seed)
    data = mutated(rng.choice(sources), rng, rng.randrange(1, 40))
    bad = tmp_path / "bad"
    bad.write_bytes(data)
    attempts = [
        lambda: mct.Counts.read(bad),
        lambda: mct.Counts.from_file(bad),
        lambda: mct.Counts.from_file(bad, symbols=True, start=rng.randrange(len(data) + 1)).describe(),
        lambda: mct.Counts.from_file(bad, symbols=True).order(4),
        lambda: mct.Counts.from_file(bad, symbols=True).table(),
        lambda: mct.simulate(bad, 50, seed),
        lambda: mct.fan(data.decode("latin-1") + "\n", 3, 20, seed),
        lambda: mct.changes(bad, skip_missing=bool(seed % 2)),
        lambda: pickle_state(data),
    ]
    for attempt in attempts:
        try:
            attempt()
        except (ValueError, OSError):
            pass


def pickle_state(data):
    restored = mct.Counts.__new__(mct.Counts)
    restored.__setstate__((data.decode("latin-1"), ()))
    return restored.describe()
