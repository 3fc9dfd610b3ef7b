#!/usr/bin/env bash
# Builds what running Quenmira needs (the program alone, quietly) and runs it.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/build.sh --quiet quenmira
exec ./build/quenmira "$@"
