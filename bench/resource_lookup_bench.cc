// Lookups of a random existing key in tables of N keys, against a bare
// std::map::find under an uncontended mutex:
//   reslookup/GetResString/N   the registry (oSkaGetResString): a pointer to
//                              the stored value
//   reslookup/getResource/N    the locale table (one group of N keys): a
//                              copy of the value, by its contract
//   reslookup/getResourceW/N   the same, widened
//   reslookup/bare_find/N      lock, find, unlock; a pointer (the map read
//                              from the registry's file)
//   reslookup/bare_find_copy/N lock, find, copy, unlock; the floor of any
//                              lookup that returns a copy
#include <benchmark/benchmark.h>

#include <fstream>
#include <map>
#include <mutex>
#include <string>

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

void Trim(std::string& s) {
  static const char kBlanks[] = " \t\n\v\f\r";
  const std::size_t last = s.find_last_not_of(kBlanks);
  s.erase(last == std::string::npos ? 0 : last + 1);
  s.erase(0, s.find_first_not_of(kBlanks));
}

// The registry's file read into a bare map the bare way, so that its nodes
// lie in memory as a reader's allocations leave them, as the registry's do.
std::map<std::string, std::string> BareTable(int size) {
  std::map<std::string, std::string> table;
  std::ifstream in(cc_bench::TextResourcePath(cc_bench::DataDir(), size));
  std::string line;
  while (std::getline(in, line)) {
    Trim(line);
    const std::size_t eq = line.find('=');
    if (line.empty() || line[0] == '#' || eq == std::string::npos) continue;
    std::string key = line.substr(0, eq);
    std::string value = line.substr(eq + 1);
    Trim(key);
    Trim(value);
    table.emplace(std::move(key), std::move(value));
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
