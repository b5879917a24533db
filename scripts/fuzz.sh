#!/usr/bin/env bash
# Builds the libFuzzer targets with clang into build-fuzz and runs each one
# for a given time on its seed corpus (tests/fuzz/corpus/<target>/).
#
#   scripts/fuzz.sh                  # every target, 30 s each
#   scripts/fuzz.sh 600              # every target, 10 minutes each
#   scripts/fuzz.sh 600 fuzz_msgfile # one target
#   FUZZ_PARALLEL=1 scripts/fuzz.sh 600   # all targets at once
#
# New inputs that a run finds go to build-fuzz/corpus/<target>/ (the seed
# corpus in the tree stays as committed); crashes go to
# build-fuzz/artifacts/<target>/ and fail the script. A crash that is fixed
# becomes a regression file in tests/fuzz/corpus/<target>/.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"

seconds="${1:-30}"
shift || true
build_dir="${FUZZ_BUILD_DIR:-build-fuzz}"

scripts/bootstrap.sh clang libclang-rt-14-dev

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  targets=(fuzz_resfile_text fuzz_msgfile fuzz_msgc fuzz_config fuzz_srcscan)
fi

cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++ \
  -DCOMMON_CLIENT_BUILD_FUZZ=ON \
  -DCOMMON_CLIENT_BUILD_TESTS=OFF -DCOMMON_CLIENT_BUILD_TOOLS=OFF \
  -DCOMMON_CLIENT_BUILD_BENCH=OFF -DCOMMON_CLIENT_INSTALL=OFF
cmake --build "$build_dir" -j "$(nproc)" --target "${targets[@]}"

export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1:print_stacktrace=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"

run_one() {
  local t="$1"
  local work="$build_dir/corpus/$t" art="$build_dir/artifacts/$t"
  mkdir -p "$work" "$art"
  # Standard output (the catalogue's parse-failure line) is closed.
  # -rss_limit_mb stays above the parser's own memory budget, so that a
  # budget overrun shows up as a clean failure, not as an OOM report.
  "$build_dir/tests/fuzz/$t" "$work" "$root/tests/fuzz/corpus/$t" \
    -max_total_time="$seconds" -timeout=25 -rss_limit_mb=4096 -max_len=65536 \
    -artifact_prefix="$art/" -print_final_stats=1 -close_fd_mask=1 \
    >"$build_dir/$t.log" 2>&1
}

failed=()
if [ "${FUZZ_PARALLEL:-0}" = "1" ]; then
  pids=()
  for t in "${targets[@]}"; do run_one "$t" & pids+=("$!"); done
  for i in "${!pids[@]}"; do
    wait "${pids[$i]}" || failed+=("${targets[$i]}")
  done
else
  for t in "${targets[@]}"; do
    run_one "$t" || failed+=("$t")
  done
fi

for t in "${targets[@]}"; do
  execs="$(awk '/^stat::number_of_executed_units/ {print $2}' "$build_dir/$t.log")"
  echo "fuzz: $t: ${execs:-?} executions (run of at most ${seconds} s), $(ls "$build_dir/artifacts/$t" | wc -l) artifacts"
done
for t in "${failed[@]}"; do
  echo "fuzz: $t FAILED; the end of $build_dir/$t.log:"
  tail -n 60 "$build_dir/$t.log"
done
[ ${#failed[@]} -eq 0 ]
