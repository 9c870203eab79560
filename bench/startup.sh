#!/usr/bin/env bash
# Start-up benchmark of the shell against Debian's WebKitGTK MiniBrowser showing the same front end.
#   bench/startup.sh BUILD_DIR [RUNS]
# Both sides are timed to the same point: the front end's first request to the stand-in backend
# (any /api request but the shell's own readiness probe), which it sends once it has rendered. The
# time comes from the stand-in's own request log (millisecond stamps), measured from the moment the
# program is started. In the shell that includes starting the backend, which is part of its job;
# MiniBrowser is given a stand-in that already runs.
# Memory is taken 2 s after that point, for the backend (the stand-in with its process group) apart
# from the rest (the program with its web engine processes), as resident (RSS) and proportional
# (PSS: shared pages split among the processes that map them) set sizes.
# Runs alternate between the two programs; the summary gives median, minimum and maximum.
# Needs a display (run under xvfb-run).
set -euo pipefail
build=$(realpath "${1:?build folder}")
runs=${2:-5}
minibrowser=/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export QUELDA_STANDIN_LOG_REQUESTS=1

now_ms() { date +%s%3N; }

# The process and all its descendants.
descendants() {
  local pids=$1 all=$1
  while [[ -n $pids ]]; do
    pids=$(for p in $pids; do cat /proc/"$p"/task/*/children 2>/dev/null; done | tr '\n' ' ')
    all="$all $pids"
  done
  echo $all
}

# "RSS PSS" in KiB, summed over the given processes.
memory_of() {
  for p in "$@"; do
    awk '/^Rss:/ {r=$2} /^Pss:/ {p=$2} END {if (r != "") print r, p}' /proc/"$p"/smaps_rollup 2>/dev/null || true
  done | awk '{r+=$1; p+=$2} END {printf "%d %d", r, p}'
}

# The processes of the tree rooted at $1, split into those of process group $2 and the others.
split_memory() {
  local inside=() outside=()
  for p in $(descendants "$1"); do
    if [[ $(ps -o pgid= -p "$p" 2>/dev/null | tr -d ' ') == "$2" ]]; then inside+=("$p"); else outside+=("$p"); fi
  done
  echo "$(memory_of "${outside[@]}") $(memory_of "${inside[@]}")"
}

wait_for() {  # file pattern bound-in-twentieths-of-a-second
  for _ in $(seq "$3"); do grep -qE "$2" "$1" 2>/dev/null && return 0; sleep 0.05; done
  return 1
}

# The stand-in's stamp of the front end's first request, in milliseconds since 1970.
first_request_ms() {
  local stamp
  stamp=$(grep -E ' (GET|POST|PUT|DELETE) /api/' "$1" | grep -v ' /api/readiness ' | head -n 1 |
    grep -oE '[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9:.]+Z')
  date -d "$stamp" +%s%3N
}

first_request() { grep -E ' (GET|POST|PUT|DELETE) /api/' "$1" | grep -qv ' /api/readiness '; }

wait_first_request() {
  for _ in $(seq 1200); do first_request "$1" 2>/dev/null && return 0; sleep 0.05; done
  return 1
}

# Prints: program, milliseconds to the first request, program RSS, program PSS, backend RSS, backend PSS.
shell_run() {
  local home=$work/home-$1
  mkdir -p "$home/run"
  local start; start=$(now_ms)
  HOME=$home XDG_RUNTIME_DIR=$home/run "$build/quelda" >"$work/shell-$1.log" 2>&1 &
  local pid=$!
  wait_first_request "$work/shell-$1.log"
  sleep 2
  local backend; backend=$(cat "$home/.quelda/backend.pid")
  echo "shell $(($(first_request_ms "$work/shell-$1.log") - start)) $(split_memory $pid "$backend")"
  kill -TERM $pid; wait $pid || true
}

minibrowser_run() {
  local port=$((30000 + RANDOM % 20000))
  setsid "$build/backend/quelda-backend" serve --host 127.0.0.1 --port $port --frontend-dir "$build/frontend/dist" \
    >"$work/standin-$1.log" 2>&1 &
  local standin=$!
  wait_for "$work/standin-$1.log" "listening" 600
  local home=$work/mb-$1
  mkdir -p "$home"
  local start; start=$(now_ms)
  HOME=$home "$minibrowser" "http://127.0.0.1:$port/" >/dev/null 2>&1 &
  local pid=$!
  wait_first_request "$work/standin-$1.log"
  sleep 2
  local program backend
  program=$(split_memory $pid none)
  backend=$(split_memory $standin "$standin")
  echo "minibrowser $(($(first_request_ms "$work/standin-$1.log") - start)) ${program% * *} ${backend#* * }"
  kill -TERM $pid; wait $pid || true
  kill -TERM $standin; wait $standin || true
}

for i in $(seq "$runs"); do
  shell_run "$i"
  minibrowser_run "$i"
done | tee "$work/results"

summary() {  # program column label unit divisor
  grep "^$1 " "$work/results" | awk -v c="$2" -v d="$5" '{print $c / d}' | sort -n | awk -v p="$1" -v l="$3" -v u="$4" '
    { v[NR] = $1 }
    END { m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
          printf "%-12s %-28s median %8.1f %s  (min %.1f, max %.1f; %d runs)\n", p, l, m, u, v[1], v[NR], NR }'
}
for program in shell minibrowser; do
  summary $program 2 "start to first request" ms 1
  summary $program 3 "program + web engine RSS" MiB 1024
  summary $program 4 "program + web engine PSS" MiB 1024
  summary $program 5 "backend RSS" MiB 1024
  summary $program 6 "backend PSS" MiB 1024
done
strip -o "$work/quelda.stripped" "$build/quelda"
echo "stripped executable: $(stat -c %s "$work/quelda.stripped") bytes"
