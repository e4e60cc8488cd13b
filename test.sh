#!/usr/bin/env bash
# Installs what is needed, builds, and runs every test. Without a display it starts a
# virtual X server of its own for the tests that open a window.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/setup.sh

export SDL_AUDIODRIVER="${SDL_AUDIODRIVER:-dummy}"
if [ -z "${DISPLAY:-}" ]; then
  n=90
  while [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done
  Xvfb ":$n" -screen 0 1280x1024x24 -noreset -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  trap 'kill "$xvfb_pid" 2>/dev/null || true' EXIT
  # the server takes a moment before it accepts connections
  for _ in $(seq 100); do [ -S "/tmp/.X11-unix/X$n" ] && break; sleep 0.1; done
  sleep 0.5
  export DISPLAY=":$n"
fi
ctest --test-dir build --output-on-failure -j2 "$@"
