#!/usr/bin/env bash
# Installs what the build and tests need, builds, and runs every test inside a private D-Bus
# session. Tests that need X start their own Xvfb (two screens, -noreset).
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/build.sh
if [ -z "${XDG_RUNTIME_DIR:-}" ] || [ ! -w "${XDG_RUNTIME_DIR:-/nonexistent}" ]; then
  XDG_RUNTIME_DIR="$(mktemp -d)"
  chmod 700 "$XDG_RUNTIME_DIR"
  export XDG_RUNTIME_DIR
fi
cd build
exec dbus-run-session -- ctest --output-on-failure --parallel "$(nproc)" "$@"
