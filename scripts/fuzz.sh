#!/usr/bin/env bash
# Runs one fuzzing campaign: scripts/fuzz.sh TARGET SECONDS
#   TARGET   measfile, measfile_long, replynumber, readusb or journal (tests/fuzz/)
#   SECONDS  how long the campaign runs, e.g. 900 for 15 minutes
# Builds the libFuzzer programs in build-fuzz (VELMA_FUZZ_BUILD_DIR) when they
# are missing or older than the code (clang, AddressSanitizer and
# UndefinedBehaviorSanitizer), runs the target from its committed seeds and
# the inputs earlier runs kept in the build folder, and prints the inputs
# tried, the inputs per second and the findings. A finding (a violated
# property, a crash, a sanitizer report) is written to build-fuzz/artifacts/
# and makes the script fail.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ $# -ne 2 ] || ! [[ $2 =~ ^[0-9]+$ ]]; then
  echo "usage: scripts/fuzz.sh TARGET SECONDS  (TARGET: measfile, measfile_long, replynumber, readusb, journal)" >&2
  exit 2
fi
target=$1
seconds=$2
if [ ! -f "tests/fuzz/fuzz_$target.cpp" ]; then
  echo "no fuzz target '$target' (tests/fuzz/fuzz_$target.cpp)" >&2
  exit 2
fi
fuzz=${VELMA_FUZZ_BUILD_DIR:-build-fuzz}
jobs=${VELMA_JOBS:-1}

if [ ! -f "$fuzz/CMakeCache.txt" ]; then
  cmake -S . -B "$fuzz" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMA_FUZZ=ON -DVELMA_BUILD_TESTS=OFF -DVELMA_BUILD_BENCH=OFF \
    >"$fuzz.configure.log" 2>&1 || { tail -n 30 "$fuzz.configure.log"; exit 1; }
fi
cmake --build "$fuzz" -j"$jobs" --target "fuzz_$target" >"$fuzz/build-fuzz_$target.log" 2>&1 ||
  { tail -n 40 "$fuzz/build-fuzz_$target.log"; exit 1; }

mkdir -p "$fuzz/corpus/$target" "$fuzz/artifacts"
log=$fuzz/fuzz_$target.campaign.log
status=0
"$fuzz/tests/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
  -print_final_stats=1 -artifact_prefix="$fuzz/artifacts/$target-" \
  "$fuzz/corpus/$target" "tests/fuzz/corpus/$target" >"$log" 2>&1 || status=$?

inputs=$(grep -o 'number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || true)
rate=$(grep -o 'average_exec_per_sec: *[0-9]*' "$log" | grep -o '[0-9]*$' || true)
took=$(grep -o 'Done [0-9]* runs in [0-9]* second' "$log" | grep -o 'in [0-9]*' | grep -o '[0-9]*' || true)
if [ "$status" -eq 0 ]; then
  findings="no findings"
else
  grep -E 'property violated|ERROR:|SUMMARY:|runtime error|Test unit written' "$log" | head -n 20 || true
  findings="A FINDING (full log: $log)"
fi
echo "fuzz_$target: ${inputs:-?} inputs in ${took:-$seconds} s, ${rate:-?} inputs per second," \
  "$(find "$fuzz/corpus/$target" -type f | wc -l) inputs in its corpus, $findings"
exit "$status"
