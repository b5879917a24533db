#!/usr/bin/env bash
# Formats the tree's C++ sources with clang-format-14 and the checked-in
# .clang-format; with --check, changes nothing and fails on any source that
# is not formatted (the CI stage).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/bootstrap.sh clang-format-14
mapfile -t sources < <(git ls-files '*.c' '*.cc' '*.cpp' '*.cxx' '*.h' '*.hh' '*.hpp')

if [ "${1:-}" = "--check" ]; then
  clang-format-14 --dry-run -Werror "${sources[@]}"
  echo "format: ${#sources[@]} sources formatted"
else
  clang-format-14 -i "${sources[@]}"
fi
