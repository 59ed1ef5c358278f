#!/usr/bin/env bash
# Builds the Debian package in its own build folder (default: build-deb) and
# prints the path of the .deb. A second run rebuilds only what changed.
#   packaging/build_deb.sh [build-folder]
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${1:-$source_dir/build-deb}

# The package kind is compiled into the programs, so this build is configured
# for the package; tests and benchmarks are left out of it.
cmake -S "$source_dir" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DSAKLAVAR_PACKAGE_KIND=deb -DSAKLAVAR_BUILD_TESTS=OFF -DSAKLAVAR_BUILD_BENCH=OFF >/dev/null
cmake --build "$build_dir" --parallel "${CMAKE_BUILD_PARALLEL_LEVEL:-2}"
rm -f "$build_dir"/packages/*.deb
(cd "$build_dir" && cpack -G DEB >/dev/null)
ls "$build_dir"/packages/*.deb
