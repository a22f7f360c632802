#!/usr/bin/env bash
# Packs the .debs, runs lintian on the module's (no errors but the placeholder maintainer address's),
# checks its contents and dependencies and that the program's package holds none of its files, unpacks it
# into a scratch root and imports the unpacked module with Debian's interpreter.
set -euo pipefail
build="$1"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

(cd "$scratch" && cpack --config "$build/CPackConfig.cmake" -B "$scratch/out" >/dev/null)
deb="$(ls "$scratch"/out/python3-markov-chain-tool_*.deb)"
program_deb="$(ls "$scratch"/out/markov-chain-tool_*.deb)"
[ "$(dpkg-deb -f "$deb" Package)" = python3-markov-chain-tool ] || { echo "wrong package name"; exit 1; }
[ "$(dpkg-deb -f "$deb" Version)" = "$(dpkg-deb -f "$program_deb" Version)" ] ||
  { echo "the two packages' versions differ"; exit 1; }
depends="$(dpkg-deb -f "$deb" Depends)"
echo "Depends: $depends"
for needed in "python3 (>= 3." "python3 (<< 3." python3-numpy libstdc++6; do
  grep -qF "$needed" <<<"$depends" || { echo "the module's package does not depend on $needed"; exit 1; }
done
# The module needs nothing of the window's.
if grep -q "libqt6" <<<"$depends"; then echo "the module's package depends on Qt"; exit 1; fi
[ "$(dpkg-deb -f "$deb" Description | wc -l)" -gt 1 ] || { echo "no extended description"; exit 1; }

command -v lintian >/dev/null || { echo "lintian is missing (scripts/setup.sh installs it)"; exit 1; }
report="$(lintian --fail-on none --display-info "$deb" 2>&1 | grep -v '^running with root privileges' || true)"
echo "$report"
errors="$(grep '^E: ' <<<"$report" | grep -v -E '^E: [^ ]+ bogus-mail-host(-in-debian-changelog)? ' || true)"
[ -z "$errors" ] || { echo "lintian finds errors:"; echo "$errors"; exit 1; }

if dpkg-deb -c "$program_deb" | grep -q "dist-packages"; then
  echo "the program's package holds the module"
  exit 1
fi

dpkg-deb -x "$deb" "$scratch/root"
site="$scratch/root/usr/lib/python3/dist-packages"
for path in "$site"/markov_chain_tool.cpython-*.so "$site/markov_chain_tool.pyi" \
  "$scratch/root/usr/share/doc/python3-markov-chain-tool/copyright" \
  "$scratch/root/usr/share/doc/python3-markov-chain-tool/changelog.Debian.gz"; do
  [ -e "$path" ] || { echo "missing ${path#"$scratch/root"}"; exit 1; }
done
file "$site"/markov_chain_tool.cpython-*.so | grep -q ', stripped' || { echo "the module is not stripped"; exit 1; }

# The unpacked module, not the build tree's, counts a series and describes it.
cd "$scratch"
PYTHONPATH="$site" /usr/bin/python3 - "$site" <<'PYTHON'
import sys

import numpy as np

import markov_chain_tool

assert markov_chain_tool.__file__.startswith(sys.argv[1]), markov_chain_tool.__file__
counts = markov_chain_tool.Counts.from_array(np.random.default_rng(1).normal(0, 4, 10000))
assert counts.describe()["observations"] == 10000
print("imported", markov_chain_tool.__file__)
PYTHON
