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
for scale in 1 2; do
  for scheme in light dark; do
    # The daily-cycle page's WebEngine refuses to run as root with its sandbox (CI, containers).
    QT_QPA_PLATFORM=offscreen QT_SCALE_FACTOR="$scale" QT_LOGGING_RULES="*.debug=false;*.info=false" \
      QTWEBENGINE_DISABLE_SANDBOX=1 \
      ./build/tests/quenmira_screenshots "$out" "$scheme" >/dev/null
  done
done
echo "Screenshots in $out/"
