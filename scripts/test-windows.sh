#!/usr/bin/env bash
# Builds the Windows tree with mingw-w64 in build-windows/ and runs its tests
# under Wine. Exits non-zero on any failure.
#   scripts/test-windows.sh            build and test
#   BUILD_JOBS=2 NATIVE_BUILD_DIR=build scripts/test-windows.sh
#   WIN_BUILD_DIR=build-windows-x WIN_CTEST_ARGS="-R host" scripts/test-windows.sh
set -euo pipefail
cd "$(dirname "$0")/.."

WIN_BUILD=${WIN_BUILD_DIR:-build-windows}
NATIVE_BUILD=${NATIVE_BUILD_DIR:-build}
JOBS=${BUILD_JOBS:-$(nproc)}

./scripts/windows-deps.sh "$WIN_BUILD/deps-src"

# Hidden top-level windows and the notification area need a display: one Xvfb
# of our own for the whole run, unless this script already runs under one.
if [[ -z "${SAKLAVAR_UNDER_XVFB:-}" ]]; then
  SAKLAVAR_UNDER_XVFB=1 exec xvfb-run -a "$0" "$@"
fi

# The build-time generator runs here, so it comes from a native build.
source scripts/windows-build.sh
GEN=$(native_generator "$NATIVE_BUILD" "$JOBS")
configure_windows_build "$WIN_BUILD" "$WIN_BUILD/deps-src" "$GEN" -DSAKLAVAR_BUILD_BENCH=OFF
cmake --build "$WIN_BUILD" --parallel "$JOBS"

# Wine: a prefix of our own under the build folder; no debugger on a crash (it
# would hang the test), no stray session bus.
export WINEPREFIX="$(cd "$WIN_BUILD" && pwd)/wineprefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="winedbg.exe=d"
export DBUS_SESSION_BUS_ADDRESS="disabled:"
export WINEARCH=win64

run_tests() {
  # One persistent wineserver for the whole run: without it every test waits
  # for a server to start, and a server left behind can hold ctest's pipes.
  mkdir -p "$WINEPREFIX"
  wineserver -w || true
  wineserver -p </dev/null >/dev/null 2>&1
  wine wineboot </dev/null >/dev/null 2>&1 || { echo "test-windows: wineboot failed" >&2; wineserver -k || true; return 1; }
  # Wine's desktop process (explorer) ends a few seconds after the desktop's last
  # client; the next test that opens a window starts it again with that test's
  # output pipes, and ctest then waits for it until the test times out. A
  # long-running console process keeps the desktop in use for the whole run.
  wine cmd /c "ping -n 100000 127.0.0.1 >nul" </dev/null >/dev/null 2>&1 &
  local keep_desktop=$!
  local status=0
  # shellcheck disable=SC2086 # extra ctest arguments, split on purpose
  ctest --test-dir "$WIN_BUILD" --output-on-failure --parallel "$JOBS" --timeout 300 ${WIN_CTEST_ARGS:-} || status=$?
  kill "$keep_desktop" 2>/dev/null || true
  wineserver -k || true
  return $status
}

run_tests
