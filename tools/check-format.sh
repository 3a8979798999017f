#!/bin/sh
# Checks that every C++ source under src/, tests/, bench/, fuzz/ and web/ is as
# clang-format 14 writes it with the repository's .clang-format, and names the
# files that are not. With --fix it formats them in place instead.
#   tools/check-format.sh [--fix]
set -eu
cd "$(dirname "$0")/.."
format=$(command -v clang-format-14 || command -v clang-format || true)
if [ -z "$format" ]; then
  echo "check-format: clang-format-14 is not installed" >&2
  exit 1
fi
files=$(git ls-files --cached --others --exclude-standard -- 'src/*.cpp' 'src/*.h' 'tests/*.cpp' 'tests/*.h' 'bench/*.cpp' \
  'bench/*.h' 'fuzz/*.cpp' 'fuzz/*.h' 'web/*.cpp')
if [ "${1:-}" = --fix ]; then
  # shellcheck disable=SC2086
  "$format" -i $files
  exit 0
fi
# shellcheck disable=SC2086
if ! "$format" --dry-run --Werror $files; then
  echo "check-format: format these files with tools/check-format.sh --fix" >&2
  exit 1
fi
