#!/usr/bin/env bash
# Runs bench_dimming_engine on private X servers with the given numbers of screens (default 2 4 8),
# one after the other, so the figures of one run are measured side by side. Not part of CI.
# Usage: scripts/bench-dimming-engine.sh [screens...]   (SECONDS=20 by default)
set -euo pipefail
cd "$(dirname "$0")/.."
bench=build/bench_dimming_engine
[ -x "$bench" ] || { echo "build first: ./scripts/build.sh" >&2; exit 1; }
for count in ${@:-2 4 8}; do
  {
    args=()
    for ((i = 0; i < count; i++)); do args+=(-screen "$i" 640x480x24); done
    numberfile=$(mktemp)
    Xvfb -displayfd 3 -noreset -nolisten tcp "${args[@]}" 3>"$numberfile" 2>/dev/null &
    xvfb=$!
    until [ -s "$numberfile" ]; do sleep 0.05; done
    number=$(head -n 1 "$numberfile"); rm -f "$numberfile"
    echo "== $count displays (Xvfb :$number)"
    DISPLAY=":$number" "$bench" 500 "${SECONDS_PER_MEASURE:-20}" || true
    kill "$xvfb"; wait "$xvfb" 2>/dev/null || true
  }
done
