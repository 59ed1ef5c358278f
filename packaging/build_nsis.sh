#!/usr/bin/env bash
# Builds the Windows installer in its own Windows build folder (default:
# build-nsis) and prints the path of the setup program. Only the two shipped
# programs are built; a second run rebuilds only what changed.
#   packaging/build_nsis.sh [build-folder]
# Environment (all optional):
#   WINDOWS_SOURCES          library sources unpacked by scripts/windows-deps.sh
#                            (default: build-windows/deps-src, fetched when missing)
#   SAKLAVAR_GEN_EXECUTABLE  the natively built configuration generator (default:
#                            built in NATIVE_BUILD_DIR, default build/)
#   SAKLAVAR_WEBVIEW2_SDK    the unpacked Microsoft.Web.WebView2 package: the host
#                            then shows the page, and the installer ships the loader
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${1:-$source_dir/build-nsis}
jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-2}
source "$source_dir/scripts/windows-build.sh"

sources=${WINDOWS_SOURCES:-$source_dir/build-windows/deps-src}
mkdir -p "$sources"
sources=$(cd "$sources" && pwd)
"$source_dir/scripts/windows-deps.sh" "$sources" >&2
generator=${SAKLAVAR_GEN_EXECUTABLE:-$(native_generator "${NATIVE_BUILD_DIR:-$source_dir/build}" "$jobs")}

# The package kind is compiled into the programs, so this build is configured
# for the installer; tests and benchmarks are left out of it.
sdk=()
if [[ -n "${SAKLAVAR_WEBVIEW2_SDK:-}" ]]; then
  sdk=(-DSAKLAVAR_WEBVIEW2_SDK="$(cd "$SAKLAVAR_WEBVIEW2_SDK" && pwd)")
fi
configure_windows_build "$build_dir" "$sources" "$generator" \
  -DSAKLAVAR_PACKAGE_KIND=nsis -DSAKLAVAR_BUILD_TESTS=OFF -DSAKLAVAR_BUILD_BENCH=OFF "${sdk[@]}"
rm -f "$build_dir"/packages/*-setup.exe
cmake --build "$build_dir" --target nsis_installer --parallel "$jobs" >&2
ls "$build_dir"/packages/*-setup.exe
