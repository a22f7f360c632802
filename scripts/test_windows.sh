#!/usr/bin/env bash
# The Windows stage of scripts/test.sh: cross-builds the model, markov-batch and their tests with
# mingw-w64 (cmake/mingw-w64-x86_64.cmake), runs the tests under wine, checks that markov-batch.exe writes
# byte for byte what the Linux build's markov-batch writes (a file name that is not ASCII included), and
# makes the zip of markov-batch.exe. Exits non-zero on any failure.
#   scripts/test_windows.sh [LINUX_BUILD]     (default build/test: its batch/markov-batch and, when there,
#                                              bench/bench_batch to generate a long series)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
linux_build="$(cd "${1:-$root/build/test}" && pwd)"
native="$linux_build/batch/markov-batch"
build="$root/build/windows"
deps="$root/build/windows-deps"
jobs="$(nproc)"
[ -x "$native" ] || { echo "no Linux markov-batch at $native" >&2; exit 1; }

work="$(mktemp -d "${TMPDIR:-/tmp}/markov-windows.XXXXXX")"
# A prefix of its own, no display, no wine messages; UTF-8 arguments for the names that are not ASCII.
export WINEPREFIX="$work/wine" WINEDEBUG=-all LC_ALL=C.UTF-8
unset DISPLAY WAYLAND_DISPLAY
mkdir -p "$WINEPREFIX"
stop() {
  wineserver -k 2>/dev/null || true
  rm -rf -- "$work"
}
trap stop EXIT

echo "== windows: libcsv's sources"
# Debian's libcsv source package, fetched once with apt-get from the deb lines the system already has.
if [ ! -f "$deps/libcsv/libcsv.c" ]; then
  apt_dir="$work/apt"
  mkdir -p "$apt_dir/sources.list.d" "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$deps"
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] && sed -n 's/^deb \(.*\)$/deb-src \1/p' "$f" >>"$apt_dir/sources.list.d/src.list"
  done
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] && sed 's/^Types:.*$/Types: deb-src/' "$f" >"$apt_dir/sources.list.d/$(basename "$f")"
  done
  apt_options=(-q -o Dir::Etc::SourceList=/dev/null -o "Dir::Etc::SourceParts=$apt_dir/sources.list.d"
    -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache" -o "APT::Sandbox::User=$(id -un)")
  # A source list of another vendor without sources fails alone; Debian's is what counts.
  apt-get "${apt_options[@]}" update >/dev/null || true
  (cd "$apt_dir" && apt-get "${apt_options[@]}" source --download-only libcsv >/dev/null)
  rm -rf "$deps/libcsv"
  # apt checked the files against the archive's signed lists; the maintainer's key is not needed.
  dpkg-source -x "$apt_dir"/libcsv_*.dsc "$deps/libcsv" >/dev/null 2>&1
fi

echo "== windows: build"
start=$(date +%s)
# The Linux build's optimisation (-O2) without its debug information, which doubles the time wine takes
# to start each of the tests' many processes.
cmake -S "$root" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" -DCMAKE_C_FLAGS_RELEASE="-O2 -DNDEBUG" \
  -DMARKOV_WERROR=ON -DMARKOV_LIBCSV_SOURCE="$deps/libcsv" >/dev/null
cmake --build "$build" --parallel "$jobs"
cmake --build "$build" --target windows_zip

echo "== windows: tests under wine"
wineserver -p
# The prefix made once, quietly, before the tests start in parallel.
wine wineboot --init >/dev/null 2>&1
# Wine now and then fails to start a process for a moment (a test program, or one a test starts): a
# failed test runs again, up to three times in all, so that only a failure that stays fails the stage.
ctest --test-dir "$build" --output-on-failure --timeout 600 --parallel "$jobs" --repeat until-pass:3

echo "== windows: the same bytes as the Linux build"
exe="$build/batch/markov-batch.exe"
data="$work/data"
mkdir -p "$data"
name="$data/ścieżka_żółw.txt"
cp "$root/examples/observations.txt" "$name"
if [ -x "$linux_build/bench/bench_batch" ]; then
  "$linux_build/bench/bench_batch" generate 2000000 "$data/series.txt"
else
  awk 'BEGIN { srand(7); for (i = 0; i < 2000000; i++) printf "%.2f\n", (rand() - 0.5) * 20 }' >"$data/series.txt"
fi
# CR LF, a lone CR, a byte-order mark and a Ctrl-Z byte, which text mode would have changed.
printf '\357\273\2771.5\r\n-2\r0.25\n3\r\n\032\n7\n' >"$data/bytes.txt"
printf '1\r\n-3\r\n2.5\r\n-0.25\r\n9\r\n-9\r\n0\r\n' >"$data/crlf.txt"
"$native" estimate "$name" >"$data/table.txt"

failures=0
# Whether the texts $1 and $2 are the same but for numbers within a relative 1e-12 of each other.
close_numbers() {
  perl -e '
    local $/;
    open(my $fa, "<", $ARGV[0]) or die; open(my $fb, "<", $ARGV[1]) or die;
    my ($s, $t) = (<$fa>, <$fb>);
    my $number = qr/-?[0-9]+(?:\.[0-9]+)?(?:[eE][-+]?[0-9]+)?/;
    my @x = $s =~ /($number)/g; my @y = $t =~ /($number)/g;
    (my $ts = $s) =~ s/$number/#/g; (my $tt = $t) =~ s/$number/#/g;
    exit 1 if $ts ne $tt || @x != @y;
    for my $i (0 .. $#x) { exit 1 if abs($x[$i] - $y[$i]) > 1e-12 * abs($x[$i]); }' "$1" "$2"
}
# Runs both programs with the same arguments (and standard input, when STDIN is set) in the data
# folder, and compares standard output, standard error and the exit status; with CLOSE=1 the output's
# numbers to a relative 1e-12.
same() {
  local input="${STDIN:-/dev/null}" linux_status=0 windows_status=0 compare=(cmp -s)
  if [ -n "${CLOSE:-}" ]; then compare=(close_numbers); fi
  (cd "$data" && "$native" "$@" <"$input" >"$work/linux.out" 2>"$work/linux.err") || linux_status=$?
  (cd "$data" && wine "$exe" "$@" <"$input" >"$work/windows.out" 2>"$work/windows.err") || windows_status=$?
  if "${compare[@]}" "$work/linux.out" "$work/windows.out" && cmp -s "$work/linux.err" "$work/windows.err" &&
    [ "$linux_status" -eq "$windows_status" ]; then
    echo "same${CLOSE:+ to 1e-12}: markov-batch $* ($(wc -c <"$work/linux.out") bytes, status $linux_status)"
  else
    echo "DIFFERENT: markov-batch $* (status $linux_status, $windows_status)" >&2
    cmp "$work/linux.out" "$work/windows.out" >&2 || true
    diff "$work/linux.err" "$work/windows.err" >&2 || true
    failures=$((failures + 1))
  fi
}
for file in "$name" ścieżka_żółw.txt series.txt bytes.txt crlf.txt; do
  same estimate "$file"
  same estimate --counts "$file"
  same describe "$file"
  same convert "$file"
done
for file in "$name" ścieżka_żółw.txt bytes.txt crlf.txt; do
  same describe --json "$file"
done
# JSON prints each figure's shortest exact digits. mingw-w64's log and exp (x87, through long double)
# are not glibc's and may differ in the last bit, so on a long series the figures made with them (G2
# and the p-values) may differ from the 16th digit on.
CLOSE=1 same describe --json series.txt
same estimate --jobs 4 series.txt
CLOSE=1 same describe --json --jobs 3 series.txt
STDIN="$data/series.txt" same estimate -
STDIN="$data/crlf.txt" same convert
same simulate --steps 100000 --seed 7 table.txt
same simulate --steps 20 --seed 4294967295 "$data/table.txt"
same simulate --paths 200 --steps 50 --seed 3 table.txt
same changes --column DAX "$root/tests/batch/fixtures/EuStockMarkets.csv"
same changes --column 2 --log "$root/tests/batch/fixtures/EuStockMarkets.csv"
same estimate "$data/missing_żółw.txt"
same estimate "$data"
same estimate --bounds 1,2
same --version
same describe --help
if [ "$failures" -ne 0 ]; then
  echo "$failures runs differ" >&2
  exit 1
fi

echo "== windows: the zip"
zip_file="$(ls "$build"/markov-batch-*-windows-x86_64.zip)"
unzip -l "$zip_file"
unzip -q "$zip_file" -d "$work/unzipped"
unzipped="$(ls -d "$work"/unzipped/markov-batch-*)"
[ -s "$unzipped/README.txt" ] || { echo "the zip has no README.txt" >&2; exit 1; }
(cd "$data" && wine "$unzipped/markov-batch.exe" estimate ścieżka_żółw.txt) | cmp - "$data/table.txt"
echo "windows stage: $(($(date +%s) - start)) s"
