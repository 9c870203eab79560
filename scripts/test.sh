#!/usr/bin/env bash
# Builds the test build and runs every test: C++ units and integration tests (the real shell under
# Xvfb), the front end's unit tests, the stand-in backend's contract tests and the browser tests.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/deps.sh

build=${QUELDA_TEST_BUILD_DIR:-build-test}
jobs=$(nproc)
cmake -S . -B "$build" -G Ninja -DQUELDA_TEST_BUILD=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$jobs"

# One virtual display for every test that opens a window.
if [[ -z ${DISPLAY:-} ]]; then
  display=:$((90 + RANDOM % 100))
  Xvfb "$display" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  trap 'kill $xvfb_pid 2>/dev/null || true' EXIT
  export DISPLAY=$display
  for _ in $(seq 100); do xdpyinfo -display "$display" >/dev/null 2>&1 && break; sleep 0.1; done
fi

cd "$build"
ctest --output-on-failure --timeout 900 -j "$jobs" "$@"
