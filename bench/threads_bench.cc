// 1, 2, 4, 8 and 16 threads looking messages up at once (string form,
// random names of a group of 100), timed by the wall clock of each batch
// (threaded.h). Lookups read the index without a lock, so the wall time per
// lookup falls with the threads up to the cores the machine has free.
//   threads/string/100/threads:T/manual_time
#include <benchmark/benchmark.h>

#include <string>

#include "bench_support.h"
#include "catalogue/oSKAMsg.h"
#include "threaded.h"

namespace {

bool CheckCatalogue(std::string& why) {
  const int rc =
      oSKAcommon::oSKAMsg::instance()->init(cc_bench::kModule, cc_bench::CataloguePath(), false);
  const cc_bench::KeySet& keys = cc_bench::Keys(cc_bench::kThreadedSize);
  for (const std::string& name : keys.names) {
    if (rc != 0 || oSKAcommon::oSKAMsg::instance()->getMsg(keys.tagPath, name) !=
                       cc_bench::ExpectedText(name)) {
      why = "the catalogue does not answer " + keys.tagPath + " " + name;
      return false;
    }
  }
  return true;
}
cc_bench::StartupCheck catalogue_check("the catalogue answers every sampled name", CheckCatalogue);

void LookupString(benchmark::State& state) {
  const cc_bench::KeySet& keys = cc_bench::Keys(static_cast<int>(state.range(0)));
  cc_bench::RunThreaded(state, static_cast<int>(state.range(1)), 20000,
                        [&keys](int, std::size_t i) {
                          std::string text = oSKAcommon::oSKAMsg::instance()->getMsg(
                              keys.tagPath, keys.names[i & cc_bench::kKeyMask]);
                          benchmark::DoNotOptimize(text.data());
                        });
}

const int registered = [] {
  benchmark::internal::Benchmark* b = benchmark::RegisterBenchmark("threads/string", LookupString);
  for (int threads : cc_bench::kThreadCounts) b->Args({cc_bench::kThreadedSize, threads});
  b->ArgNames({"", "threads"})->UseManualTime();
  return 0;
}();

}  // namespace
