#!/usr/bin/env bash
# Start-up benchmark of the shell against Debian's WebKitGTK MiniBrowser showing the same front end.
#   bench/startup.sh BUILD_DIR [RUNS]
# For each run: the time from process start to the boot beacon (the shell's host.log line; for
# MiniBrowser, the front end's first /api request to the stand-in, which serves the same page in
# browser mode), and the resident memory of the program and its web processes once it is up.
# Needs a display (run under xvfb-run).
set -euo pipefail
build=$(realpath "${1:?build folder}")
runs=${2:-5}
minibrowser=/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

now_ms() { date +%s%3N; }

# Resident memory (KiB) of a process and all its descendants.
tree_rss() {
  local pids=$1 all=$1
  while [[ -n $pids ]]; do
    pids=$(for p in $pids; do cat /proc/"$p"/task/*/children 2>/dev/null; done | tr '\n' ' ')
    all="$all $pids"
  done
  for p in $all; do awk '/^VmRSS/ {print $2}' /proc/"$p"/status 2>/dev/null; done | awk '{s+=$1} END {print s+0}'
}

wait_for() {  # file text bound-in-tenths
  for _ in $(seq "$3"); do grep -q "$2" "$1" 2>/dev/null && return 0; sleep 0.05; done
  return 1
}

shell_run() {
  local home=$work/home-$1
  mkdir -p "$home/run"
  local start; start=$(now_ms)
  HOME=$home XDG_RUNTIME_DIR=$home/run "$build/quelda" >"$work/shell-$1.log" 2>&1 &
  local pid=$!
  wait_for "$home/.quelda/logs/host.log" "Frontend boot beacon received" 1200
  local booted; booted=$(now_ms)
  wait_for "$home/.quelda/logs/host.log" "Backend ready" 1200 || true
  sleep 2
  echo "shell $((booted - start)) $(tree_rss $pid)"
  kill -TERM $pid; wait $pid || true
}

minibrowser_run() {
  local port=$((30000 + RANDOM % 20000))
  "$build/backend/quelda-backend" serve --host 127.0.0.1 --port $port --frontend-dir "$build/frontend/dist" \
    >"$work/standin-$1.log" 2>&1 &
  local standin=$!
  wait_for "$work/standin-$1.log" "listening" 600
  local home=$work/mb-$1
  mkdir -p "$home"
  local start; start=$(now_ms)
  HOME=$home "$minibrowser" "http://127.0.0.1:$port/" >/dev/null 2>&1 &
  local pid=$!
  wait_for "$work/standin-$1.log" "GET /api/" 1200
  local booted; booted=$(now_ms)
  sleep 2
  echo "minibrowser $((booted - start)) $(tree_rss $pid)"
  kill -TERM $pid; wait $pid || true
  kill -TERM $standin; wait $standin || true
}

for i in $(seq "$runs"); do
  shell_run "$i"
  minibrowser_run "$i"
done | tee "$work/results"

awk '
  { t[$1] += $2; m[$1] += $3; n[$1]++ }
  END {
    ts = t["shell"] / n["shell"]; tm = t["minibrowser"] / n["minibrowser"]
    ms = m["shell"] / n["shell"]; mm = m["minibrowser"] / n["minibrowser"]
    printf "start to boot: shell %.0f ms, MiniBrowser %.0f ms, ratio %.2f\n", ts, tm, ts / tm
    printf "resident memory: shell %.0f MiB, MiniBrowser %.0f MiB, ratio %.2f\n", ms / 1024, mm / 1024, ms / mm
  }' "$work/results"
strip -o "$work/quelda.stripped" "$build/quelda"
echo "stripped executable: $(stat -c %s "$work/quelda.stripped") bytes"
