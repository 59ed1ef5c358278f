#!/usr/bin/env bash
# /health under load on loopback: requests per second and latency percentiles.
# Usage: bench/core/health_load.sh [path/to/nrv-kasa-core] [seconds] [connections]
set -euo pipefail
core=${1:-build/binaries/nrv-kasa-core}
seconds=${2:-10}
connections=${3:-8}
command -v wrk >/dev/null || { echo "wrk is needed (apt-get install wrk)" >&2; exit 1; }

folder=$(mktemp -d)
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
# The core ends when its stdin pipe closes: keep one open for the run.
exec {keep_open}> >(NRV_AGENT_PORT=$port NRV_KASA_DIR=$folder "$core")
core_pid=$!
cleanup() { exec {keep_open}>&-; wait "$core_pid" 2>/dev/null || true; rm -rf "$folder"; }
trap cleanup EXIT

for _ in $(seq 50); do
  curl -fs "http://127.0.0.1:$port/health" >/dev/null && break
  sleep 0.1
done

# wrk keeps every connection alive; the core multiplexes them on one I/O thread.
wrk --latency -t"${WRK_THREADS:-1}" -c"$connections" -d"${seconds}s" "http://127.0.0.1:$port/health" | tee /dev/stderr |
  awk '/Requests\/sec/ {rps=$2} /^ +99%/ {p99=$2} END {printf "health: %s requests/s, p99 %s\n", rps, p99}'
