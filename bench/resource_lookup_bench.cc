// Lookups of a random existing key in tables of N keys, against a bare
// std::map::find under an uncontended mutex:
//   reslookup/GetResString/N   the registry (oSkaGetResString): a pointer to
//                              the stored value
//   reslookup/getResource/N    the locale table (one group of N keys): a
//                              copy of the value, by its contract
//   reslookup/getResourceW/N   the same, widened
//   reslookup/bare_find/N      lock, find, unlock; a pointer
//   reslookup/bare_find_copy/N lock, find, copy, unlock; the floor of any
//                              lookup that returns a copy
#include <map>
#include <mutex>
#include <string>

#include <benchmark/benchmark.h>

#include "bench_support.h"
#include "locale/oSKAResMgr.h"
#include "registry/oSkaResMgr.h"

namespace {

bool CheckTables(std::string& why) {
  const std::string path =
      cc_bench::TextResourcePath(cc_bench::DataDir(), cc_bench::kResourceLookupSize);
  if (oSkaAddResFileWithAbsolute(path) != 1) {
    why = "cannot add " + path;
    return false;
  }
  if (!oSKAcommon::oSKAResMgr::instance()->initialize(cc_bench::kLocaleFile)) {
    why = std::string("cannot load the locale file ") + cc_bench::kLocaleFile + " below " +
          cc_bench::DataDir();
    return false;
  }
  for (const std::string& name : cc_bench::Keys(cc_bench::kResourceLookupSize).names) {
    const std::string expected = cc_bench::ExpectedText(name);
    const std::string* value = oSkaGetResString(name);
    if (value == nullptr || *value != expected) {
      why = "the registry does not give " + name;
      return false;
    }
    if (oSKAcommon::oSKAResMgr::instance()->getResource(cc_bench::kLocaleGroup, name) != expected) {
      why = "the locale table does not give " + name;
      return false;
    }
  }
  return true;
}
cc_bench::StartupCheck tables_check("the registry and the locale table answer every key",
                                    CheckTables);

void GetResString(benchmark::State& state) {
  const cc_bench::KeySet& keys = cc_bench::Keys(static_cast<int>(state.range(0)));
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(oSkaGetResString(keys.names[i++ & cc_bench::kKeyMask]));
  }
}

void GetResource(benchmark::State& state) {
  const cc_bench::KeySet& keys = cc_bench::Keys(static_cast<int>(state.range(0)));
  const std::string group = cc_bench::kLocaleGroup;
  std::size_t i = 0;
  for (auto _ : state) {
    std::string value = oSKAcommon::oSKAResMgr::instance()->getResource(
        group, keys.names[i++ & cc_bench::kKeyMask]);
    benchmark::DoNotOptimize(value.data());
  }
}

void GetResourceW(benchmark::State& state) {
  const cc_bench::KeySet& keys = cc_bench::Keys(static_cast<int>(state.range(0)));
  const std::string group = cc_bench::kLocaleGroup;
  std::size_t i = 0;
  for (auto _ : state) {
    std::wstring value = oSKAcommon::oSKAResMgr::instance()->getResourceW(
        group, keys.names[i++ & cc_bench::kKeyMask]);
    benchmark::DoNotOptimize(value.data());
  }
}

std::map<std::string, std::string> BareTable(int size) {
  std::map<std::string, std::string> table;
  for (int i = 0; i < size; ++i) {
    const std::string name = "k" + std::to_string(i);
    table.emplace(name, cc_bench::ExpectedText(name));
  }
  return table;
}

void BareFind(benchmark::State& state) {
  const int size = static_cast<int>(state.range(0));
  const cc_bench::KeySet& keys = cc_bench::Keys(size);
  const std::map<std::string, std::string> table = BareTable(size);
  std::mutex mutex;
  std::size_t i = 0;
  for (auto _ : state) {
    const std::string* value = nullptr;
    {
      std::lock_guard<std::mutex> lock(mutex);
      auto it = table.find(keys.names[i++ & cc_bench::kKeyMask]);
      if (it != table.end()) value = &it->second;
    }
    benchmark::DoNotOptimize(value);
  }
}

void BareFindCopy(benchmark::State& state) {
  const int size = static_cast<int>(state.range(0));
  const cc_bench::KeySet& keys = cc_bench::Keys(size);
  const std::map<std::string, std::string> table = BareTable(size);
  std::mutex mutex;
  std::size_t i = 0;
  for (auto _ : state) {
    std::string value;
    {
      std::lock_guard<std::mutex> lock(mutex);
      auto it = table.find(keys.names[i++ & cc_bench::kKeyMask]);
      if (it != table.end()) value = it->second;
    }
    benchmark::DoNotOptimize(value.data());
  }
}

void Register() {
  const int size = cc_bench::kResourceLookupSize;
  benchmark::RegisterBenchmark("reslookup/GetResString", GetResString)->Arg(size);
  benchmark::RegisterBenchmark("reslookup/getResource", GetResource)->Arg(size);
  benchmark::RegisterBenchmark("reslookup/getResourceW", GetResourceW)->Arg(size);
  benchmark::RegisterBenchmark("reslookup/bare_find", BareFind)->Arg(size);
  benchmark::RegisterBenchmark("reslookup/bare_find_copy", BareFindCopy)->Arg(size);
}
const int registered = (Register(), 0);

}  // namespace
