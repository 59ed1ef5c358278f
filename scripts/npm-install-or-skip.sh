#!/usr/bin/env bash
# Installs the npm packages of package.json in the given folder, once.
# Exits 77 (a skip for ctest) only when the npm registry cannot be reached; any other
# failure prints npm's log and exits 1.
# Usage: npm-install-or-skip.sh <folder> <a package that shows the install is done>
set -euo pipefail
dir=$1
marker=$2
[[ -d "$dir/node_modules/$marker" ]] && exit 0
if ! (cd "$dir" && timeout 300 npm install --no-audit --no-fund --loglevel=error >npm.log 2>&1); then
  if ! timeout 60 npm ping >/dev/null 2>&1; then
    echo "SKIPPED: the npm registry is unreachable, so $(basename "$dir")'s npm packages cannot be installed"
    exit 77
  fi
  cat "$dir/npm.log"
  echo "npm install failed although the registry answers"
  exit 1
fi
