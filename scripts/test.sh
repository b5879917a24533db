#!/usr/bin/env bash
# The README's test command: installs what is missing, configures, builds and
# runs every test. BUILD_DIR and CMAKE_ARGS may be set to build elsewhere or
# with other options (the sanitizer stages use that).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/bootstrap.sh
build_dir="${BUILD_DIR:-build}"
jobs="$(nproc)"

# shellcheck disable=SC2086
# Warnings are errors here, as in CI: a change that adds one fails at once.
cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" \
  -DCOMMON_CLIENT_WERROR=ON ${CMAKE_ARGS:-}
cmake --build "$build_dir" -j "$jobs"
ctest --test-dir "$build_dir" --output-on-failure -j "$jobs"
