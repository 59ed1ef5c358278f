#!/usr/bin/env bash
# Everything the Windows build and its tests under Wine need, in one place:
#   scripts/windows-deps.sh [SOURCE_CACHE]
# installs the mingw-w64 cross compiler and Wine (only what is missing), and
# unpacks Debian's own source packages of the libraries that Debian does not
# ship for mingw into SOURCE_CACHE (default: build-windows/deps-src).
# The sources come through a private deb-src list kept inside SOURCE_CACHE;
# the system's apt configuration is neither read for sources nor changed.
set -euo pipefail
cd "$(dirname "$0")/.."

CACHE=${1:-build-windows/deps-src}
SOURCE_PACKAGES=(libsodium brotli cpp-httplib libzip pugixml)

PACKAGES=(
  g++-mingw-w64-x86-64-posix wine wine64
  # zlib, the one codec of our libzip build (update packages, .docx, .udf)
  libz-mingw-w64-dev
  # hidden top-level windows and the notification area need a display
  xvfb xauth
  # apt-get source unpacks with dpkg-source
  dpkg-dev
  cmake ninja-build
  # the Windows installer is made with makensis; its signature check is tested
  # on programs signed here
  nsis osslsigncode openssl
)

source scripts/install-missing.sh
install_missing windows-deps "${PACKAGES[@]}"

mkdir -p "$CACHE"
CACHE=$(cd "$CACHE" && pwd)

have_all=1
for src in "${SOURCE_PACKAGES[@]}"; do
  [[ -f "$CACHE/$src.dir" && -d "$CACHE/$(cat "$CACHE/$src.dir")" ]] || have_all=0
done
((have_all)) && exit 0

# Same release as the machine, so the sources match the Linux build's libraries.
. /etc/os-release
codename=${VERSION_CODENAME:-bookworm}
apt_dir="$CACHE/apt"
mkdir -p "$apt_dir/lists/partial" "$apt_dir/sources.list.d" "$apt_dir/archives/partial"
echo "deb-src http://deb.debian.org/debian $codename main" >"$apt_dir/sources.list"
APT_OPTS=(
  -o "Dir::Etc::sourcelist=$apt_dir/sources.list"
  -o "Dir::Etc::sourceparts=$apt_dir/sources.list.d"
  -o "Dir::State::lists=$apt_dir/lists"
  -o "Dir::Cache::archives=$apt_dir/archives"
  -o "APT::Sandbox::User=root"
)
echo "windows-deps: fetching source packages ${SOURCE_PACKAGES[*]}"
apt-get "${APT_OPTS[@]}" update -qq
for src in "${SOURCE_PACKAGES[@]}"; do
  [[ -f "$CACHE/$src.dir" && -d "$CACHE/$(cat "$CACHE/$src.dir")" ]] && continue
  work="$CACHE/$src.fetch"
  rm -rf "$work" && mkdir -p "$work"
  (cd "$work" && apt-get "${APT_OPTS[@]}" source -qq "$src" >/dev/null)
  dir=$(find "$work" -mindepth 1 -maxdepth 1 -type d | head -n1)
  [[ -n "$dir" ]] || { echo "windows-deps: no source tree for $src" >&2; exit 1; }
  rm -rf "$CACHE/$src"
  mv "$dir" "$CACHE/$src"
  rm -rf "$work"
  echo "$src" >"$CACHE/$src.dir"
done
