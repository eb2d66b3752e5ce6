#!/usr/bin/env bash
# Checks that every C++ source of the project follows the one code style of
# .clang-format at the root. Without clang-format the check is skipped (exit
# 77, which CTest reports as skipped) with a message saying so.
#   check_format.sh <source root>
set -euo pipefail
root="$1"
cd "$root"
if ! command -v clang-format > /dev/null 2>&1; then
  echo "clang-format is not installed: the code style is not checked"
  exit 77
fi
if git rev-parse --is-inside-work-tree > /dev/null 2>&1; then
  mapfile -t files < <(git ls-files -- '*.cpp' '*.h')
else
  mapfile -t files < <(find . -path ./build -prune -o \( -name '*.cpp' -o -name '*.h' \) -print)
fi
if clang-format --dry-run -Werror "${files[@]}"; then
  echo "${#files[@]} files follow .clang-format"
else
  echo "some files drift from .clang-format: run clang-format -i on them" >&2
  exit 1
fi
