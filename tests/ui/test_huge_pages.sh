#!/usr/bin/env bash
# The program starts itself again, as the same process, with the allocator's huge-page tunable put before
# the tunables the user gave, and leaves a choice of that tunable by the user as it is. The C library
# cuts the process's first copy of the tunables at the first ':' as it reads them, so the environment
# seen here shows the first tunable only.
set -euo pipefail
program="$1"

# Starts the program in the given environment and waits until the process's environment holds the
# expected tunables, while it keeps running.
expect() {
  local expected="$1"
  shift
  env "$@" QT_QPA_PLATFORM=offscreen "$program" >/dev/null 2>&1 &
  local pid=$!
  local seen=""
  for _ in $(seq 200); do
    seen="$(tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null | sed -n 's/^GLIBC_TUNABLES=//p')"
    [ "$seen" = "$expected" ] && break
    sleep 0.05
  done
  sleep 0.3
  local alive=yes
  kill -0 "$pid" 2>/dev/null || alive=no
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  [ "$seen" = "$expected" ] || { echo "GLIBC_TUNABLES: expected '$expected', the program has '$seen'"; exit 1; }
  [ "$alive" = yes ] || { echo "the program ended with GLIBC_TUNABLES '$expected'"; exit 1; }
}

expect "glibc.malloc.hugetlb=1" -u GLIBC_TUNABLES
expect "glibc.malloc.hugetlb=1" GLIBC_TUNABLES=glibc.malloc.check=0
expect "glibc.malloc.hugetlb=1" GLIBC_TUNABLES=
expect "glibc.malloc.hugetlb=0" GLIBC_TUNABLES=glibc.malloc.hugetlb=0
echo "ok"
