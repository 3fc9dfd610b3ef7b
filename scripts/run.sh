#!/usr/bin/env bash
# Builds and runs Quenmira.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/build.sh
exec ./build/quenmira "$@"
