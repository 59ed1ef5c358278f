#!/usr/bin/env bash
# Usage: bench/host/startup_memory.sh <nirvel-saklavar> <stand-in core>
# Runs the start-up and memory benchmark in its own Xvfb display and session bus.
set -euo pipefail
export HOST_BINARY=$(realpath "$1") TEST_CORE_BINARY=$(realpath "$2")
exec xvfb-run -a dbus-run-session -- /usr/bin/python3 "$(dirname "$0")/startup_memory.py"
