#!/usr/bin/env bash
# Renders every window and tab offscreen into docs/screenshots/: PNG at scale 1 and 2, in the
# light and the dark palette. Shots are listed in tests/screenshots/quenmira_screenshots.cpp.
# Commit the images of the windows you changed (binary files do not merge).
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE="${CMAKE_BUILD_TYPE:-RelWithDebInfo}" >/dev/null
cmake --build build --parallel "$(nproc)" --target quenmira_screenshots
out=docs/screenshots
if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
  XDG_RUNTIME_DIR="$(mktemp -d)"; export XDG_RUNTIME_DIR
fi
mkdir -p "$out"
# The daily-cycle page draws "now" from the wall clock: hold it at the showcase's evening
# (1 May 2024, 23:00 UTC) so the shots are the same at every run.
clock=()
faketime_lib=$(ls /usr/lib/*/faketime/libfaketime.so.1 2>/dev/null | head -n 1 || true)
if [ -n "$faketime_lib" ]; then
  clock=(env TZ=UTC LD_PRELOAD="$faketime_lib" FAKETIME="@2024-05-01 23:00:00" FAKETIME_DONT_FAKE_MONOTONIC=1)
fi
for scale in 1 2; do
  for scheme in light dark; do
    # The daily-cycle page's WebEngine refuses to run as root with its sandbox (CI, containers).
    # Offscreen, the renderer sets up its own screens: a large desktop and a small screen.
    QT_QPA_PLATFORM=offscreen QT_SCALE_FACTOR="$scale" QT_LOGGING_RULES="*.debug=false;*.info=false" \
      QTWEBENGINE_DISABLE_SANDBOX=1 \
      "${clock[@]}" ./build/tests/quenmira_screenshots "$out" "$scheme" >/dev/null
  done
done
echo "Screenshots in $out/"
