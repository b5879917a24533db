#!/usr/bin/env bash
# Builds and runs the whole test suite twice: under AddressSanitizer with
# UndefinedBehaviorSanitizer and leak detection (build-asan), then under
# ThreadSanitizer (build-tsan). Any sanitizer report fails the run.
#
#   scripts/sanitize.sh            # both stages
#   scripts/sanitize.sh address    # only ASan+UBSan
#   scripts/sanitize.sh thread     # only TSan
#
# Suppressions live in tests/sanitizers/; each entry there names code inside
# ACE, Xerces-C or omniORB and says why it is suppressed.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"
supp="$root/tests/sanitizers"

stages=("$@")
if [ ${#stages[@]} -eq 0 ]; then stages=(address thread); fi

# Lean builds for CI: tests and the tool, no benchmarks.
common_args="-DCOMMON_CLIENT_BUILD_TESTS=ON -DCOMMON_CLIENT_BUILD_TOOLS=ON -DCOMMON_CLIENT_BUILD_BENCH=OFF"

for stage in "${stages[@]}"; do
  case "$stage" in
    address)
      echo "sanitize: ASan+UBSan (build-asan)"
      # The singletons are never destroyed but stay reachable, so LSan does
      # not count them; nothing is suppressed for leaks.
      ASAN_OPTIONS="detect_leaks=1:halt_on_error=1:print_stacktrace=1:strict_init_order=1:check_initialization_order=1:detect_stack_use_after_return=1" \
      UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1" \
      BUILD_DIR=build-asan \
      CMAKE_ARGS="-DCOMMON_CLIENT_SANITIZE=address $common_args" \
        scripts/test.sh
      ;;
    thread)
      echo "sanitize: TSan (build-tsan)"
      TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$supp/tsan.supp" \
      BUILD_DIR=build-tsan \
      CMAKE_ARGS="-DCOMMON_CLIENT_SANITIZE=thread $common_args" \
        scripts/test.sh
      ;;
    *)
      echo "sanitize: unknown stage '$stage' (address or thread)" >&2
      exit 2
      ;;
  esac
done
echo "sanitize: no sanitizer reports"
