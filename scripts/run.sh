#!/usr/bin/env bash
# Builds what running Quenmira needs (the program and its daily-cycle window, quietly) and runs it.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/build.sh --quiet quenmira quenmira-daily-cycle
exec ./build/quenmira "$@"
