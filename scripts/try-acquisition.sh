#!/usr/bin/env bash
# Tries the acquisition program without the lab hardware: installs what is
# missing, builds the acquisition variant and the instrument simulator in
# build-acq/, starts the simulator on a pseudo-terminal linked as COM3 in the
# program's ports folder (build-acq/bin/ports), then starts the program, which
# finds the simulator there. The simulator stops when the program ends.
#
# Extra arguments go to the simulator (tools/instrument-sim/README.md), e.g.
#   scripts/try-acquisition.sh --pattern edge --noise 0.1
# VELMA_PATTERN chooses the pattern (single, double or edge; default double).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
build=${VELMA_ACQ_BUILD_DIR:-build-acq}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DEVAULB=OFF \
  -DVELMA_BUILD_TESTS=OFF -DVELMA_BUILD_BENCH=OFF
cmake --build "$build" --target velmarisonde instrument-sim -j"$(nproc)"
bin=$(cd "$build/bin" && pwd)

simout=$(mktemp)
"$bin/instrument-sim" --ports "$bin/ports" --com COM3 --pattern "${VELMA_PATTERN:-double}" "$@" \
  >"$simout" 2>&1 &
sim=$!
trap 'kill "$sim" 2>/dev/null || true; wait "$sim" 2>/dev/null || true; rm -f "$simout"' EXIT

# The program searches once, at its start: the link must be in place by then.
for _ in $(seq 100); do
  grep -q '^READY' "$simout" && break
  kill -0 "$sim" 2>/dev/null || break
  sleep 0.1
done
if ! grep -q '^READY' "$simout"; then
  echo "The instrument simulator did not start:" >&2
  cat "$simout" >&2
  exit 1
fi
echo "Instrument simulator on $(sed -n 's/^PTY //p' "$simout"), linked as $bin/ports/COM3"
"$bin/velmarisonde"
