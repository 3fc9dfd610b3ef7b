#!/usr/bin/env bash
# Builds what running Quenmira needs (the program, its daily-cycle window and its command-line
# client quenmiractl, quietly) and runs it.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/build.sh --quiet quenmira quenmira-daily-cycle quenmiractl
exec ./build/quenmira "$@"
