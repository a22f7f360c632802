"""Counts from files, arrays and symbols against markov-batch estimate --counts, and their merging."""

import array
import json
import pickle
import warnings

import numpy as np
import pytest

import markov_chain_tool as mct
from conftest import write_values


def test_from_file_is_estimate_counts_text(command, series):
    path, _ = series
    assert str(mct.Counts.from_file(path, jobs=3)) == command.text("estimate", "--counts", path)


@pytest.mark.parametrize("bounds", [(0.5, 2, 5, 8), (1, 3, 4, 9), (0, 0, 0, 0)])
def test_from_file_with_bounds_is_estimate_counts_text(command, series, bounds):
    path, _ = series
    text = command.text("estimate", "--counts", "--bounds", ",".join(map(str, bounds)), path)
    assert str(mct.Counts.from_file(path, bounds=bounds)) == text


def test_symbols_from_file_and_from_iterable(command, tmp_path):
    lines = ["S4", "R0", "W1", "x", "W1", "S1", "", "W4", "R0", "R0", "S4 "] * 50
    path = tmp_path / "symbols.txt"
    path.write_text("\n".join(lines) + "\n")
    text = command.text("estimate", "--counts", "--symbols", path)
    assert str(mct.Counts.from_file(path, symbols=True)) == text
    assert str(mct.Counts.from_symbols(iter(lines))) == text


@pytest.mark.parametrize(
    "make",
    [
        pytest.param(lambda v: v, id="numpy"),
        pytest.param(lambda v: array.array("d", v), id="array.array"),
        pytest.param(lambda v: memoryview(np.ascontiguousarray(v)), id="memoryview"),
    ],
)
def test_from_array_is_from_file_of_the_same_values(series, make):
    path, values = series
    assert mct.Counts.from_array(make(values)) == mct.Counts.from_file(path)


@pytest.mark.parametrize("jobs", [1, 2, 7])
def test_from_array_in_parts_and_with_a_stride(tmp_path, jobs):
    values = np.random.default_rng(5).normal(0.0, 3.0, (600_000, 2))
    column = values[:, 1]  # every other double: a stride of 16 bytes
    path = write_values(tmp_path / "column.txt", column)
    assert mct.Counts.from_array(column, jobs=jobs) == mct.Counts.from_file(path, jobs=1)


@pytest.mark.parametrize(
    "values",
    [
        pytest.param(np.zeros(3, dtype=np.float32), id="float32"),
        pytest.param(np.zeros((2, 2)), id="2-D"),
        pytest.param(np.arange(3), id="int64"),
        pytest.param(np.array([1.0, np.nan]), id="NaN"),
        pytest.param(np.array([np.inf]), id="infinity"),
    ],
)
def test_from_array_refuses_what_no_file_holds(values):
    with pytest.raises(ValueError):
        mct.Counts.from_array(values)


def test_from_array_of_no_buffer_is_a_type_error():
    with pytest.raises(TypeError):
        mct.Counts.from_array([1.0, 2.0])


# Line ends of every kind, a byte-order mark, no final line end, empty lines, a line that is no number
# for symbols: each byte offset cuts such a file somewhere awkward.
SMALL_FILES = {
    "lf": b"1.5\n-3\n0.25\n9\n-9\n2\n2\n-0.5\n",
    "crlf": b"1.5\r\n-3\r\n0.25\r\n9\r\n-9\r\n2\r\n2\r\n-0.5\r\n",
    "lone cr": b"1.5\r-3\r0.25\r9\r-9\r2\r2\r-0.5\r",
    "mixed, no last end": b"\xef\xbb\xbf1.5\r\n-3\r0.25\n9\r\n\r\n-9\n2\r2\n-0.5",
}


@pytest.mark.parametrize("name", SMALL_FILES)
def test_ranges_cut_at_every_byte_merge_into_the_whole(tmp_path, command, name):
    data = SMALL_FILES[name]
    path = tmp_path / "small.txt"
    path.write_bytes(data)
    symbols = b"\n\r\n" in data  # an empty line is no number: counted as symbols then
    whole = mct.Counts.from_file(path, symbols=symbols)
    args = ["estimate", "--counts"] + (["--symbols"] if symbols else []) + [path]
    assert str(whole) == command.text(*args)
    for cut in range(len(data) + 1):
        first = mct.Counts.from_file(path, symbols=symbols, stop=cut)
        rest = mct.Counts.from_file(path, symbols=symbols, start=cut)
        assert first.span[1] == rest.span[0]
        assert first + rest == whole, f"cut at byte {cut}"
        assert first.lines + rest.lines == whole.lines


def test_many_parts_summed_in_order_are_the_whole(series):
    path, _ = series
    size = path.stat().st_size
    cuts = sorted(np.random.default_rng(3).integers(0, size, 30).tolist())
    edges = [0, *cuts, size]
    parts = [mct.Counts.from_file(path, start=a, stop=b) for a, b in zip(edges, edges[1:])]
    whole = mct.Counts.from_file(path)
    assert sum(parts, mct.Counts()) == whole
    assert sum(parts) == whole
    assert sum(parts).span == (0, size)


def test_parts_of_a_file_out_of_order_are_refused(series):
    path, _ = series
    a = mct.Counts.from_file(path, stop=100_000)
    b = mct.Counts.from_file(path, start=100_000, stop=200_000)
    c = mct.Counts.from_file(path, start=200_000)
    with pytest.raises(ValueError, match="merge in its order"):
        b + a
    with pytest.raises(ValueError, match="merge in its order"):
        a + c  # a gap
    with pytest.raises(ValueError, match="merge in its order"):
        (a + b) + b  # a part twice
    assert (a + b) + c == a + (b + c)


def test_parts_without_ranges_out_of_order_give_other_counts(series):
    # Arrays carry no place in a series, so nothing tells their order: merged the other way round they
    # are the counts of the other series, as --from-counts would make of files in that order.
    _, values = series
    a, b = mct.Counts.from_array(values[:7000]), mct.Counts.from_array(values[7000:])
    assert a + b == mct.Counts.from_array(values)
    assert b + a == mct.Counts.from_array(np.concatenate([values[7000:], values[:7000]]))
    assert b + a != a + b


@pytest.mark.parametrize("start", [0, 1, 999_999])
def test_a_range_in_parts_is_the_range_at_once(tmp_path, start):
    values = np.random.default_rng(8).normal(0.0, 4.0, 400_000)
    path = write_values(tmp_path / "long.txt", values)  # about 7 MB: a part per MiB
    stop = path.stat().st_size - 12345
    at_once = mct.Counts.from_file(path, start=start, stop=stop, jobs=1)
    assert mct.Counts.from_file(path, start=start, stop=stop, jobs=5) == at_once
    assert at_once.lines < len(values)


def test_a_failure_in_a_later_part_of_a_range_is_at_its_line_of_the_file(command, tmp_path):
    lines = [f"{x!r}\n" for x in np.random.default_rng(9).normal(0.0, 4.0, 300_000)]
    lines[250_000] = "12 apples\n"
    path = tmp_path / "bad.txt"
    path.write_text("".join(lines))
    expected = command.message("estimate", "--counts", "--jobs", "4", path)
    assert "line 250001" in expected
    for start in [0, 17]:
        with pytest.raises(ValueError) as raised:
            mct.Counts.from_file(path, start=start, jobs=4)
        assert str(raised.value) == expected


def test_comparing_with_other_values_is_no_failure(series):
    path, _ = series
    counts = mct.Counts.from_file(path, stop=1000)
    assert counts != None and counts != str(counts)  # noqa: E711
    with pytest.raises(TypeError):
        counts + 1


def test_merging_is_that_of_from_counts(command, series, tmp_path):
    path, values = series
    names = []
    for k, part in enumerate(np.array_split(values, 3)):
        part_path = write_values(tmp_path / f"part{k}.txt", part)
        names.append(tmp_path / f"part{k}.counts")
        command.run("estimate", "--counts", "--output", names[-1], part_path)
    merged = sum((mct.Counts.read(name) for name in names), mct.Counts())
    assert merged == mct.Counts.from_file(path)
    assert str(merged) == str(mct.Counts.from_file(path))


def test_merging_other_bounds_is_refused(series):
    path, _ = series
    with pytest.raises(ValueError, match="other bounds"):
        mct.Counts.from_file(path, stop=1000) + mct.Counts.from_file(path, start=1000, bounds=(1, 2, 3, 4))


def test_pickle_keeps_the_figures_and_the_range(series):
    path, _ = series
    first = mct.Counts.from_file(path, stop=50_000)
    rest = mct.Counts.from_file(path, start=50_000)
    restored = pickle.loads(pickle.dumps(first))
    assert restored == first and restored.span == first.span
    assert restored + rest == mct.Counts.from_file(path)
    with pytest.raises(ValueError):
        rest + restored
    empty = pickle.loads(pickle.dumps(mct.Counts()))
    assert empty + first == first


def test_write_and_read_are_the_counts_file(command, series, tmp_path):
    path, _ = series
    counts = mct.Counts.from_file(path)
    out = tmp_path / "written.counts"
    counts.write(out)
    assert out.read_text() == command.text("estimate", "--counts", path)
    assert mct.Counts.read(out) == counts


def test_table_is_what_estimate_prints(command, series):
    path, _ = series
    rows = [line.split("\t")[1:] for line in command.text("estimate", path).splitlines()[1:]]
    expected = np.array([[float(cell) for cell in row] for row in rows])
    table = mct.Counts.from_file(path).table()
    assert table.shape == (9, 9)
    np.testing.assert_array_equal(table, expected)


DESCRIBE_OPTIONS = [
    pytest.param({}, [], id="defaults"),
    pytest.param({"level": 0.9, "steps": 5}, ["--level", "0.9", "--steps", "5"], id="level and steps"),
    pytest.param({"increments": "mean"}, ["--increments", "mean"], id="mean increments"),
    pytest.param({"increments": [-4, -3, -2, -1, 0, 1, 2, 3, 4]}, ["--increments", "-4,-3,-2,-1,0,1,2,3,4"],
                 id="given increments"),
    pytest.param({"increments": "-4,-3,-2,-1,0,1,2,3,4"}, ["--increments", "-4,-3,-2,-1,0,1,2,3,4"],
                 id="increments as text"),
]


@pytest.mark.parametrize("options, args", DESCRIBE_OPTIONS)
def test_describe_is_describe_json(command, series, options, args):
    path, _ = series
    counts = mct.Counts.from_file(path)
    text = command.text("describe", "--json", *args, path)
    assert counts.describe_json(**options) == text
    assert counts.describe(**options) == json.loads(text)


def test_describe_of_symbols_takes_the_bounds_given(command, tmp_path):
    path = tmp_path / "symbols.txt"
    path.write_text("\n".join(["S1", "R0", "W1", "W2", "R0", "S2", "W1", "R0"] * 40) + "\n")
    counts = mct.Counts.from_file(path, symbols=True)
    text = command.text("describe", "--json", "--symbols", "--bounds", "1,2,3,4", path)
    assert counts.describe_json(bounds=(1, 2, 3, 4)) == text


@pytest.mark.parametrize("max_order", [1, 2, 3, 4])
def test_order_is_order_json(command, series, max_order):
    path, _ = series
    text = command.text("order", "--json", "--max-order", max_order, path)
    assert mct.Counts.from_file(path).order(max_order) == json.loads(text)


@pytest.mark.parametrize(
    "lines",
    [
        pytest.param([str(100 + k) for k in range(60)], id="levels"),  # all W4: the levels note, no long run
        pytest.param(["1", "-1"] * 30, id="two states"),
    ],
)
def test_describe_notes_are_the_commands_as_warnings(command, tmp_path, lines):
    path = tmp_path / "series.txt"
    path.write_text("\n".join(lines) + "\n")
    done = command.run("describe", "--json", path)
    notes = [line.removeprefix("markov-batch: ") for line in done.stderr.decode().splitlines()]
    with pytest.warns(UserWarning) if notes else warnings.catch_warnings() as caught:
        if not notes:
            warnings.simplefilter("error")
        text = mct.Counts.from_file(path).describe_json()
    assert text == done.stdout.decode()
    assert [str(w.message) for w in (caught or [])] == notes
