#!/usr/bin/env bash
# Configures and builds Quenmira into ./build: everything (the program, its tests and benchmarks),
# or only the targets named.
#   ./scripts/build.sh                   everything, with the compiler's output
#   ./scripts/build.sh --quiet quenmira  only the program; the build's output goes to
#                                        build/build.log and the terminal shows one progress line
#                                        (and the log's end when the build fails)
#   ./scripts/build.sh --sanitize        the same into ./build-asan, with AddressSanitizer and
#                                        UndefinedBehaviorSanitizer (QUENMIRA_SANITIZE), unoptimised
#                                        with assertions (Debug) unless CMAKE_BUILD_TYPE says otherwise
set -euo pipefail
cd "$(dirname "$0")/.."

quiet=0
dir=build
type=RelWithDebInfo
options=()
targets=()
for arg in "$@"; do
  case "$arg" in
    --quiet) quiet=1 ;;
    --sanitize) dir=build-asan; type=Debug; options=(-DQUENMIRA_SANITIZE=ON) ;;
    *) targets+=(--target "$arg") ;;
  esac
done

./scripts/install-deps.sh
# Configured once; later builds re-run the configuration themselves when a CMakeLists.txt changes
# or a source file appears.
if [ ! -f "$dir/CMakeCache.txt" ] || [ -n "${CMAKE_BUILD_TYPE:-}" ]; then
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE="${CMAKE_BUILD_TYPE:-$type}" "${options[@]}" >/dev/null
fi
if [ "$quiet" -eq 0 ]; then
  exec cmake --build "$dir" --parallel "$(nproc)" "${targets[@]}"
fi

log=$dir/build.log
cmake --build "$dir" --parallel "$(nproc)" "${targets[@]}" >"$log" 2>&1 &
builder=$!
if [ -t 1 ]; then
  while kill -0 "$builder" 2>/dev/null; do
    percent=$(grep -o '^\[ *[0-9]*%\]' "$log" 2>/dev/null | tail -n 1 | tr -dc '0-9' || true)
    printf '\rBuilding Quenmira… %s%%' "${percent:-0}"
    sleep 0.5
  done
  printf '\r\033[K'
else
  echo "Building Quenmira (output in $log)…"
fi
status=0
wait "$builder" || status=$?
if [ "$status" -ne 0 ]; then
  echo "The build failed; the end of $log:" >&2
  tail -n 40 "$log" >&2
  exit "$status"
fi
