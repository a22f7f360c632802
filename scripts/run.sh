#!/usr/bin/env bash
# Sets up, builds in Release and starts the program.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/setup.sh"
cmake -S "$root" -B "$root/build/release" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF
cmake --build "$root/build/release" --parallel "$(nproc)" --target markov
exec "$root/build/release/app/markov" "$@"
