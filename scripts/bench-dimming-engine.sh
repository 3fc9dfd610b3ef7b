#!/usr/bin/env bash
# Runs bench_dimming_engine on private X servers with the given numbers of screens (default 2 4 8),
# one after the other, then sums up: the upkeep against the empty 10 Hz timer of the same run, and
# what each display beyond the first run's costs, from the upkeep above each run's own floor.
# Not part of CI. gammastep is measured beside it when installed.
# Usage: scripts/bench-dimming-engine.sh [screens...]   (SECONDS_PER_MEASURE=20 by default)
set -euo pipefail
cd "$(dirname "$0")/.."
bench=build/bench_dimming_engine
[ -x "$bench" ] || { echo "build first: ./scripts/build.sh" >&2; exit 1; }
results=()
for count in ${@:-2 4 8}; do
  args=()
  for ((i = 0; i < count; i++)); do args+=(-screen "$i" 640x480x24); done
  numberfile=$(mktemp)
  Xvfb -displayfd 3 -noreset -nolisten tcp "${args[@]}" 3>"$numberfile" 2>/dev/null &
  xvfb=$!
  until [ -s "$numberfile" ]; do sleep 0.05; done
  number=$(head -n 1 "$numberfile"); rm -f "$numberfile"
  echo "== $count displays (Xvfb :$number)"
  out=$(DISPLAY=":$number" QT_LOGGING_RULES="UniformDisplayDimming.info=false" "$bench" 500 "${SECONDS_PER_MEASURE:-20}" 2>&1) || true
  echo "$out" | grep -v '^RESULT'
  results+=("$(echo "$out" | grep '^RESULT' || true)")
  kill "$xvfb"; wait "$xvfb" 2>/dev/null || true
done

echo "== summary (% of one core)"
printf '%s\n' "${results[@]}" | awk '
  /^RESULT/ {
    for (i = 2; i <= NF; i++) { split($i, kv, "="); v[kv[1]] = kv[2] }
    n = v["displays"]; extra = v["maintenance"] - v["empty"]
    line = sprintf("%d displays: empty timer %.4f, upkeep %.4f (%.2fx the empty timer, +%.4f above it), %.2f round trips per tick",
                   n, v["empty"], v["maintenance"], v["empty"] > 0 ? v["maintenance"] / v["empty"] : 0, extra, v["trips"])
    if (v["gammastep"] >= 0) line = line sprintf(", gammastep %.4f (Quenmira / gammastep %.1f)", v["gammastep"], v["gammastep"] > 0 ? v["maintenance"] / v["gammastep"] : 0)
    print line
    if (first == "") { first = n; firstExtra = extra }
    else if (n != first) printf("  per display beyond %d: %+.5f\n", first, (extra - firstExtra) / (n - first))
  }'
