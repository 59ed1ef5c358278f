# Sourced by the scripts that make a Windows build (the test run, the installer):
# the cross toolchain, the sources of the libraries built from Debian's source
# packages, and the natively built configuration generator, set up one way.

# native_generator NATIVE_BUILD JOBS — builds the configuration generator on
# this machine (it runs at build time) and prints its absolute path.
native_generator() {
  local native_build=$1 jobs=$2
  if [[ ! -f "$native_build/CMakeCache.txt" ]]; then
    cmake -S "$SAKLAVAR_SOURCE_DIR" -B "$native_build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  fi
  cmake --build "$native_build" --target saklavar-gen --parallel "$jobs" >/dev/null
  echo "$(cd "$native_build" && pwd)/tools/saklavar-gen"
}

# configure_windows_build WIN_BUILD SOURCES GENERATOR [CMAKE_ARGS…] — configures
# a mingw-w64 build in WIN_BUILD with the library sources unpacked in SOURCES
# (by scripts/windows-deps.sh) and the generator from native_generator.
configure_windows_build() {
  local win_build=$1 sources=$2 generator=$3
  shift 3
  cmake -S "$SAKLAVAR_SOURCE_DIR" -B "$win_build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$SAKLAVAR_SOURCE_DIR/cmake/toolchains/mingw-w64-x86_64.cmake" \
    -DSAKLAVAR_WINDOWS_SOURCES="$(cd "$sources" && pwd)" \
    -DSAKLAVAR_GEN_EXECUTABLE="$generator" \
    "$@" >/dev/null
}

SAKLAVAR_SOURCE_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
