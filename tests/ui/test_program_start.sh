#!/usr/bin/env bash
# The window program as it starts, on a virtual display of its own:
#   start     one process, never started again, whose environment is exactly the one it was given (so
#             every process it starts sees that one too), with the allocator's huge-page advice on its
#             blocks when ALLOCATOR is jemalloc
#   valgrind  the program reaches its main window under valgrind's core, which cannot follow a program
#             that starts itself again
#   loader    the program reaches its main window started by its dynamic loader by hand
# Usage: test_program_start.sh PROGRAM ALLOCATOR start|valgrind|loader. Exits 77 (skipped) without the tools.
set -euo pipefail
program="$1"
allocator="$2"
check="$3"

need() {
  for tool in "$@"; do
    command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
  done
}
need Xvfb xwininfo
[ "$check" = valgrind ] && need valgrind

work="$(mktemp -d)"
pid=""
xvfb=""
watched=""
cleanup() {
  [ -n "$watched" ] && kill "$watched" 2>/dev/null || true
  [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# A free display, chosen by the server, which keeps running between its clients (no reset as the last
# one leaves, which would refuse the next for a moment).
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset >/dev/null 2>&1 &
xvfb=$!
exec 3>&-
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "the virtual display did not come up within 10 s"; exit 1; }
display=":$(head -n 1 "$work/display")"

# Waits until the main window is on the screen, failing if the program ends first or takes longer than
# $1 seconds.
waitForWindow() {
  for _ in $(seq $(($1 * 10))); do
    xwininfo -display "$display" -name Form1 2>/dev/null | grep -q IsViewable && return 0
    if ! kill -0 "$pid" 2>/dev/null; then
      echo "the program ended before its window showed:"
      cat "$work/output"
      exit 1
    fi
    sleep 0.1
  done
  echo "no main window within $1 s"
  exit 1
}

# What every case gives: nothing of the caller's environment (the tests' offscreen platform included).
base=(HOME="$work" PATH=/usr/bin:/bin DISPLAY="$display" LANG=C.UTF-8)

if [ "$check" = valgrind ]; then
  env -i "${base[@]}" valgrind --tool=none -q "$program" >"$work/output" 2>&1 &
  pid=$!
  waitForWindow 60
  echo "ok: the main window under valgrind"
  exit 0
fi
if [ "$check" = loader ]; then
  # The program's own dynamic loader, as its header names it; /proc/self/exe is then the loader.
  loader="$(readelf -l "$program" | sed -n 's/.*Requesting program interpreter: \(.*\)]/\1/p')"
  [ -x "$loader" ] || { echo "skipped: no dynamic loader named in $program"; exit 77; }
  env -i "${base[@]}" "$loader" "$program" >"$work/output" 2>&1 &
  pid=$!
  waitForWindow 30
  echo "ok: the main window started through $loader"
  exit 0
fi

# strace logs every execve of the program and of the processes it starts, with their environments, in a
# file per process (execs.PID); not without strace, or where tracing is not allowed.
tracer=()
if command -v strace >/dev/null && strace -o /dev/null true 2>/dev/null; then
  tracer=(strace -ff -qq -v -s 4096 -e trace=execve -e signal=none -o "$work/execs")
else
  echo "not checked that no second start happens: strace is not installed or may not trace here"
fi

# The program's pid: strace's child, or the process started.
programPid() {
  if [ ${#tracer[@]} -eq 0 ]; then
    echo "$pid"
  else
    tr -d ' ' <"/proc/$pid/task/$pid/children"
  fi
}

# Each case is an environment the user may give: none of the program's own variables, and a tunable of
# the C library's that it once put its own before.
cases=(
  "plain"
  "tunables GLIBC_TUNABLES=glibc.malloc.check=0"
)
for entry in "${cases[@]}"; do
  read -r name extra <<<"$entry"
  given=("${base[@]}" "MARKOV_GIVEN=a b=c")
  [ -n "${extra:-}" ] && given+=("$extra")
  rm -f "$work"/execs.*
  env -i "${given[@]}" "${tracer[@]}" "$program" >"$work/output" 2>&1 &
  pid=$!
  waitForWindow 30
  started="$(programPid)"
  watched="$started"

  printf '%s\n' "${given[@]}" | sort >"$work/given"
  tr '\0' '\n' <"/proc/$started/environ" | sort >"$work/seen"
  if ! diff -u "$work/given" "$work/seen"; then
    echo "$name: the program's environment differs from the one it was given (- given, + the program's)"
    exit 1
  fi
  if [ "$allocator" = jemalloc ]; then
    mode="$(sed 's/.*\[\(.*\)\].*/\1/' /sys/kernel/mm/transparent_hugepage/enabled 2>/dev/null || echo none)"
    case "$mode" in
      madvise)
        # Advised blocks carry "hg" among their flags; without the advice this mode gives none.
        if ! grep -q '^VmFlags:.* hg' "/proc/$started/smaps"; then
          echo "$name: no block of the program is advised for huge pages"
          exit 1
        fi
        ;;
      always) echo "$name: huge-page advice not checked: the system puts every block on huge pages" ;;
      *) echo "$name: huge-page advice not checked: the system's transparent huge pages are $mode" ;;
    esac
  fi
  kill "$started"
  wait "$pid" 2>/dev/null || true
  pid=""
  watched=""

  # strace's log is whole once it has ended.
  if [ ${#tracer[@]} -gt 0 ]; then
    if [ "$(grep -c '^execve(' "$work/execs.$started")" -ne 1 ]; then
      echo "$name: the program was started more than once:"
      grep '^execve(' "$work/execs.$started"
      exit 1
    fi
    # Each process the program started (the session bus's launcher, where there is none) was given the
    # program's environment: the last bracketed list of its execve.
    while read -r line; do
      sed 's/.*\], \[\(.*\)\]) = .*/\1/; s/^"//; s/"$//; s/", "/\n/g' <<<"$line" | sort >"$work/child"
      if ! diff -u "$work/given" "$work/child"; then
        echo "$name: a process the program started got another environment (- given, + the child's):"
        echo "$line"
        exit 1
      fi
    done < <(find "$work" -name 'execs.*' ! -name "execs.$started" -exec grep -h '^execve(' {} +)
  fi
done
echo "ok"
