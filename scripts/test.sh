#!/usr/bin/env bash
# Installs what the build and tests need, builds, and runs every test inside a private D-Bus
# session. Tests that need X start their own Xvfb (two screens, -noreset). Arguments go to ctest.
#   ./scripts/test.sh --sanitize [ctest arguments]   builds into ./build-asan with AddressSanitizer
#                                                    and UndefinedBehaviorSanitizer and runs the
#                                                    tests there; any sanitizer report fails its test
set -euo pipefail
cd "$(dirname "$0")/.."
dir=build
build=()
if [ "${1:-}" = "--sanitize" ]; then
  shift
  dir=build-asan
  build=(--sanitize)
fi
./scripts/build.sh "${build[@]}"
if [ -z "${XDG_RUNTIME_DIR:-}" ] || [ ! -w "${XDG_RUNTIME_DIR:-/nonexistent}" ]; then
  XDG_RUNTIME_DIR="$(mktemp -d)"
  chmod 700 "$XDG_RUNTIME_DIR"
  export XDG_RUNTIME_DIR
fi
cd "$dir"
exec dbus-run-session -- ctest --output-on-failure --parallel "$(nproc)" "$@"
