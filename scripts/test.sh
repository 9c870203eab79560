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

# One virtual display for every test that opens a window. Xvfb picks a free display number itself
# (-displayfd) and writes it once it accepts connections, so two runs side by side never share one.
if [[ -z ${DISPLAY:-} ]]; then
  display_file=$(mktemp)
  Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$display_file" >/dev/null 2>&1 &
  xvfb_pid=$!
  trap 'kill $xvfb_pid 2>/dev/null || true; rm -f "$display_file"' EXIT
  for _ in $(seq 300); do [[ -s $display_file ]] && break; kill -0 $xvfb_pid 2>/dev/null || break; sleep 0.1; done
  [[ -s $display_file ]] || { echo "Xvfb did not start" >&2; exit 1; }
  export DISPLAY=:$(tr -d '[:space:]' <"$display_file")
  # No graphics card behind it: web views paint on the CPU, as on the tests' own displays, because
  # Mesa's software GL crashes now and then under WebKit's GPU painting threads.
  export WEBKIT_SKIA_ENABLE_CPU_RENDERING=${WEBKIT_SKIA_ENABLE_CPU_RENDERING:-1}
fi

cd "$build"
ctest --output-on-failure --timeout 900 -j "$jobs" "$@"
