#!/usr/bin/env bash
# Runs bench_dimming_engine on private X servers with the given numbers of screens (default 2 4 8),
# one after the other, then sums up: the upkeep against the empty 10 Hz timer of the same run, for
# the client, the X server and both together, and what each display beyond the first run's costs,
# from the total upkeep above each run's own floor.
# Not part of CI. gammastep is measured beside it when installed.
# Usage: scripts/bench-dimming-engine.sh [screens...]   (SECONDS_PER_MEASURE=20 by default;
# BENCH=path runs another build's bench_dimming_engine)
set -euo pipefail
cd "$(dirname "$0")/.."
bench=${BENCH:-build/bench_dimming_engine}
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
  out=$(DISPLAY=":$number" QT_LOGGING_RULES="UniformDisplayDimming.info=false" "$bench" 500 "${SECONDS_PER_MEASURE:-20}" "$xvfb" 2>&1) || true
  echo "$out" | grep -v '^RESULT'
  results+=("$(echo "$out" | grep '^RESULT' || true)")
  kill "$xvfb"; wait "$xvfb" 2>/dev/null || true
done

echo "== summary (% of one core; x: against the empty 10 Hz timer's total, client and X server, of the same run)"
printf '%s\n' "${results[@]}" | awk '
  function x(a, b) { return b > 0 ? a / b : 0 }
  /^RESULT/ {
    for (i = 2; i <= NF; i++) { split($i, kv, "="); v[kv[1]] = kv[2] }
    n = v["displays"]
    emptyTotal = v["emptyClient"] + v["emptyServer"]; total = v["maintenanceClient"] + v["maintenanceServer"]
    extra = total - emptyTotal
    printf("%d displays: client %.4f (%.2fx), X server %.4f (%.2fx), total %.4f (%.2fx; empty timer %.4f + %.4f = %.4f); wake-ups/s client %.1f (empty %.1f), X server %.1f (empty %.1f); %.2f round trips per tick\n",
           n, v["maintenanceClient"], x(v["maintenanceClient"], emptyTotal),
           v["maintenanceServer"], x(v["maintenanceServer"], emptyTotal), total, x(total, emptyTotal),
           v["emptyClient"], v["emptyServer"], emptyTotal, v["maintenanceClientWakeUps"], v["emptyClientWakeUps"],
           v["maintenanceServerWakeUps"], v["emptyServerWakeUps"], v["trips"])
    bare = v["exchangeClient"] + v["exchangeServer"]
    printf("  bare exchange (one request per display, answered): client %.4f, X server %.4f, total %.4f (%.2fx); maintenance / bare exchange %.2f\n",
           v["exchangeClient"], v["exchangeServer"], bare, x(bare, emptyTotal), x(total, bare))
    if (v["gammastep"] >= 0) printf("  gammastep %.4f (Quenmira client / gammastep %.1f)\n", v["gammastep"], x(v["maintenanceClient"], v["gammastep"]))
    if (first == "") { first = n; firstExtra = extra }
    else if (n != first) printf("  per display beyond %d (total): %+.5f\n", first, (extra - firstExtra) / (n - first))
  }'
