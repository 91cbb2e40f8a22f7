#!/usr/bin/env bash
# Static checks of the project's own code; fails on any finding.
#   scripts/static-checks.sh [BUILD]
# BUILD is a configured and built folder with compile_commands.json
# (CMAKE_EXPORT_COMPILE_COMMANDS=ON; default build-test): clang-tidy takes
# the compiler flags from it, and the built folder holds the moc output.
#  1. clang-tidy with the checks of .clang-tidy (nlfit/.clang-tidy adjusts
#     them for the engine) over every .cpp file of the program, the tools,
#     the tests and the benchmarks; findings are errors.
#  2. cppcheck (warning, performance, portability) over the same folders,
#     project headers only; a suppression needs an inline comment saying why.
#  3. clang-format: every file follows .clang-format (scripts/format.sh --check).
# Each check runs even when an earlier one failed, so one run lists everything.
set -uo pipefail
cd "$(dirname "$0")/.."
src=$(pwd)
build=${1:-build-test}
jobs=${VELMA_JOBS:-2}
failed=()

if [ ! -f "$build/compile_commands.json" ]; then
  echo "static checks: $build/compile_commands.json is missing (configure with -DCMAKE_EXPORT_COMPILE_COMMANDS=ON)"
  exit 1
fi

dirs=(state app cli chart files fit link acquire nlfit tools tests bench)

echo "-- clang-tidy ($(clang-tidy --version | grep -o 'version [0-9.]*'))"
# Files under the source tree only (the moc output in the build folder is Qt's).
regex="^$(printf '%s' "$src" | sed 's/[][\.*^$+?(){}|/]/\\&/g')/($(IFS='|'; echo "${dirs[*]}"))/.*\\.cpp\$"
log=$build/clang-tidy.log
if run-clang-tidy -quiet -j "$jobs" -p "$build" "$regex" >"$log" 2>&1; then
  echo "clang-tidy: no findings"
else
  # The findings, without the colour codes and the note lines of the compiler.
  sed 's/\x1b\[[0-9;]*m//g' "$log" | grep -E '^[^ ]+:[0-9]+:[0-9]+: (warning|error):' | sort -u
  echo "clang-tidy: findings above (full output: $log)"
  failed+=(clang-tidy)
fi

echo "-- cppcheck ($(cppcheck --version))"
includes=()
for d in . state app cli chart files fit link acquire nlfit tests/support tests/link tests/fuzz tools/make-examples; do
  includes+=(-I "$d")
done
if cppcheck --enable=warning,performance,portability --error-exitcode=1 --inline-suppr \
     --std=c++17 --language=c++ --library=qt --library=googletest --quiet -j "$jobs" \
     --template='{file}:{line}:{column}: {severity}: {message} [{id}]' \
     "${includes[@]}" "${dirs[@]}"; then
  echo "cppcheck: no findings"
else
  echo "cppcheck: findings above"
  failed+=(cppcheck)
fi

echo "-- clang-format"
scripts/format.sh --check || failed+=(clang-format)

if [ ${#failed[@]} -gt 0 ]; then
  echo "static checks FAILED: ${failed[*]}"
  exit 1
fi
echo "static checks passed"
