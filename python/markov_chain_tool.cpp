// markov_chain_tool: markov-batch's counting, description, order and simulation as a Python module. Every
// figure comes from the command's own functions, so that the module and the command agree to the byte.
#include <fcntl.h>
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "batch/byte_input.h"
#include "batch/changes.h"
#include "batch/commands.h"
#include "batch/counts_text.h"
#include "batch/describe_text.h"
#include "batch/fan.h"
#include "batch/order_text.h"
#include "batch/output.h"
#include "batch/range_counts.h"
#include "model/chain_spectrum.h"
#include "model/chain_statistics.h"
#include "model/core_count.h"
#include "model/markov_error.h"
#include "model/number_text.h"
#include "model/order_selection.h"
#include "model/state_alphabet.h"

namespace py = pybind11;
using namespace markov;
using namespace markov::batch;

namespace {

// A failure of the system with a file that is not one the analysis reports: Python's OSError.
class FileFailure : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// A value out of the range an argument takes: Python's ValueError with this message as it stands.
class ArgumentError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The decimal mark handed to each text writer and reader below. It must stay '.', since
// numbersOf() reads the captured output back with std::from_chars, which takes no other mark
// whatever the locale.
constexpr char kSeparator = '.';

// Where counts of a file came from: the file (as the system names it, and as it was when read) and the
// bytes of its lines counted. Two parts of one file merge only in the file's order.
struct FileSpan {
    // Kept and pickled with the rest, but left out of sameFile().
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modified = 0;  // nanoseconds
    // begin and end are half open, [begin, end): a part that ends at byte 100 is followed by the
    // one that begins at byte 100.
    std::int64_t begin = 0;
    std::int64_t end = 0;

    // Not by the device: one file of a network file system has another device number on each machine
    // that mounts it, but the server's inode.
    bool sameFile(const FileSpan& other) const {
        // Size and modification time stand in for the contents. If either changed between two
        // counts, the parts pass for parts of different files, and merged() then sets no order
        // between them.
        return inode == other.inode && size == other.size && modified == other.modified;
    }
};

// Asks the open descriptor and not the path, so that the identity is that of the file which was
// read even if another has since been renamed over its name.
FileSpan spanOf(const FileInput& file, LineRange range) {
    struct stat status {};
    if (fstat(file.descriptor(), &status) != 0) throw MarkovError::unableToOpen(file.name());
    // The seconds are widened to 64 bits before they are multiplied: 2 s and 5 ns become
    // 2'000'000'005. Nanoseconds since 1970 fit a signed 64-bit number until the year 2262.
    return {.device = static_cast<std::uint64_t>(status.st_dev),
            .inode = static_cast<std::uint64_t>(status.st_ino),
            .size = static_cast<std::int64_t>(status.st_size),
            .modified = static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1'000'000'000 +
                        static_cast<std::int64_t>(status.st_mtim.tv_nsec),
            .begin = range.begin,
            .end = range.end};
}

// What Python holds as Counts: the figures, and the bytes they came from when these are one
// unbroken range of one file. from_file() on a regular file sets `span`, merged() extends or drops
// it, and pickling carries it. Counts from arrays, symbols or a counts file have none.
struct Counts {
    CountsFile file;
    std::optional<FileSpan> span;

    // No lines is not enough: a part of a file without a line still has its bounds and span, and
    // must go through merged() so that its bounds are compared and its place in the file is kept.
    // Only a Counts with none of these is neutral in a sum.
    bool nothingCounted() const {
        return file.counts.lines() == 0 && !file.bounds && !file.runs && !file.sums && !span;
    }
};

// A path as the system takes it: str, bytes or os.PathLike.
std::string pathOf(const py::object& path) {
    // Runs Python code, so it needs the GIL; callers convert their paths before they release it.
    // os.fsencode gives the bytes of the name, so that a name that is not valid Unicode still
    // reaches the system unchanged.
    return py::module_::import("os").attr("fsencode")(path).cast<std::string>();
}

// The array's order is the one Python callers pass: R0, W1, W2, W3.
Bounds boundsOf(const std::array<double, 4>& b) {
    return {.r0 = b[0], .w1 = b[1], .w2 = b[2], .w3 = b[3]};
}

// A whole number of the command's option `option`, refused in the command's words.
std::int64_t wholeNumber(const std::string& option, std::int64_t value, std::int64_t least,
                         std::int64_t most) {
    // Both ends are allowed. With 1 to 64, a value of 0 for --jobs gives: --jobs takes a whole
    // number from 1 to 64, not "0". The UsageError reaches Python as ValueError.
    if (value < least || value > most) {
        throw UsageError(option + " takes a whole number from " + std::to_string(least) + " to " +
                         std::to_string(most) + ", not \"" + std::to_string(value) + "\"");
    }
    return value;
}

int jobsOf(const std::optional<int>& jobs) {
    // The default keeps to the limit set for a given number: 96 cores give 64 jobs, 8 cores give
    // 8.
    if (!jobs) return std::min(coreCount(), 64);
    return static_cast<int>(wholeNumber("--jobs", *jobs, 1, 64));
}

// The range is checked on the 64-bit value, before the narrowing: 2147483647 passes, while
// 2147483648 is refused instead of wrapping to a negative count. Zero steps are allowed.
std::int32_t stepsOf(std::int64_t steps) {
    return static_cast<std::int32_t>(
        wholeNumber("--steps", steps, 0, std::numeric_limits<std::int32_t>::max()));
}

// What `write` sends to an Output, as text: written to an unnamed temporary file, then read back.
template <typename Write>
std::string captured(Write&& write) {
    // std::tmpfile gives a file that goes away when it is closed, and the deleter closes it on
    // every way out, also when `write` throws. Nothing in this function touches Python, so it can
    // run without the GIL, as long as `write` leaves Python alone too.
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::tmpfile(), &std::fclose);
    if (!file) throw FileFailure("Unable to create a temporary file for the output.");
    const int fd = fileno(file.get());
    {
        // Output gets the bare descriptor, and the reading below uses it as well, so the FILE only
        // owns the file and its own buffer never comes into play. The flush has to come before the
        // reading, or text still held in `out` would be missing from the result.
        Output out(fd);
        write(out);
        out.flush();
    }
    std::string text;
    // Writing and reading share one file offset, which the writing left at the end. Without going
    // back to 0 the first read would return 0 bytes and the text would come out empty.
    if (lseek(fd, 0, SEEK_SET) != 0) throw FileFailure("Unable to read the temporary file of the output.");
    std::array<char, 1 << 16> block{};
    // A read may return less than a block, so the loop goes on until one returns 0, the end of the
    // file, and appends only the bytes it got.
    for (ssize_t got = 0; (got = ::read(fd, block.data(), block.size())) != 0;) {
        if (got < 0) throw FileFailure("Unable to read the temporary file of the output.");
        text.append(block.data(), static_cast<std::size_t>(got));
    }
    return text;
}

// The numbers of `text` in order, apart by tabs and line ends, as Python's float() reads each.
std::vector<double> numbersOf(std::string_view text) {
    // For "0.25\t0.75\n" the pieces are bytes 0 to 4 and 5 to 9. `at` then becomes 10, the size,
    // and the loop ends with two numbers. Rows are not kept apart: whoever calls this must know
    // the number of columns.
    std::vector<double> numbers;
    std::size_t at = 0;
    while (at < text.size()) {
        // find_first_of returns npos after the last mark, so the minimum lets a final number
        // without a line end be read as well.
        const std::size_t end = std::min(text.find_first_of("\t\n", at), text.size());
        // An empty piece, as between two line ends in a row, is passed over and adds no number.
        if (end > at) {
            double x = 0.0;
            const char* first = text.data() + at;
            const char* last = text.data() + end;
            // The number must fill its piece: in "1.5x" the reading stops at the x, short of
            // `last`, and the piece is refused rather than cut to 1.5.
            if (std::from_chars(first, last, x).ptr != last)
                throw MarkovError("the output holds \"" + std::string(first, last) +
                                  "\", which is no number");
            numbers.push_back(x);
        }
        at = end + 1;
    }
    return numbers;
}

// Makes a numpy array over the numbers without copying them. Needs the GIL, since it creates
// Python objects. The count of numbers must be a multiple of `columns`, because the rows are found
// by whole division.
py::array_t<double> arrayOf(std::vector<double> numbers, std::size_t columns) {
    auto* held = new std::vector<double>(std::move(numbers));
    // The vector moves to the heap and the capsule becomes the array's base object, so the memory
    // lives as long as the array or a view of it, and is freed with the last of them. Without a
    // base, numpy would copy the data.
    py::capsule owner(held, [](void* p) { delete static_cast<std::vector<double>*>(p); });
    const auto n = static_cast<py::ssize_t>(held->size());
    // One column gives a one-dimensional array, not one of shape (n, 1).
    if (columns == 1) return py::array_t<double>({n}, {py::ssize_t{8}}, held->data(), owner);
    const auto c = static_cast<py::ssize_t>(columns);
    // Rows lie one after another, so the step between rows is a row's bytes: 81 numbers in 9
    // columns have the shape (9, 9) and strides of 72 and 8 bytes.
    return py::array_t<double>({n / c, c}, {c * 8, py::ssize_t{8}}, held->data(), owner);
}

// A note the command writes to standard error, as a UserWarning.
void warn(const std::string& note) {
    // An empty note means there is nothing to say, so callers pass their notes on without a test.
    // Needs the GIL.
    if (note.empty()) return;
    // Not 0 when the caller's warning filters turn warnings into errors. The Python exception is
    // then already set, and has to be thrown on in place of a result.
    if (PyErr_WarnEx(PyExc_UserWarning, note.c_str(), 2) != 0) throw py::error_already_set();
}

// Uses no Python object, so table() can call it with the GIL released.
std::string estimatesText(const CountsFile& file) {
    return captured([&](Output& out) { writeEstimates(file.counts, kSeparator, out); });
}

// What --increments asks for, from "midpoints", "mean", the command's text of nine numbers or nine floats.
IncrementsChoice incrementsOf(const py::object& choice) {
    // None leaves the choice at its default kind, which is neither means nor given numbers; the
    // callers then walk by the midpoints of the bounds.
    if (choice.is_none()) return {};
    // Tested before the sequence, because a Python str is a sequence too: "mean" would otherwise
    // be taken for four values and refused for their number.
    if (py::isinstance<py::str>(choice)) return parseIncrements(choice.cast<std::string>(), kSeparator);
    const py::sequence values = choice.cast<py::sequence>();
    if (values.size() != static_cast<std::size_t>(kStateCount))
        throw ArgumentError("increments takes mean, midpoints or nine numbers for S4 to W4, not " +
                            std::to_string(values.size()) + " numbers");
    IncrementsChoice given{.kind = IncrementsChoice::Kind::kGiven};
    // States are numbered from 1 in `given`, so the first value, for S4, goes to given[1] and the
    // ninth, for W4, to given[9]. Slot 0 is left alone.
    for (std::size_t i = 0; i < values.size(); ++i)
        given.given[i + 1] = values[i].cast<double>();
    return given;
}

// The walk's increments of simulate: those of `bounds` unless given; a table carries no means.
Increments walkIncrements(const py::object& choice, const std::array<double, 4>& bounds) {
    // `bounds` matter only when no increments are given. Means are refused even if the table is a
    // Counts that holds sums, since the simulation gets only the text of its table.
    const IncrementsChoice chosen = incrementsOf(choice);
    if (chosen.kind == IncrementsChoice::Kind::kMeans) {
        throw UsageError(
            "a table carries no means: give simulate the nine values that describe "
            "--increments mean prints as its increments");
    }
    return chosen.kind == IncrementsChoice::Kind::kGiven ? chosen.given : increments(boundsOf(bounds));
}

// Takes 0 to 4294967295. It uses no Python object, so simulate() and fan() can call it while the
// GIL is released.
std::uint32_t seedOf(std::int64_t seed) {
    return static_cast<std::uint32_t>(
        wholeNumber("--seed", seed, 0, std::numeric_limits<std::uint32_t>::max()));
}

// A table as the simulation reads it: a Counts estimated as estimate prints it, the text of a table (it
// holds a tab or a line end), or a path.
std::unique_ptr<ByteInput> tableInput(const py::object& table, std::string& text) {
    // `text` belongs to the caller, who must keep it, unmoved and unchanged, as long as the input
    // is in use: TextInput is built on it. simulate() and fan() declare it before the input, so
    // that it is destroyed after it. Needs the GIL, which the tests and casts of `table` use.
    if (py::isinstance<Counts>(table)) {
        text = estimatesText(table.cast<const Counts&>().file);
        return std::make_unique<TextInput>(text);
    }
    if (py::isinstance<py::str>(table)) {
        std::string given = table.cast<std::string>();
        // A str without any of these marks, such as "table.tsv", goes on to be taken as a path,
        // like bytes and os.PathLike. So the text of a table must come with its tabs and line
        // ends, and a path that holds one of them has to be given as bytes or os.PathLike.
        if (given.find_first_of("\t\n\r") != std::string::npos) {
            text = std::move(given);
            return std::make_unique<TextInput>(text);
        }
    }
    return std::make_unique<FileInput>(pathOf(table));
}

Counts fromFile(const py::object& path, const std::array<double, 4>& bounds, bool symbols,
                const std::optional<int>& jobs, std::int64_t start, const std::optional<std::int64_t>& stop) {
    const std::string name = pathOf(path);
    // Everything that needs Python, or can be refused from the arguments alone, comes before the
    // GIL is released.
    const int parts = jobsOf(jobs);
    // No bounds means that the lines are symbols; the `bounds` argument is then ignored. The
    // choice lasts in the result, where describe() and the bounds property tell numbers from
    // symbols by it.
    const std::optional<Bounds> classified = symbols ? std::nullopt : std::optional(boundsOf(bounds));
    // From here to the return only C++ data is used, so other Python threads run during the count.
    // The destructor takes the GIL back, also when an exception leaves the function.
    py::gil_scoped_release unlocked;
    FileInput file(name);
    Counts result;
    // A negative size marks an input that is not a regular file, such as a pipe. It has no
    // positions to begin or stop at, so a range is refused, the input is read through once, and
    // the result carries no span.
    if (file.regularSize() < 0) {
        if (start != 0 || stop) throw ArgumentError("a byte range needs a regular file, not " + name);
        result.file = countFileFully(file, classified, kSeparator, parts);
        return result;
    }
    // A `stop` left out stands for the end of the file.
    const LineRange range = linesBeginningIn(file, start, stop.value_or(file.regularSize()));
    // The whole file is counted as estimate --counts counts it, to the byte.
    result.file = range.begin == 0 && range.end == file.regularSize()
                      ? countFileFully(file, classified, kSeparator, parts)
                      : countFileRange(file, range, classified, kSeparator, parts);
    // Set for the whole file too, so that a later + can still refuse a part of the same file that
    // does not continue it.
    result.span = spanOf(file, range);
    return result;
}

Counts fromArray(const py::buffer& values, const std::array<double, 4>& bounds,
                 const std::optional<int>& jobs) {
    // `info` holds the buffer's view, which keeps the memory in place while it is read without the
    // GIL. The values themselves are not locked: the caller must not change them from another
    // thread meanwhile.
    const py::buffer_info info = values.request();
    const std::string& format = info.format;
    // Size alone would let 8-byte integers ("q") through, and their bits would be read as doubles.
    // The byte order is checked by the format as well: big-endian values (">d") are refused.
    if (info.ndim != 1 || info.itemsize != 8 ||
        (format != "d" && format != "<d" && format != "=d" && format != "@d"))
        throw ArgumentError("from_array takes a one-dimensional buffer of float64, not one of " +
                            std::to_string(info.ndim) + " dimensions of format \"" + format + "\"");
    const int parts = jobsOf(jobs);
    Counts result;
    // Declared after `info`, so destroyed before it: the GIL is held again when the buffer's view
    // is released, which Python requires.
    py::gil_scoped_release unlocked;
    const auto n = static_cast<std::size_t>(info.shape[0]);
    const auto* data = static_cast<const double*>(info.ptr);
    // A step of 8 bytes means the values lie side by side and can be read in place. With none or
    // one value there is no step to take, so whatever stride the buffer reports does not matter.
    if (info.strides[0] == 8 || n <= 1) {
        result.file = countValues({data, n}, boundsOf(bounds), parts);
    } else {
        // Values with a stride (a column of a 2-D array, a slice with a step) are gathered first.
        std::vector<double> gathered(n);
        // Strides count bytes, hence the char pointer. For a column of an array of three float64
        // columns the stride is 24 and value 2 lies 48 bytes on. A reversed slice has a negative
        // stride, which is why the offset is signed. memcpy also copes with values that are not
        // aligned to 8 bytes.
        const auto* bytes = static_cast<const char*>(info.ptr);
        for (std::size_t i = 0; i < n; ++i)
            std::memcpy(&gathered[i], bytes + static_cast<py::ssize_t>(i) * info.strides[0], 8);
        result.file = countValues(gathered, boundsOf(bounds), parts);
    }
    return result;
}

Counts fromSymbols(const py::iterable& lines) {
    Counts result;
    // The runs are optional in a CountsFile, and order() refuses counts without them, so they are
    // set up before the first line. Bounds and sums stay unset, which marks these as counts of
    // symbols.
    result.file.runs.emplace();
    // Keeps the GIL throughout, since each line is a Python object and the iterable may be a
    // generator. Both counters get every state in the same order; a line that is no symbol is
    // added too, as the state stateOfLine() gives it, and not passed over.
    for (const py::handle line : lines) {
        const std::string text = line.cast<std::string>();
        const std::int32_t state = stateOfLine(text);
        result.file.counts.add(state);
        result.file.runs->add(state);
    }
    return result;
}

Counts merged(const Counts& first, const Counts& next) {
    // Counts of nothing return the other side whole, its span included. So sum(parts, Counts())
    // keeps the first part's span, and the order of the file is checked from the second part on.
    if (first.nothingCounted()) return next;
    if (next.nothingCounted()) return first;
    // Without two spans of the same file, as with counts from arrays, from other files or from
    // counts files, no order can be checked, and the caller answers for it.
    const bool sameFile = first.span && next.span && first.span->sameFile(*next.span);
    // Bytes 0 to 100 and then 100 to 250 pass and give the span 0 to 250. Swapped, 250 is not 0
    // and the merge is refused; so is a gap or an overlap, as with 0 to 100 and then 120 to 250.
    if (sameFile && first.span->end != next.span->begin) {
        throw ArgumentError("the counts of bytes " + std::to_string(next.span->begin) + " to " +
                            std::to_string(next.span->end) + " of the file cannot follow those of bytes " +
                            std::to_string(first.span->begin) + " to " + std::to_string(first.span->end) +
                            ": the parts of a file merge in its order, each after the part that ends where "
                            "it begins");
    }
    // Works on a copy, so both operands stay as they were for Python.
    Counts result = first;
    mergeCounts(result.file, next.file);
    // Counts from more than one source have no single range of bytes. Once the span is dropped,
    // later merges onto this result are no longer checked for the file's order.
    result.span.reset();
    if (sameFile) {
        result.span = first.span;
        result.span->end = next.span->end;
    }
    return result;
}

std::string describeJsonOf(const Counts& counts, double level, std::int64_t steps,
                           const py::object& incrementsChoice,
                           const std::optional<std::array<double, 4>>& boundsGiven) {
    // Written as a negation so that NaN, for which both comparisons are false, is refused as well.
    // The ends 0 and 1 are refused too.
    if (!(level > 0.0 && level < 1.0))
        throw UsageError("--level takes a number between 0 and 1, such as 0.95, not \"" +
                         printNumber(level, kSeparator) + "\"");
    const std::int32_t walkSteps = stepsOf(steps);
    const IncrementsChoice choice = incrementsOf(incrementsChoice);
    const CountsFile& file = counts.file;
    if (file.bounds) warn(levelsNote(tallyOf(file.counts)));
    // The bounds held in the counts come first, then those given, then the default. Given bounds
    // beside held ones are accepted only if equal, since the lines were already sorted into states
    // by the held ones.
    Bounds bounds = boundsGiven ? boundsOf(*boundsGiven) : kDefaultBounds;
    if (file.bounds) {
        if (boundsGiven && bounds != *file.bounds)
            throw MarkovError("the counts were classified with other bounds than those of --bounds");
        bounds = *file.bounds;
    }
    // Starts from the midpoints of the bounds, which stay in force unless the choice is given
    // numbers or means.
    Increments walk = increments(bounds);
    if (choice.kind == IncrementsChoice::Kind::kGiven) walk = choice.given;
    if (choice.kind == IncrementsChoice::Kind::kMeans) {
        // Sums are missing for symbols, and for counts of numbers read from a file without them.
        // Whether bounds are held tells the two apart, and so picks the message.
        if (!file.sums) {
            throw MarkovError(file.bounds ? "the counts files hold no sums of the observations: count them "
                                            "again with this version's estimate --counts"
                                          : "--increments mean takes the means of numbers: the counts are "
                                            "of symbols");
        }
        walk = meanIncrements(*file.sums, walk);
    }
    // An optional, so that the description can be made inside the block without the GIL and still
    // be used after it, where the warnings need the GIL again.
    std::optional<ChainDescription> description;
    {
        py::gil_scoped_release unlocked;
        description.emplace(describeChain(file.counts, bounds, walk, level, walkSteps));
        // As describe gives them: the figures of mixing, without an n-step table.
        description->spectrum = chainSpectrum(walkMatrixOf(file.counts), std::nullopt);
    }
    // The notes come before the text is returned: if the warning filters turn one into an error,
    // the caller gets the exception and no description.
    warn(longRunNote(*description));
    warn(mixingNote(*description));
    return describeJson(*description);
}

std::string orderJsonOf(const Counts& counts, int maxOrder) {
    // An order of k looks at k states and the one that follows, so it takes runs of k + 1. Runs of
    // five states therefore allow orders up to 4.
    wholeNumber("--max-order", maxOrder, 1, TupleCounts::kLongestTuple - 1);
    if (!counts.file.runs) {
        throw MarkovError(
            "the counts files hold no runs of five lines: count them again with this "
            "version's estimate --counts");
    }
    return orderJson(selectOrder(*counts.file.runs, maxOrder));
}

// Writes `text` to `path` whole or not at all: a temporary file beside it, renamed over it.
void writeWhole(const std::string& path, const std::string& text) {
    // In the same directory as `path`, hence on the same file system, where rename replaces the
    // old file in one step. A reader sees either the old file or the new one whole.
    std::string temporary = path + ".XXXXXX";
    // mkstemp overwrites the six X in `temporary` with the name it chose, so from here on the
    // string names the real file, as the rename and the unlink below need.
    const int fd = mkstemp(temporary.data());
    // Reads errno at the moment it is called, so it has to be called before another system call
    // can change it.
    const auto fail = [&](const char* what) {
        return FileFailure("Unable to " + std::string(what) + " file \"" + path +
                           "\": " + std::strerror(errno) + ".");
    };
    if (fd < 0) throw fail("create");
    // mkstemp makes it rw------- ; a result file gets the mode any new file gets.
    const mode_t mask = umask(0);
    umask(mask);
    // With the usual mask of 022, 0666 becomes 0644.
    bool written = fchmod(fd, 0666 & ~mask) == 0;
    // A write may take only a part of the bytes; `at` moves on by what was taken, and the loop
    // sends the rest. An empty text needs no write and still counts as written.
    for (std::size_t at = 0; written && at < text.size();) {
        const ssize_t sent = ::write(fd, text.data() + at, text.size() - at);
        written = sent > 0;
        if (written) at += static_cast<std::size_t>(sent);
    }
    // The bytes are brought to the disk before the rename, so that a crash after it does not leave
    // `path` naming a file without its contents.
    written = written && fsync(fd) == 0;
    // Composed before close() and unlink(), which may change errno, so that a failed fchmod, write
    // or fsync is reported with its own reason.
    const FileFailure failure = fail("write");
    close(fd);
    // The rename is tried only when everything was written. On failure the temporary file is
    // removed, and what `path` held before is left as it was.
    if (!written || std::rename(temporary.c_str(), path.c_str()) != 0) {
        unlink(temporary.c_str());
        throw failure;
    }
}

// The order of the six values is the one the unpickling below reads them in, so the two must
// change together. No span becomes an empty tuple, which the reader tells by its size.
py::tuple spanState(const std::optional<FileSpan>& span) {
    if (!span) return py::tuple();
    return py::make_tuple(span->device, span->inode, span->size, span->modified, span->begin, span->end);
}

}  // namespace

PYBIND11_MODULE(markov_chain_tool, m) {
    m.doc() =
        "markov-batch's analysis of a series as a nine-state Markov chain, from Python.\n\n"
        "Counts of a series (from a file, an array of float64 or symbols) merge in order, so that parts "
        "counted apart, on threads or on the workers of a cluster, give the figures of the whole. Every "
        "figure is the one markov-batch gives for the same input: describe() is `describe --json`, table() "
        "`estimate`, str() `estimate --counts`, simulate() and fan() `simulate`, changes() `changes`. Bad "
        "input raises ValueError, a file that cannot be read OSError, with markov-batch's message.";

    // Gives the C++ failures their Python types. An exception that none of these clauses names
    // leaves the function, and pybind11 passes it on to its other translators; that is how the
    // type_error of __radd__ becomes TypeError. Without the clauses for ArgumentError and
    // FileFailure, pybind11 would turn these runtime errors into RuntimeError.
    py::register_exception_translator([](std::exception_ptr failure) {
        try {
            if (failure) std::rethrow_exception(failure);
        } catch (const MarkovError& error) {
            const std::string message = userMessage(failure);
            PyErr_SetString(error.kind() == FailureKind::CannotOpen ? PyExc_OSError : PyExc_ValueError,
                            message.c_str());
        } catch (const UsageError& error) {
            PyErr_SetString(PyExc_ValueError, error.what());
        } catch (const ArgumentError& error) {
            PyErr_SetString(PyExc_ValueError, error.what());
        } catch (const FileFailure& error) {
            PyErr_SetString(PyExc_OSError, error.what());
        }
    });

    // In the order boundsOf() takes. Held as an array because pybind11 turns a default into a
    // Python object when the function is defined, and has a conversion for std::array.
    const std::array<double, 4> defaultBounds{kDefaultBounds.r0, kDefaultBounds.w1, kDefaultBounds.w2,
                                              kDefaultBounds.w3};

    // No method bound here changes a Counts in place; + makes a new one. That is what lets table()
    // and describe_json() read one with the GIL released, so a method that changed its object
    // would need a lock.
    py::class_<Counts>(
        m, "Counts",
        "Counts of a series: its pairs, triples and runs of five states and each state's exact "
        "sum, as `markov-batch estimate --counts` writes them. Counts of consecutive parts "
        "merge with +, the later part after the earlier; counts of byte ranges of one file "
        "merge only in the file's order.")
        .def(py::init<>(), "Counts of nothing: the start of a sum, as in sum(parts, Counts()).")
        .def_static(
            "from_file", &fromFile, py::arg("path"), py::arg("bounds") = defaultBounds,
            py::arg("symbols") = false, py::arg("jobs") = py::none(), py::arg("start") = 0,
            py::arg("stop") = py::none(),
            "Counts of the series in the file at `path`, one number (or with symbols=True one symbol) "
            "a line, numbers classified under `bounds` (R0, W1, W2, W3), on `jobs` threads (1 to 64; "
            "default every core). With `start` and `stop`, only the lines whose first byte is in "
            "[start, stop): ranges that meet split a file's lines between them, so their counts "
            "summed in order are those of the file. Raises OSError for a file that cannot be read "
            "and ValueError at the line markov-batch fails at.")
        .def_static("from_array", &fromArray, py::arg("values"), py::arg("bounds") = defaultBounds,
                    py::arg("jobs") = 1,
                    "Counts of the series `values`, any one-dimensional buffer of float64 (a numpy array, "
                    "pandas' Series.to_numpy(), Arrow's Array.to_numpy(zero_copy_only=True)), read in place "
                    "without the GIL, on `jobs` threads; the counts of a file of the same numbers. Raises "
                    "ValueError for another buffer and for a NaN or infinity, which no line can hold. A "
                    "buffer with a "
                    "stride (a column of a 2-D array) is gathered into a copy first.")
        .def_static(
            "from_symbols", &fromSymbols, py::arg("lines"),
            "Counts of a series of symbols, one str a line (\"S4\" ... \"W4\"; any other text is a line "
            "that is no symbol), as from_file(symbols=True) counts a file of them.")
        .def_static(
            "read",
            [](const py::object& path) {
                // A counts file does not hold the span, so parts that are written and read back
                // merge without the check of their order in the file; pickled ones keep it.
                Counts counts;
                const std::string name = pathOf(path);
                counts.file = mergeCountsFiles({name}, kSeparator);
                return counts;
            },
            py::arg("path"), "Counts read from a counts file that estimate --counts or write() wrote.")
        .def(
            "write",
            [](const Counts& counts, const py::object& path) {
                // The text is complete before writeWhole() begins, so a failure to compose it
                // leaves no file behind.
                writeWhole(pathOf(path), countsText(counts.file, kSeparator));
            },
            py::arg("path"),
            "Writes the counts file, as estimate --counts writes it, whole or not at all: to a temporary "
            "file beside `path`, then renamed over it.")
        .def(
            "__str__", [](const Counts& counts) { return countsText(counts.file, kSeparator); },
            "The counts file's text, byte for byte that of estimate --counts.")
        .def("__repr__",
             [](const Counts& counts) {
                 // Bounds and bytes appear only when held: counts of three symbols in a file of 9
                 // bytes show as <Counts of 3 lines, bytes 0 to 9>.
                 std::string text = "<Counts of " + std::to_string(counts.file.counts.lines()) + " lines";
                 if (counts.file.bounds) {
                     const Bounds& b = *counts.file.bounds;
                     text += ", bounds " + printNumber(b.r0, kSeparator) + "," +
                             printNumber(b.w1, kSeparator) + "," + printNumber(b.w2, kSeparator) + "," +
                             printNumber(b.w3, kSeparator);
                 }
                 if (counts.span)
                     text += ", bytes " + std::to_string(counts.span->begin) + " to " +
                             std::to_string(counts.span->end);
                 return text + ">";
             })
        .def("__add__", &merged, py::arg("next"), py::is_operator(),
             "The counts of this part followed by `next`, as --from-counts merges files in order. Raises "
             "ValueError for bounds that differ, for counts that do not fit, and for parts of one file out "
             "of its order.")
        .def(
            "__radd__",
            [](const Counts& counts, const py::object& start) {
                // sum() begins with the int 0 and adds the first part to it, which Python hands to
                // this method. Any other left operand is refused, so that a stray number is not
                // silently lost.
                if (!(py::isinstance<py::int_>(start) && start.cast<long long>() == 0))
                    throw py::type_error("only Counts and the 0 that sum() starts from add to Counts");
                return counts;
            },
            "0 + counts: so that sum(parts) works without a start.")
        .def(
            "__eq__",
            [](const Counts& a, const Counts& b) {
                // The span is not compared, so counts of an array equal those of a file of the
                // same numbers. As pybind11 gives a class with __eq__ and no __hash__ a __hash__
                // of None, a Counts cannot be a dictionary key or a member of a set.
                return countsText(a.file, kSeparator) == countsText(b.file, kSeparator);
            },
            py::is_operator(), "Whether both hold the same figures: the same counts file.")
        .def_property_readonly(
            "lines", [](const Counts& counts) { return counts.file.counts.lines(); },
            "How many lines are counted.")
        .def_property_readonly(
            "bounds",
            [](const Counts& counts) -> py::object {
                if (!counts.file.bounds) return py::none();
                const Bounds& b = *counts.file.bounds;
                return py::make_tuple(b.r0, b.w1, b.w2, b.w3);
            },
            "The bounds (R0, W1, W2, W3) the numbers were classified with; None for symbols.")
        .def_property_readonly(
            "span",
            [](const Counts& counts) -> py::object {
                if (!counts.span) return py::none();
                return py::make_tuple(counts.span->begin, counts.span->end);
            },
            "For counts of a file: the bytes [begin, end) of the lines counted; else None.")
        .def(
            "table",
            [](const Counts& counts) {
                // Filled row by row, the order arrayOf() expects, and declared outside the block
                // because the array can be made only once the GIL is held again.
                std::vector<double> cells;
                {
                    py::gil_scoped_release unlocked;
                    const std::string text = estimatesText(counts.file);
                    // Ten lines: the header and a line per symbol, its symbol first.
                    std::size_t at = text.find('\n') + 1;
                    // `body` skips the symbol, which numbersOf() would refuse as no number. In a
                    // line "S4\t0.5\t0.5\n" at 0 the first tab is at 2 and the line end at 10, so
                    // the 7 bytes from 3 are read, "0.5\t0.5", and the next line begins at 11.
                    while (at < text.size()) {
                        const std::size_t end = text.find('\n', at);
                        const std::size_t body = text.find('\t', at) + 1;
                        const std::vector<double> row =
                            numbersOf(std::string_view(text).substr(body, end - body));
                        cells.insert(cells.end(), row.begin(), row.end());
                        at = end + 1;
                    }
                }
                return arrayOf(std::move(cells), static_cast<std::size_t>(kStateCount));
            },
            "The transition probabilities as estimate prints them, a 9x9 float64 array, rows and columns S4 "
            "to "
            "W4: [i, j] is the estimate of symbol j following symbol i. Raises ValueError, as estimate "
            "fails, "
            "when a symbol is never followed by another line.")
        .def(
            "table_text", [](const Counts& counts) { return estimatesText(counts.file); },
            "The table as estimate prints it, the text simulate() and fan() read.")
        .def("describe_json", &describeJsonOf, py::arg("level") = 0.95, py::arg("steps") = 20,
             py::arg("increments") = "midpoints", py::arg("bounds") = py::none(),
             "The text of `markov-batch describe --json`: intervals at `level`, the expected sum after "
             "`steps` "
             "steps of the walk by `increments` (\"midpoints\", \"mean\" or nine floats S4 to W4). `bounds` "
             "gives "
             "counts of symbols their increments' bounds; for numbers it must be those they were classified "
             "with. Its notes come as UserWarning.")
        .def(
            "describe",
            [](const Counts& counts, double level, std::int64_t steps, const py::object& choice,
               const std::optional<std::array<double, 4>>& bounds) {
                // Goes through the same text as describe_json(), so both give the same figures,
                // errors and warnings.
                return py::module_::import("json").attr("loads")(
                    describeJsonOf(counts, level, steps, choice, bounds));
            },
            py::arg("level") = 0.95, py::arg("steps") = 20, py::arg("increments") = "midpoints",
            py::arg("bounds") = py::none(), "describe_json() as the dictionary json.loads makes of it.")
        .def(
            "order",
            [](const Counts& counts, int maxOrder) {
                return py::module_::import("json").attr("loads")(orderJsonOf(counts, maxOrder));
            },
            py::arg("max_order") = 3,
            "The dictionary of `markov-batch order --json`: the fits of orders 0 to `max_order` (1 to 4) and "
            "the "
            "order BIC picks.")
        .def(py::pickle(
            [](const Counts& counts) {
                // The counts travel as the text of a counts file and the span beside it, which
                // that text has no place for. With it, parts counted by other processes can still
                // be checked for their order when they are merged.
                return py::make_tuple(countsText(counts.file, kSeparator), spanState(counts.span));
            },
            [](const py::tuple& state) {
                if (state.size() != 2) throw ArgumentError("no pickled Counts");
                Counts counts;
                counts.file = readCounts(state[0].cast<std::string>(), kSeparator);
                // Counts() holds no runs; its text reads back as counts of nothing, runs and all.
                const py::tuple span = state[1].cast<py::tuple>();
                // Six values are a span as spanState() wrote it; the empty tuple leaves the span
                // unset.
                if (span.size() == 6) {
                    counts.span = FileSpan{.device = span[0].cast<std::uint64_t>(),
                                           .inode = span[1].cast<std::uint64_t>(),
                                           .size = span[2].cast<std::int64_t>(),
                                           .modified = span[3].cast<std::int64_t>(),
                                           .begin = span[4].cast<std::int64_t>(),
                                           .end = span[5].cast<std::int64_t>()};
                }
                return counts;
            }));

    m.def(
        "simulate",
        [](const py::object& table, std::int64_t steps, std::int64_t seed, const py::object& choice,
           const std::array<double, 4>& bounds) {
            // The increments, the steps and the table are converted here, under the GIL; the
            // simulation afterwards works on C++ values alone.
            const Increments walk = walkIncrements(choice, bounds);
            const std::int32_t length = stepsOf(steps);
            std::string text;
            std::unique_ptr<ByteInput> input = tableInput(table, text);
            std::vector<double> points;
            {
                py::gil_scoped_release unlocked;
                // The points are read back from the text the command would print, and not taken
                // from the walk itself, so they carry the rounding of that text.
                points = numbersOf(captured([&](Output& out) {
                    simulateTrajectory(length, *input, seedOf(seed), walk, kSeparator, out);
                }));
            }
            return arrayOf(std::move(points), 1);
        },
        py::arg("table"), py::arg("steps"), py::arg("seed"), py::arg("increments") = py::none(),
        py::arg("bounds") = defaultBounds,
        "The trajectory of `markov-batch simulate --steps STEPS --seed SEED`: points 1..steps of the walk "
        "from "
        "R0 as a float64 array, each the value the command prints. `table` is a path, the text of a table as "
        "estimate prints it, or Counts; the walk steps by the midpoints of `bounds` or by `increments` (nine "
        "floats S4 to W4).");

    m.def(
        "fan",
        [](const py::object& table, std::int64_t paths, std::int64_t steps, std::int64_t seed,
           const py::object& choice, const std::array<double, 4>& bounds, const std::optional<int>& threads) {
            // Checked before the number of paths is narrowed to 32 bits for simulateFan().
            wholeNumber("--paths", paths, 1, kMaxPaths);
            const Increments walk = walkIncrements(choice, bounds);
            const std::int32_t length = stepsOf(steps);
            // Unlike `jobs`, a number of threads below 1 is raised to 1 and not refused, and there
            // is no upper limit here.
            const int workers = threads ? std::max(*threads, 1) : coreCount();
            std::string text;
            std::unique_ptr<ByteInput> input = tableInput(table, text);
            std::vector<double> figures;
            {
                py::gil_scoped_release unlocked;
                const std::string output = captured([&](Output& out) {
                    simulateFan(length, static_cast<std::int32_t>(paths), *input, seedOf(seed), walk,
                                kSeparator, workers, out);
                });
                // Drops the header line, whose column names are no numbers, and reads the rest as
                // one run of figures.
                figures = numbersOf(std::string_view(output).substr(output.find('\n') + 1));
            }
            // Seven columns a row, the step first, which therefore comes as a float like the
            // others.
            return arrayOf(std::move(figures), 7);
        },
        py::arg("table"), py::arg("paths"), py::arg("steps"), py::arg("seed"),
        py::arg("increments") = py::none(), py::arg("bounds") = defaultBounds,
        py::arg("threads") = py::none(),
        "The fan of `markov-batch simulate --paths PATHS --steps STEPS --seed SEED`: a float64 array of a "
        "row "
        "per step and the columns step, mean, p5, p25, p50, p75, p95, each the value the command prints. "
        "Arguments as simulate()'s; `threads` defaults to every core and changes no figure.");

    m.def(
        "changes",
        [](const py::object& path, const py::object& column, bool log, bool percent, bool reverse,
           const std::string& delimiter, const std::string& header, bool skipMissing) {
            if (log && percent) throw ArgumentError("changes are log or percent, not both");
            ChangesOptions options;
            // str() is applied to the argument, so the number 2 and the text "2" ask for the same
            // column.
            options.column = column.is_none() ? std::string() : py::str(column).cast<std::string>();
            // The word tab and a backslash followed by t both stand for the tab; a real tab
            // character is taken by the next branch. That branch counts bytes, so a character of
            // more than one byte in UTF-8 is refused, as are the quote and the line ends.
            if (delimiter == "tab" || delimiter == "\\t") {
                options.delimiter = '\t';
            } else if (delimiter.size() == 1 && delimiter != "\"" && delimiter != "\n" && delimiter != "\r") {
                options.delimiter = delimiter[0];
            } else {
                throw UsageError("--delimiter takes one character (or tab), not \"" + delimiter + "\"");
            }
            // Checked first, because the choice below takes whatever is neither yes nor no as
            // auto: a misspelt value would otherwise pass unnoticed.
            if (header != "auto" && header != "yes" && header != "no")
                throw ArgumentError("header takes auto, yes or no, not \"" + header + "\"");
            options.header = header == "yes"  ? ChangesOptions::Header::Yes
                             : header == "no" ? ChangesOptions::Header::No
                                              : ChangesOptions::Header::Auto;
            options.change = log       ? ChangesOptions::Change::Log
                             : percent ? ChangesOptions::Change::Percent
                                       : ChangesOptions::Change::Difference;
            options.reverse = reverse;
            options.skipMissing = skipMissing;
            options.separator = kSeparator;
            const std::string name = pathOf(path);
            std::vector<double> values;
            // Filled through the reference in the lambda while the GIL is released, and read after
            // the block, where its notes can be raised as warnings.
            ChangesResult result;
            {
                py::gil_scoped_release unlocked;
                FileInput input(name);
                values =
                    numbersOf(captured([&](Output& out) { result = writeChanges(input, options, out); }));
            }
            if (result.skipped > 0)
                warn("skipped " + std::to_string(result.skipped) + (result.skipped == 1 ? " row" : " rows") +
                     " without a number");
            warn(result.noChange);
            return arrayOf(std::move(values), 1);
        },
        py::arg("path"), py::kw_only(), py::arg("column") = py::none(), py::arg("log") = false,
        py::arg("percent") = false, py::arg("reverse") = false, py::arg("delimiter") = ",",
        py::arg("header") = "auto", py::arg("skip_missing") = false,
        "The changes `markov-batch changes` makes of a column of levels in a delimited file, as a float64 "
        "array: differences, or with log=True log changes, with percent=True percent changes; reverse=True "
        "for "
        "rows newest first. `column` is a number from 1 or a header's name (default the only column). Rows "
        "skipped and a file of no change come as UserWarning.");
}
