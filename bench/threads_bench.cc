// 1, 2, 4 and 8 threads looking messages up at once (string form, random
// names of a group of 100). The lookup mutex serialises every catalogue
// lookup of the process, so the time per lookup (wall time over all
// lookups of all threads) cannot fall below the one-thread figure; what
// contention adds on top of it shows here.
//   threads/string/100/real_time/threads:T
#include <string>

#include <benchmark/benchmark.h>

#include "bench_support.h"
#include "catalogue/oSKAMsg.h"

namespace {

bool CheckCatalogue(std::string& why) {
  const int rc = oSKAcommon::oSKAMsg::instance()->init(cc_bench::kModule,
                                                       cc_bench::CataloguePath(), false);
  const cc_bench::KeySet& keys = cc_bench::Keys(cc_bench::kThreadedSize);
  for (const std::string& name : keys.names) {
    if (rc != 0 ||
        oSKAcommon::oSKAMsg::instance()->getMsg(keys.tagPath, name) != cc_bench::ExpectedText(name)) {
      why = "the catalogue does not answer " + keys.tagPath + " " + name;
      return false;
    }
  }
  return true;
}
cc_bench::StartupCheck catalogue_check("the catalogue answers every sampled name", CheckCatalogue);

void LookupString(benchmark::State& state) {
  const cc_bench::KeySet& keys = cc_bench::Keys(static_cast<int>(state.range(0)));
  // Each thread starts elsewhere in the sequence.
  std::size_t i = static_cast<std::size_t>(state.thread_index()) * 997;
  for (auto _ : state) {
    std::string text = oSKAcommon::oSKAMsg::instance()->getMsg(
        keys.tagPath, keys.names[i++ & cc_bench::kKeyMask]);
    benchmark::DoNotOptimize(text.data());
  }
}

const int registered = (benchmark::RegisterBenchmark("threads/string", LookupString)
                            ->Arg(cc_bench::kThreadedSize)
                            ->ThreadRange(1, 8)
                            ->UseRealTime(),
                        0);

}  // namespace
