#!/usr/bin/env bash
# Sets up, builds and starts Velmarisonde (evaluation program by default).
# Extra arguments go to CMake, e.g. scripts/run.sh -DEVAULB=OFF
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
build=${VELMA_BUILD_DIR:-build}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DVELMA_BUILD_TESTS=OFF -DVELMA_BUILD_BENCH=OFF "$@"
cmake --build "$build" --target velmarisonde velmarisonde-fit -j"$(nproc)"
exec "$build/bin/velmarisonde"
