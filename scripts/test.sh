#!/usr/bin/env bash
# Sets up, builds everything and runs the whole test suite, then the quality
# gates, in four stages:
#   == unit tests       Release build (build-test), every test through CTest
#   == sanitizer tests  Debug build with AddressSanitizer and
#                       UndefinedBehaviorSanitizer (build-asan), the same
#                       tests; any sanitizer report fails its test
#   == thread sanitizer Release-with-debug-info build with ThreadSanitizer
#                       (build-tsan) of the engine, fit-core and automatic-fit tests: fits
#                       on several threads at once
#   == fuzzing          clang build with libFuzzer (build-fuzz), each fuzz
#                       target for VELMA_FUZZ_SECONDS (60) from its seeds
#   == static checks    clang-tidy, cppcheck and clang-format
#                       (scripts/static-checks.sh)
# Every stage runs even when an earlier one failed; the summary at the end
# lists each stage with its time, and the script fails when any stage failed.
# Build and test logs stay in the build folders; a failure prints its part.
#
# Environment: VELMA_TEST_BUILD_DIR (build-test), VELMA_ASAN_BUILD_DIR
# (build-asan), VELMA_TSAN_BUILD_DIR (build-tsan), VELMA_FUZZ_BUILD_DIR (build-fuzz), VELMA_FUZZ_SECONDS (60),
# VELMA_JOBS (number of processors).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh

jobs=${VELMA_JOBS:-$(nproc)}
build=${VELMA_TEST_BUILD_DIR:-build-test}
asan=${VELMA_ASAN_BUILD_DIR:-build-asan}
tsan=${VELMA_TSAN_BUILD_DIR:-build-tsan}
fuzz=${VELMA_FUZZ_BUILD_DIR:-build-fuzz}
fuzz_seconds=${VELMA_FUZZ_SECONDS:-60}
fuzz_targets=(measfile measfile_long replynumber readusb journal)
export QT_QPA_PLATFORM=offscreen

# Runs a command with its output appended to a log; on failure shows the
# end of the log.
logged() {
  local log=$1
  shift
  if ! "$@" >>"$log" 2>&1; then
    tail -n 60 "$log"
    echo "(failed: $*; full log: $log)"
    return 1
  fi
}

# Configures a folder (configure.log inside it).
configure_folder() {
  local dir=$1
  shift
  mkdir -p "$dir"
  : >"$dir/configure.log"
  logged "$dir/configure.log" cmake -S . -B "$dir" "$@"
}

# Builds a folder, everything or the targets given (build.log inside it).
build_folder() {
  local dir=$1
  shift
  : >"$dir/build.log"
  if [ $# -gt 0 ]; then
    logged "$dir/build.log" cmake --build "$dir" -j"$jobs" --target "$@"
  else
    logged "$dir/build.log" cmake --build "$dir" -j"$jobs"
  fi
}

# Runs CTest in a folder: the summary line when all passed, else the output
# of the failed tests and the list of failures (ctest.log holds everything).
# Runs the tests of a folder through CTest; further arguments go to ctest
# (a log name first: ctest.log when none is given).
run_ctest() {
  local dir=$1 log=${2:-ctest.log}
  shift $(($# < 2 ? $# : 2))
  if ctest --test-dir "$dir" --output-on-failure -j"$jobs" "$@" >"$dir/$log" 2>&1; then
    grep -E 'tests passed' "$dir/$log"
  else
    grep -v -E '^ *Start +[0-9]+:|^ *[0-9]+/[0-9]+ Test +#[0-9]+: .* Passed ' "$dir/$log"
    echo "(full log: $dir/$log)"
    return 1
  fi
}

stage_unit() {
  configure_folder "$build" -DCMAKE_BUILD_TYPE=Release -DVELMA_BUILD_TESTS=ON -DVELMA_BUILD_BENCH=ON \
    -DCMAKE_EXPORT_COMPILE_COMMANDS=ON
  build_folder "$build"
  run_ctest "$build"
}

stage_sanitize() {
  configure_folder "$asan" -DCMAKE_BUILD_TYPE=Debug -DVELMA_SANITIZE=ON -DVELMA_BUILD_TESTS=ON \
    -DVELMA_BUILD_BENCH=OFF
  build_folder "$asan"
  # Any report ends its test program with a failure: the code is built with
  # -fno-sanitize-recover=all, and the options below stop at the first report
  # and keep leak detection on (Qt leaves nothing that LeakSanitizer reports,
  # so there is no suppression list). This stage runs in a subshell: the
  # exports reach only its tests.
  export ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1
  export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
  # One test process makes LeakSanitizer's own tracer crash at exit while it
  # scans the dynamic thread-local storage ("Tracer caught signal 11", GCC
  # 12's runtime; the test itself passes and nothing is reported). That test
  # runs on its own with every check but the leak scan.
  local tlscrash='^Export\.UnwritableFolderIsReportedAndTheCounterStaysRaised$'
  local failed=0
  run_ctest "$asan" ctest.log -E "$tlscrash" || failed=1
  ASAN_OPTIONS=${ASAN_OPTIONS/detect_leaks=1/detect_leaks=0} run_ctest "$asan" ctest-noleakscan.log -R "$tlscrash" ||
    failed=1
  return "$failed"
}

stage_tsan() {
  configure_folder "$tsan" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMA_TSAN=ON -DVELMA_BUILD_TESTS=ON \
    -DVELMA_BUILD_BENCH=OFF
  build_folder "$tsan" nlfit_engine_test test_fitcore test_autofit
  # A data race or a lock-order problem ends the test program with a failure.
  export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
  local t failed=0
  for t in tests/nlfit/nlfit_engine_test tests/fit/test_fitcore tests/fit/test_autofit; do
    local log=$tsan/$(basename "$t").log
    if "$tsan/$t" >"$log" 2>&1; then
      echo "$(basename "$t"): $(grep -o '[0-9]* tests\? from [0-9]* test suites\? ran' "$log" | head -n 1), no reports"
    else
      grep -E 'WARNING: ThreadSanitizer|SUMMARY|FAILED|Failure' "$log" | head -n 40
      echo "$(basename "$t"): FAILED (full log: $log)"
      failed=1
    fi
  done
  return "$failed"
}

stage_fuzz() {
  configure_folder "$fuzz" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVELMA_FUZZ=ON -DVELMA_BUILD_TESTS=OFF -DVELMA_BUILD_BENCH=OFF
  build_folder "$fuzz" "${fuzz_targets[@]/#/fuzz_}"
  local t failed=0
  mkdir -p "$fuzz/artifacts"
  for t in "${fuzz_targets[@]}"; do
    # New inputs go to the folder in the build tree (kept between runs); the
    # committed seeds are only read.
    mkdir -p "$fuzz/corpus/$t"
    local log=$fuzz/fuzz_$t.log
    if "$fuzz/tests/fuzz/fuzz_$t" -max_total_time="$fuzz_seconds" -timeout=10 -rss_limit_mb=2048 \
         -print_final_stats=1 -artifact_prefix="$fuzz/artifacts/$t-" \
         "$fuzz/corpus/$t" "tests/fuzz/corpus/$t" >"$log" 2>&1; then
      echo "fuzz_$t: $(grep -o 'number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$') executions," \
        "$(find "$fuzz/corpus/$t" -type f | wc -l) inputs in its corpus, no findings"
    else
      grep -E 'property violated|ERROR:|SUMMARY:|runtime error|Test unit written|^#[0-9]+ 0x' "$log" | head -n 40
      echo "fuzz_$t: FOUND A FAULT (full log: $log). After the fix, add the input above to"
      echo "  tests/fuzz/corpus/$t/ so the corpus replay test keeps it fixed."
      failed=1
    fi
  done
  return "$failed"
}

stage_static() {
  scripts/static-checks.sh "$build"
}

# ---- The stages, then the summary. ------------------------------------------
names=()
results=()
times=()
run_stage() {
  local name=$1 fn=$2 rc start=$SECONDS
  echo "== $name"
  set +e
  (
    set -e
    "$fn"
  )
  rc=$?
  set -e
  names+=("$name")
  times+=($((SECONDS - start)))
  if [ "$rc" -eq 0 ]; then results+=(passed); else results+=(FAILED); fi
}

run_stage "unit tests" stage_unit
run_stage "sanitizer tests" stage_sanitize
run_stage "thread sanitizer" stage_tsan
run_stage "fuzzing" stage_fuzz
run_stage "static checks" stage_static

echo "== summary"
status=0
for i in "${!names[@]}"; do
  printf '  %-16s %-7s %3dm%02ds\n' "${names[$i]}" "${results[$i]}" $((times[i] / 60)) $((times[i] % 60))
  [ "${results[$i]}" = passed ] || status=1
done
printf '  %-16s %-7s %3dm%02ds\n' "total" "" $((SECONDS / 60)) $((SECONDS % 60))
exit "$status"
