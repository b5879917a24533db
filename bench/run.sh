#!/bin/sh
# Benchmarks common_client against glibc's gettext and ICU resource bundles
# and prints one table of nanoseconds per operation and ratios.
#
#   bench/run.sh
#
# Installs what is missing (scripts/bootstrap.sh), writes the same catalogue
# as our message XML, a gettext .mo and an ICU bundle, builds the benchmarks
# in build-bench (Release), checks that every peer answers every key, runs
# everything with JSON output into build-bench/bench/results and prints the
# table and the targets. Environment:
#   CC_BENCH_REPETITIONS  repetitions of each benchmark (median taken), 5
#   CC_BENCH_MIN_TIME     seconds per repetition, 0.5
#   CC_BENCH_JOBS         build jobs, 8
#   CC_BENCH_BASELINE     results directory of an earlier run (for example a
#                         copy of build-bench/bench/results made on the
#                         commit before a change): the lookups are compared
#                         with it
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-bench"
data="$build/bench/data"
results="$build/bench/results"
repetitions=${CC_BENCH_REPETITIONS:-5}
min_time=${CC_BENCH_MIN_TIME:-0.5}
jobs=${CC_BENCH_JOBS:-8}

say() { printf 'bench: %s\n' "$*" >&2; }
die() { say "$*"; exit 1; }

"$root/scripts/bootstrap.sh" gettext libicu-dev icu-devtools

say "configuring $build"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release \
  -DCOMMON_CLIENT_BUILD_BENCH=ON -DCOMMON_CLIENT_BUILD_TESTS=OFF >/dev/null

# The peers and the generator must build. A hot path whose library code does
# not link yet is reported as not measured instead of stopping the run.
peers="cc_bench_peers"
hot_paths="cc_bench_lookup cc_bench_lists cc_bench_threads cc_bench_reclaim cc_bench_load cc_bench_resource_add cc_bench_resource_lookup"
cmake --build "$build" -j "$jobs" --target cc_bench_gen_corpus $peers >/dev/null ||
  die "the peers' benchmarks do not build"
built=""
for t in $hot_paths; do
  if cmake --build "$build" -j "$jobs" --target "$t" >"$build/bench/$t.build.log" 2>&1; then
    built="$built $t"
  else
    say "$t does not build yet (see $build/bench/$t.build.log): not measured"
  fi
done

say "writing the corpus into $data"
rm -rf "$data"
"$build/bench/cc_bench_gen_corpus" "$data"
mkdir -p "$data/icu" "$data/load_mo" "$data/compiled" "$data/beside"
genrb -q -e UTF-8 -d "$data/icu" "$data/bench.txt" || die "genrb failed"
# The load files: the peers' forms, compiled alone and compiled beside a
# copy of the XML (the XML in $data has no compiled file beside it).
cmake --build "$build" -j "$jobs" --target oska >/dev/null || die "oska does not build"
for n in 1000 100000; do
  msgfmt -o "$data/load_mo/load_$n.mo" "$data/load_$n.po" || die "msgfmt failed"
  genrb -q -e UTF-8 -d "$data/icu" "$data/load_$n.txt" || die "genrb failed"
  "$build/tools/oska" compile --output "$data/compiled/load_$n.msgc" "$data/load_$n.xml" \
    >/dev/null || die "oska compile failed"
  cp "$data/load_$n.xml" "$data/beside/"
  "$build/tools/oska" compile "$data/beside/load_$n.xml" >/dev/null || die "oska compile failed"
done

# gettext translates only under a real locale. C.UTF-8 is built into glibc
# 2.35 and later; elsewhere compile en_US.UTF-8 into the build tree (LOCPATH)
# from the definitions of Debian's `locales` package.
install_mo() {
  mkdir -p "$data/locale/$1/LC_MESSAGES"
  msgfmt -o "$data/locale/$1/LC_MESSAGES/cc_bench.mo" "$data/bench.po"
}
peers_answer() {
  CC_BENCH_DATA="$data" CC_BENCH_LOCALE="$1" \
    "$build/bench/cc_bench_peers" --benchmark_list_tests=true >/dev/null
}
locale=C.UTF-8
install_mo "$locale"
if ! peers_answer "$locale" 2>"$build/bench/locale.log"; then
  say "gettext does not translate under C.UTF-8; compiling en_US.UTF-8"
  "$root/scripts/bootstrap.sh" locales
  mkdir -p "$data/locales"
  localedef -i en_US -c -f UTF-8 "$data/locales/en_US.UTF-8" ||
    die "localedef could not compile en_US.UTF-8"
  LOCPATH="$data/locales"
  export LOCPATH
  locale=en_US.UTF-8
  install_mo "$locale"
  peers_answer "$locale" ||
    die "the peers do not answer the expected texts (under C.UTF-8: $(cat "$build/bench/locale.log"))"
fi
say "locale $locale; gettext and ICU answer every key"

rm -rf "$results"
mkdir -p "$results"
for t in $peers $built; do
  say "running $t"
  CC_BENCH_DATA="$data" CC_BENCH_LOCALE="$locale" "$build/bench/$t" \
    --benchmark_repetitions="$repetitions" \
    --benchmark_report_aggregates_only=true \
    --benchmark_enable_random_interleaving=true \
    --benchmark_min_time="$min_time" \
    --benchmark_out="$results/$t.json" --benchmark_out_format=json \
    >"$results/$t.txt" 2>&1 || die "$t failed: see $results/$t.txt"
done

cores=$(nproc 2>/dev/null || getconf _NPROCESSORS_ONLN)
{
  cat "$results"/*.json
  if [ -n "${CC_BENCH_BASELINE:-}" ]; then
    echo '"baseline_follows": 1,'
    cat "$CC_BENCH_BASELINE"/*.json
  fi
} | awk -v cores="$cores" -v locale="$locale" -f "$root/bench/table.awk"
