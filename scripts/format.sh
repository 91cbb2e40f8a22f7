#!/usr/bin/env bash
# Formats the project's C++ sources with .clang-format.
#   scripts/format.sh           reformat every file in place
#   scripts/format.sh --check   change nothing; list the files that differ and
#                               fail when there is one
# The generated Fresnel table (fit/fresneltable.h/.cpp) is left out: it is
# written by tools/fresnel-table and would be overwritten on the next run.
set -euo pipefail
cd "$(dirname "$0")/.."
FORMAT=${CLANG_FORMAT:-clang-format}

# The project's own files: from git when this is a checkout (new files
# included, build folders excluded by .gitignore), else from the tree.
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  mapfile -t files < <(git ls-files --cached --others --exclude-standard -- '*.cpp' '*.h' | sort -u)
else
  mapfile -t files < <(find state app chart files fit link acquire nlfit tools tests bench \
                         -name '*.cpp' -o -name '*.h' | sort)
fi
keep=()
for f in "${files[@]}"; do
  case "$f" in
    fit/fresneltable.h | fit/fresneltable.cpp) ;;
    *) [ -f "$f" ] && keep+=("$f") ;;
  esac
done

if [ "${1:-}" = "--check" ]; then
  differ=()
  for f in "${keep[@]}"; do
    "$FORMAT" --style=file --dry-run -Werror "$f" >/dev/null 2>&1 || differ+=("$f")
  done
  if [ ${#differ[@]} -gt 0 ]; then
    echo "clang-format: ${#differ[@]} of ${#keep[@]} files differ from .clang-format (run scripts/format.sh):"
    printf '  %s\n' "${differ[@]}"
    exit 1
  fi
  echo "clang-format: all ${#keep[@]} files follow .clang-format"
else
  "$FORMAT" --style=file -i "${keep[@]}"
  echo "clang-format: formatted ${#keep[@]} files"
fi
