#!/usr/bin/env bash
# Sets up, builds and runs every test: the normal build, the Windows build under wine
# (scripts/test_windows.sh), the same suite under AddressSanitizer and UndefinedBehaviorSanitizer, then
# each fuzz target for a bounded time. Exits non-zero on any failure.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/setup.sh"
jobs="$(nproc)"
export QT_QPA_PLATFORM=offscreen

echo "== format"
# Every source as the project's .clang-format lays it out.
find "$root/model" "$root/batch" "$root/ui" "$root/app" "$root/tests" "$root/bench" "$root/fuzz" "$root/python" \
  \( -name '*.cpp' -o -name '*.h' \) -print0 | xargs -0 clang-format --dry-run --Werror

echo "== build and test"
# The Python module against Debian's interpreter, whatever python3 comes first on PATH; ctest runs its
# tests (python_module) and its package's (python_deb_package).
cmake -S "$root" -B "$root/build/test" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMARKOV_WERROR=ON \
  -DMARKOV_PACKAGE_TESTS=ON -DMARKOV_BUILD_BENCH=ON -DMARKOV_BUILD_PYTHON=ON -DPython_EXECUTABLE=/usr/bin/python3
cmake --build "$root/build/test" --parallel "$jobs"
ctest --test-dir "$root/build/test" --output-on-failure --timeout 600
"$root/scripts/test_windows.sh" "$root/build/test"

echo "== build and test with sanitizers"
cmake -S "$root" -B "$root/build/sanitize" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMARKOV_WERROR=ON \
  -DMARKOV_SANITIZE=ON -DMARKOV_BUILD_BENCH=OFF
cmake --build "$root/build/sanitize" --parallel "$jobs"
ASAN_OPTIONS="detect_leaks=1:abort_on_error=1" \
  LSAN_OPTIONS="suppressions=$root/tests/lsan.supp:print_suppressions=0" \
  UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" MARKOV_ROBUSTNESS_STEPS=400 \
  ctest --test-dir "$root/build/sanitize" --output-on-failure --timeout 900

echo "== fuzz"
"$root/scripts/fuzz.sh"
