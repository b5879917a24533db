// Message lookup of a random existing name in a group of N messages, in all
// four forms, and a miss (the string form with a name the group lacks, which
// walks every child). Each iteration is what a caller does: the facade's
// instance(), the lookup, and freeing a returned buffer.
//   lookup/string/N  lookup/buffer/N  lookup/sget/N  lookup/wget/N
//   lookup/miss/N
// The counter "allocs" is heap allocations per lookup.
#include <string>

#include <benchmark/benchmark.h>

#include "bench_support.h"
#include "catalogue/oSKAMsg.h"

namespace {

const char kMissingName[] = "nosuchname";

oSKAcommon::oSKAMsg* Catalogue() { return oSKAcommon::oSKAMsg::instance(); }

// Loads the corpus and checks every sampled name in every form, so that a
// benchmark never times a failure path by mistake.
bool CheckCatalogue(std::string& why) {
  const int rc = Catalogue()->init(cc_bench::kModule, cc_bench::CataloguePath(), false);
  if (rc != 0) {
    why = "init of " + cc_bench::CataloguePath() + " answered " + std::to_string(rc);
    return false;
  }
  for (int size : cc_bench::kLookupSizes) {
    const cc_bench::KeySet& keys = cc_bench::Keys(size);
    for (std::size_t i = 0; i < keys.names.size(); ++i) {
      const std::string& name = keys.names[i];
      const std::string expected = cc_bench::ExpectedText(name);
      const std::wstring wideExpected(expected.begin(), expected.end());
      const std::string where = keys.tagPath + " " + name;
      if (Catalogue()->getMsg(keys.tagPath, name) != expected) {
        why = "getMsg (string) fails for " + where;
        return false;
      }
      char* text = nullptr;
      if (Catalogue()->getMsg(keys.tagPath.c_str(), name.c_str(), text) != 0 ||
          expected != text) {
        why = "getMsg (buffer) fails for " + where;
        delete[] text;
        return false;
      }
      delete[] text;
      wchar_t* wide = nullptr;
      if (Catalogue()->sgetMsg(keys.tagPath.c_str(), name.c_str(), wide) != 0 ||
          wideExpected != wide) {
        why = "sgetMsg fails for " + where;
        delete[] wide;
        return false;
      }
      delete[] wide;
      wide = nullptr;
      if (Catalogue()->wgetMsg(keys.wideTagPath.c_str(), keys.wideNames[i].c_str(), wide) != 0 ||
          wideExpected != wide) {
        why = "wgetMsg fails for " + where;
        delete[] wide;
        return false;
      }
      delete[] wide;
    }
    if (Catalogue()->getMsg(keys.tagPath, kMissingName) != kMissingName) {
      why = "a missing name is found in " + keys.tagPath;
      return false;
    }
  }
  return true;
}
cc_bench::StartupCheck catalogue_check("the catalogue answers every sampled name", CheckCatalogue);

void CountAllocs(benchmark::State& state, std::uint64_t before) {
  state.counters["allocs"] = benchmark::Counter(static_cast<double>(cc_bench::AllocCount() - before),
                                                benchmark::Counter::kAvgIterations);
}

void LookupString(benchmark::State& state) {
  const cc_bench::KeySet& keys = cc_bench::Keys(static_cast<int>(state.range(0)));
  std::size_t i = 0;
  const std::uint64_t before = cc_bench::AllocCount();
  for (auto _ : state) {
    std::string text = Catalogue()->getMsg(keys.tagPath, keys.names[i++ & cc_bench::kKeyMask]);
    benchmark::DoNotOptimize(text.data());
  }
  CountAllocs(state, before);
}

void LookupBuffer(benchmark::State& state) {
  const cc_bench::KeySet& keys = cc_bench::Keys(static_cast<int>(state.range(0)));
  std::size_t i = 0;
  const std::uint64_t before = cc_bench::AllocCount();
  for (auto _ : state) {
    char* text = nullptr;
    benchmark::DoNotOptimize(Catalogue()->getMsg(
        keys.tagPath.c_str(), keys.names[i++ & cc_bench::kKeyMask].c_str(), text));
    delete[] text;
  }
  CountAllocs(state, before);
}

void LookupSget(benchmark::State& state) {
  const cc_bench::KeySet& keys = cc_bench::Keys(static_cast<int>(state.range(0)));
  std::size_t i = 0;
  const std::uint64_t before = cc_bench::AllocCount();
  for (auto _ : state) {
    wchar_t* text = nullptr;
    benchmark::DoNotOptimize(Catalogue()->sgetMsg(
        keys.tagPath.c_str(), keys.names[i++ & cc_bench::kKeyMask].c_str(), text));
    delete[] text;
  }
  CountAllocs(state, before);
}

void LookupWget(benchmark::State& state) {
  const cc_bench::KeySet& keys = cc_bench::Keys(static_cast<int>(state.range(0)));
  std::size_t i = 0;
  const std::uint64_t before = cc_bench::AllocCount();
  for (auto _ : state) {
    wchar_t* text = nullptr;
    benchmark::DoNotOptimize(Catalogue()->wgetMsg(
        keys.wideTagPath.c_str(), keys.wideNames[i++ & cc_bench::kKeyMask].c_str(), text));
    delete[] text;
  }
  CountAllocs(state, before);
}

void LookupMiss(benchmark::State& state) {
  const cc_bench::KeySet& keys = cc_bench::Keys(static_cast<int>(state.range(0)));
  const std::string name = kMissingName;
  const std::uint64_t before = cc_bench::AllocCount();
  for (auto _ : state) {
    std::string text = Catalogue()->getMsg(keys.tagPath, name);
    benchmark::DoNotOptimize(text.data());
  }
  CountAllocs(state, before);
}

void Register() {
  for (int size : cc_bench::kLookupSizes) {
    benchmark::RegisterBenchmark("lookup/string", LookupString)->Arg(size);
    benchmark::RegisterBenchmark("lookup/buffer", LookupBuffer)->Arg(size);
    benchmark::RegisterBenchmark("lookup/sget", LookupSget)->Arg(size);
    benchmark::RegisterBenchmark("lookup/wget", LookupWget)->Arg(size);
    benchmark::RegisterBenchmark("lookup/miss", LookupMiss)->Arg(size);
  }
}
const int registered = (Register(), 0);

}  // namespace
