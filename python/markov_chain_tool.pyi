"""markov-batch's analysis of a series as a nine-state Markov chain, from Python.

Counts of a series (from a file, an array of float64 or symbols) merge in order, so that parts counted
apart, on threads or on the workers of a cluster, give the figures of the whole. Every figure is the one
markov-batch gives for the same input. Bad input raises ValueError, a file that cannot be read OSError,
with markov-batch's message.
"""

import os
from typing import Any, Iterable, Optional, Sequence, Tuple, Union

import numpy as np
import numpy.typing as npt

_Path = Union[str, bytes, "os.PathLike[str]", "os.PathLike[bytes]"]
_Bounds = Tuple[float, float, float, float]
_Increments = Union[str, Sequence[float], None]
_Table = Union[_Path, str, "Counts"]

class Counts:
    """Counts of a series: its pairs, triples and runs of five states and each state's exact sum, as
    `markov-batch estimate --counts` writes them. Counts of consecutive parts merge with +, the later part
    after the earlier; counts of byte ranges of one file merge only in the file's order."""

    def __init__(self) -> None:
        """Counts of nothing: the start of a sum, as in sum(parts, Counts())."""
    @staticmethod
    def from_file(
        path: _Path,
        bounds: _Bounds = (0.5, 2.0, 5.0, 8.0),
        symbols: bool = False,
        jobs: Optional[int] = None,
        start: int = 0,
        stop: Optional[int] = None,
    ) -> "Counts":
        """Counts of the series in the file at `path`, one number (or with symbols=True one symbol) a line,
        numbers classified under `bounds` (R0, W1, W2, W3), on `jobs` threads (1 to 64; default every
        core). With `start` and `stop`, only the lines whose first byte is in [start, stop): ranges that
        meet split a file's lines between them, so their counts summed in order are those of the file.
        Raises OSError for a file that cannot be read and ValueError at the line markov-batch fails at."""
    @staticmethod
    def from_array(values: Any, bounds: _Bounds = (0.5, 2.0, 5.0, 8.0), jobs: Optional[int] = 1) -> "Counts":
        """Counts of the series `values`, any one-dimensional buffer of float64 (a numpy array, pandas'
        Series.to_numpy(), Arrow's Array.to_numpy(zero_copy_only=True)), read in place without the GIL, on
        `jobs` threads; the counts of a file of the same numbers. Raises ValueError for another buffer and
        for a NaN or infinity, which no line can hold. A buffer with a stride (a column of a 2-D array) is
        gathered into a copy first."""
    @staticmethod
    def from_symbols(lines: Iterable[str]) -> "Counts":
        """Counts of a series of symbols, one str a line ("S4" ... "W4"; any other text is a line that is
        no symbol), as from_file(symbols=True) counts a file of them."""
    @staticmethod
    def read(path: _Path) -> "Counts":
        """Counts read from a counts file that estimate --counts or write() wrote."""
    def write(self, path: _Path) -> None:
        """Writes the counts file, as estimate --counts writes it, whole or not at all."""
    def __str__(self) -> str:
        """The counts file's text, byte for byte that of estimate --counts."""
    def __add__(self, next: "Counts") -> "Counts":
        """The counts of this part followed by `next`, as --from-counts merges files in order. Raises
        ValueError for bounds that differ, for counts that do not fit, and for parts of one file out of
        its order."""
    def __radd__(self, start: int) -> "Counts":
        """0 + counts: so that sum(parts) works without a start."""
    def __eq__(self, other: object) -> bool: ...
    @property
    def lines(self) -> int:
        """How many lines are counted."""
    @property
    def bounds(self) -> Optional[_Bounds]:
        """The bounds (R0, W1, W2, W3) the numbers were classified with; None for symbols."""
    @property
    def span(self) -> Optional[Tuple[int, int]]:
        """For counts of a file: the bytes [begin, end) of the lines counted; else None."""
    def table(self) -> npt.NDArray[np.float64]:
        """The transition probabilities as estimate prints them, a 9x9 float64 array, rows and columns S4
        to W4: [i, j] is the estimate of symbol j following symbol i. Raises ValueError, as estimate fails,
        when a symbol is never followed by another line."""
    def table_text(self) -> str:
        """The table as estimate prints it, the text simulate() and fan() read."""
    def describe_json(
        self,
        level: float = 0.95,
        steps: int = 20,
        increments: _Increments = "midpoints",
        bounds: Optional[_Bounds] = None,
    ) -> str:
        """The text of `markov-batch describe --json`: intervals at `level`, the expected sum after `steps`
        steps of the walk by `increments` ("midpoints", "mean" or nine floats S4 to W4). `bounds` gives
        counts of symbols their increments' bounds; for numbers it must be those they were classified with.
        Its notes come as UserWarning."""
    def describe(
        self,
        level: float = 0.95,
        steps: int = 20,
        increments: _Increments = "midpoints",
        bounds: Optional[_Bounds] = None,
    ) -> dict[str, Any]:
        """describe_json() as the dictionary json.loads makes of it."""
    def order(self, max_order: int = 3) -> dict[str, Any]:
        """The dictionary of `markov-batch order --json`: the fits of orders 0 to `max_order` (1 to 4) and
        the order BIC picks."""

def simulate(
    table: _Table,
    steps: int,
    seed: int,
    increments: _Increments = None,
    bounds: _Bounds = (0.5, 2.0, 5.0, 8.0),
) -> npt.NDArray[np.float64]:
    """The trajectory of `markov-batch simulate --steps STEPS --seed SEED`: points 1..steps of the walk
    from R0, each the value the command prints. `table` is a path, the text of a table as estimate prints
    it, or Counts; the walk steps by the midpoints of `bounds` or by `increments` (nine floats S4 to W4)."""

def fan(
    table: _Table,
    paths: int,
    steps: int,
    seed: int,
    increments: _Increments = None,
    bounds: _Bounds = (0.5, 2.0, 5.0, 8.0),
    threads: Optional[int] = None,
) -> npt.NDArray[np.float64]:
    """The fan of `markov-batch simulate --paths PATHS --steps STEPS --seed SEED`: a row per step and the
    columns step, mean, p5, p25, p50, p75, p95, each the value the command prints. Arguments as
    simulate()'s; `threads` defaults to every core and changes no figure."""

def changes(
    path: _Path,
    *,
    column: Union[int, str, None] = None,
    log: bool = False,
    percent: bool = False,
    reverse: bool = False,
    delimiter: str = ",",
    header: str = "auto",
    skip_missing: bool = False,
) -> npt.NDArray[np.float64]:
    """The changes `markov-batch changes` makes of a column of levels in a delimited file: differences,
    or with log=True log changes, with percent=True percent changes; reverse=True for rows newest first.
    `column` is a number from 1 or a header's name (default the only column). Rows skipped and a file of
    no change come as UserWarning."""
