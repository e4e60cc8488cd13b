#!/usr/bin/env bash
# Installs what is needed, builds, and runs every test (under a virtual X server when no
# display is set).
set -euo pipefail
cd "$(dirname "$0")"
./scripts/setup.sh
export SDL_AUDIODRIVER="${SDL_AUDIODRIVER:-dummy}"
run_tests() { ctest --test-dir build --output-on-failure -j2 "$@"; }
if [ -z "${DISPLAY:-}" ]; then
  export -f run_tests
  xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" bash -c 'run_tests "$@"' _ "$@"
else
  run_tests "$@"
fi
