#!/usr/bin/env bash
# Installs what is missing, builds in Release and starts the agent.
set -euo pipefail
cd "$(dirname "$0")"

./scripts/deps.sh

BUILD_DIR=${BUILD_DIR:-build}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$BUILD_DIR" --parallel "$(nproc)" --target nirvel-saklavar nrv-kasa-core

HOST="$BUILD_DIR/binaries/nirvel-saklavar"
if [[ ! -x "$HOST" ]]; then
  echo "run.sh: the host is not built yet" >&2
  exit 1
fi
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
  echo "run.sh: no display found; running the agent under Xvfb (nothing will be visible)" >&2
  exec xvfb-run -a dbus-run-session -- "$HOST" "$@"
fi
exec "$HOST" "$@"
