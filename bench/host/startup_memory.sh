#!/usr/bin/env bash
# Usage: bench/host/startup_memory.sh <nirvel-saklavar> <stand-in core> [script]
# Runs the start-up and memory benchmark (or another script of this folder, such
# as memory_breakdown.py) in its own Xvfb display and session bus.
set -euo pipefail
export HOST_BINARY=$(realpath "$1") TEST_CORE_BINARY=$(realpath "$2")
exec xvfb-run -a dbus-run-session -- /usr/bin/python3 "$(dirname "$0")/${3:-startup_memory.py}"
