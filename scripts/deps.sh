#!/usr/bin/env bash
# The one list of Debian packages the build, the agent and the tests need.
# Installs only what is missing, so a second run makes no apt call at all.
set -euo pipefail

PACKAGES=(
  # toolchain
  build-essential cmake ninja-build pkg-config git
  # host: window shell, web view, tray over D-Bus
  libgtk-3-dev libwebkit2gtk-4.1-dev
  # shared libraries of host and core
  libcurl4-openssl-dev nlohmann-json3-dev libcpp-httplib-dev libbrotli-dev
  # the core's HTTP server (Boost.Beast over Boost.Asio, header-only)
  libboost-dev
  libsodium-dev zlib1g-dev
  # documents (and the updater's packages): ZIP and XML
  libzip-dev libpugixml-dev
  # build-time icon decoding (page and configuration generator)
  libpng-dev
  # tests and benchmarks
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth dbus dbus-x11 x11-utils xdotool
  python3 python3-gi gir1.2-glib-2.0
  # a second reader of masked .docx files
  python3-docx
  webkit2gtk-driver minisign openssl curl wrk procps
  # page tests: what "Kopyala" put on the X clipboard
  xclip
  # masking: the Turkish spelling dictionary its lexicon is generated from
  hunspell-tr
  # page tests: a private network namespace per test needs its loopback brought up
  iproute2
  # packaging
  dpkg-dev file
)

source "$(dirname "$0")/install-missing.sh"
install_missing deps "${PACKAGES[@]}"
# The masking corpus and lexicon generators install their npm packages with npm. A Node.js
# from elsewhere brings its own npm, and Debian's npm would conflict with it: only when
# there is no npm at all do Debian's nodejs and npm come in.
command -v npm >/dev/null 2>&1 || install_missing deps-npm nodejs npm
