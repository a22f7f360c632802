#!/usr/bin/env bash
# Installs the build into a scratch root, as the package does, and runs the installed markov-batch.
set -euo pipefail
build="$1"
scratch="$(mktemp -d)"
trap 'rm -rf -- "$scratch"' EXIT
cmake --install "$build" --prefix "$scratch/usr" >/dev/null
program="$scratch/usr/bin/markov-batch"
[ -x "$program" ] || { echo "markov-batch is not installed"; exit 1; }
"$program" --version | grep -q '^markov-batch [0-9]'
[ "$(printf '1\n-1\n' | "$program" convert)" = "$(printf 'W1\nS1')" ] || { echo "installed convert differs"; exit 1; }
echo "installed markov-batch runs"
