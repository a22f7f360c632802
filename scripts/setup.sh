#!/usr/bin/env bash
# Installs the Debian packages the build, the program and the tests need; only what is missing.
set -euo pipefail

packages=(
  cmake g++ make pkg-config clang libclang-rt-14-dev llvm-14
  qt6-base-dev qt6-base-dev-tools qt6-charts-dev qt6-svg-dev libqt6opengl6-dev libgl-dev libqscintilla2-qt6-dev
  qt6-translations-l10n libqscintilla2-qt6-l10n
  libcli11-dev libxcb1-dev clang-format nlohmann-json3-dev libboost-math-dev libeigen3-dev parallel libcsv-dev help2man
  libjemalloc-dev
  libgtest-dev libbenchmark-dev
  xvfb xauth x11-utils imagemagick desktop-file-utils appstream dpkg-dev file lintian
  libxml2-utils poppler-utils
  strace valgrind
  fonts-dejavu-core
  pybind11-dev python3-dev python3-numpy python3-pytest python3-distributed python3-dask
  g++-mingw-w64-x86-64-posix wine wine64 googletest zip unzip
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  sudo_cmd=(sudo)
fi
echo "Installing: ${missing[*]}"
"${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update
"${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
