// The peers on the same keys: glibc's gettext (dcgettext on the .mo that
// msgfmt compiled from bench.po, msgctxt = group, msgid = name) and ICU
// resource bundles (one table per group in the bundle genrb compiled from
// bench.txt). Their names mirror the catalogue benchmarks' so that
// bench/run.sh can pair them:
//   lookup/gettext/N, lookup/icu/N          a random existing name
//   lookup/gettext_miss/N, lookup/icu_miss/N  a name the group lacks
//   lists/icu/N                             every key and string of a table
//   threads/gettext/N/threads:T, threads/icu/N/threads:T
//                                           the lookup on 1 to 16 threads at
//                                           once (threaded.h)
//   load/gettext_open/N, load/icu_open/N    a process's first use of a
//                                           catalogue of N messages: bind
//                                           and look up (gettext), open the
//                                           bundle and look up (ICU). Each
//                                           iteration opens a file of its
//                                           own name (a link to the same
//                                           file), since both keep what
//                                           they opened for the process
//   lookup/spread_gettext/N, lookup/spread_icu/N
//                                           every message of a catalogue of
//                                           N, in a pseudo-random order
#include <benchmark/benchmark.h>
#include <libintl.h>
#include <unicode/ures.h>
#include <unicode/ustring.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "bench_support.h"
#include "threaded.h"

namespace {

using benchmark::IterationCount;

const char kMissingName[] = "nosuchname";

UResourceBundle* Bundle() {
  static UResourceBundle* bundle = [] {
    UErrorCode status = U_ZERO_ERROR;
    const std::string package = cc_bench::DataDir() + "/icu/";
    UResourceBundle* b = ures_openDirect(package.c_str(), "bench", &status);
    if (U_FAILURE(status)) {
      ures_close(b);
      return static_cast<UResourceBundle*>(nullptr);
    }
    return b;
  }();
  return bundle;
}

const char* Gettext(const std::string& key) {
  return dcgettext(cc_bench::kGettextDomain, key.c_str(), LC_MESSAGES);
}

std::string Narrow(const UChar* text, int32_t length) {
  std::string out(static_cast<size_t>(length) * 3 + 1, '\0');
  int32_t written = 0;
  UErrorCode status = U_ZERO_ERROR;
  u_strToUTF8(&out[0], static_cast<int32_t>(out.size()), &written, text, length, &status);
  out.resize(U_SUCCESS(status) ? static_cast<size_t>(written) : 0);
  return out;
}

// Every name of every group, not only the sampled ones: a peer that answers
// wrongly for any key would make the comparison meaningless.
bool CheckPeers(std::string& why) {
  if (bindtextdomain(cc_bench::kGettextDomain, (cc_bench::DataDir() + "/locale").c_str()) ==
      nullptr) {
    why = "bindtextdomain failed";
    return false;
  }
  if (Bundle() == nullptr) {
    why = "cannot open the ICU bundle in " + cc_bench::DataDir() + "/icu";
    return false;
  }
  for (int size : cc_bench::kLookupSizes) {
    const std::string group = "g" + std::to_string(size);
    UErrorCode status = U_ZERO_ERROR;
    UResourceBundle* table = ures_getByKey(Bundle(), group.c_str(), nullptr, &status);
    if (U_FAILURE(status)) {
      why = "ICU has no table " + group;
      ures_close(table);
      return false;
    }
    for (int i = 0; i < size; ++i) {
      const std::string name = "k" + std::to_string(i);
      const std::string expected = cc_bench::MessageText(i);
      const std::string key = group + '\004' + name;
      const char* text = Gettext(key);
      if (std::strcmp(text, expected.c_str()) != 0) {
        why = "gettext answers \"" + std::string(text) + "\" for " + group + "/" + name +
              " (is the locale real and the .mo in place?)";
        ures_close(table);
        return false;
      }
      int32_t length = 0;
      const UChar* value = ures_getStringByKey(table, name.c_str(), &length, &status);
      if (U_FAILURE(status) || Narrow(value, length) != expected) {
        why = "ICU does not answer \"" + expected + "\" for " + group + "/" + name;
        ures_close(table);
        return false;
      }
    }
    ures_close(table);
  }
  return true;
}
cc_bench::StartupCheck peers_check("gettext and ICU answer every key", CheckPeers);

void GettextLookup(benchmark::State& state) {
  const cc_bench::KeySet& keys = cc_bench::Keys(static_cast<int>(state.range(0)));
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(Gettext(keys.gettextKeys[i++ & cc_bench::kKeyMask]));
  }
}

void GettextMiss(benchmark::State& state) {
  const cc_bench::KeySet& keys = cc_bench::Keys(static_cast<int>(state.range(0)));
  const std::string key = keys.group + '\004' + kMissingName;
  for (auto _ : state) benchmark::DoNotOptimize(Gettext(key));
}

// One lookup as an ICU user writes it: the group's table into a reused
// fill-in object, then the string by key.
void IcuLookup(benchmark::State& state) {
  const cc_bench::KeySet& keys = cc_bench::Keys(static_cast<int>(state.range(0)));
  UErrorCode status = U_ZERO_ERROR;
  UResourceBundle* table = ures_getByKey(Bundle(), keys.group.c_str(), nullptr, &status);
  std::size_t i = 0;
  for (auto _ : state) {
    status = U_ZERO_ERROR;
    ures_getByKey(Bundle(), keys.group.c_str(), table, &status);
    int32_t length = 0;
    benchmark::DoNotOptimize(
        ures_getStringByKey(table, keys.names[i++ & cc_bench::kKeyMask].c_str(), &length, &status));
  }
  ures_close(table);
}

void IcuMiss(benchmark::State& state) {
  const cc_bench::KeySet& keys = cc_bench::Keys(static_cast<int>(state.range(0)));
  UErrorCode status = U_ZERO_ERROR;
  UResourceBundle* table = ures_getByKey(Bundle(), keys.group.c_str(), nullptr, &status);
  for (auto _ : state) {
    status = U_ZERO_ERROR;
    ures_getByKey(Bundle(), keys.group.c_str(), table, &status);
    int32_t length = 0;
    benchmark::DoNotOptimize(ures_getStringByKey(table, kMissingName, &length, &status));
  }
  ures_close(table);
}

// The nearest thing ICU has to a parameter list: walk a table and read
// every key and string (pointers into the bundle; nothing is copied).
void IcuList(benchmark::State& state) {
  const std::string group = "g" + std::to_string(state.range(0));
  UErrorCode status = U_ZERO_ERROR;
  UResourceBundle* table = ures_getByKey(Bundle(), group.c_str(), nullptr, &status);
  for (auto _ : state) {
    status = U_ZERO_ERROR;
    ures_getByKey(Bundle(), group.c_str(), table, &status);
    ures_resetIterator(table);
    while (ures_hasNext(table)) {
      const char* key = nullptr;
      int32_t length = 0;
      benchmark::DoNotOptimize(ures_getNextString(table, &length, &key, &status));
      benchmark::DoNotOptimize(key);
    }
  }
  ures_close(table);
}

void GettextThreads(benchmark::State& state) {
  const cc_bench::KeySet& keys = cc_bench::Keys(static_cast<int>(state.range(0)));
  cc_bench::RunThreaded(
      state, static_cast<int>(state.range(1)), 20000, [&keys](int, std::size_t i) {
        benchmark::DoNotOptimize(Gettext(keys.gettextKeys[i & cc_bench::kKeyMask]));
      });
}

// Each thread has a fill-in object of its own; the bundle is shared.
void IcuThreads(benchmark::State& state) {
  const cc_bench::KeySet& keys = cc_bench::Keys(static_cast<int>(state.range(0)));
  const int threads = static_cast<int>(state.range(1));
  std::vector<UResourceBundle*> tables;
  for (int t = 0; t < threads; ++t) {
    UErrorCode status = U_ZERO_ERROR;
    tables.push_back(ures_getByKey(Bundle(), keys.group.c_str(), nullptr, &status));
  }
  cc_bench::RunThreaded(state, threads, 20000, [&keys, &tables](int t, std::size_t i) {
    UErrorCode status = U_ZERO_ERROR;
    ures_getByKey(Bundle(), keys.group.c_str(), tables[t], &status);
    int32_t length = 0;
    benchmark::DoNotOptimize(ures_getStringByKey(
        tables[t], keys.names[i & cc_bench::kKeyMask].c_str(), &length, &status));
  });
  for (UResourceBundle* table : tables) ures_close(table);
}

// Links named for each opening, made before anything is measured: the
// gettext catalogue tree and the ICU package directory below $data/open.
constexpr int kOpensPerSize = 8000;
std::string OpenDir() { return cc_bench::DataDir() + "/open"; }
std::string OpenName(int size, int j) {
  return "d" + std::to_string(j) + "_" + std::to_string(size);
}

bool MakeLinks(std::string& why) {
  const char* locale = std::getenv("CC_BENCH_LOCALE");
  const std::string messages =
      OpenDir() + "/" + (locale != nullptr ? locale : "C.UTF-8") + "/LC_MESSAGES";
  const std::string icu = OpenDir() + "/icu";
  for (const std::string& dir :
       {OpenDir(), OpenDir() + "/" + (locale != nullptr ? locale : "C.UTF-8"), messages, icu}) {
    ::mkdir(dir.c_str(), 0755);
  }
  // The links' targets, absolute: a relative one would be read from the
  // link's own directory.
  char* real = ::realpath(cc_bench::DataDir().c_str(), nullptr);
  if (real == nullptr) {
    why = "no data directory " + cc_bench::DataDir();
    return false;
  }
  const std::string data = real;
  std::free(real);
  for (int size : cc_bench::kLoadSizes) {
    const std::string mo = cc_bench::LoadMoDir(data) + "/load_" + std::to_string(size) + ".mo";
    const std::string res = data + "/icu/load_" + std::to_string(size) + ".res";
    for (int j = 0; j < kOpensPerSize; ++j) {
      const std::string name = OpenName(size, j);
      if ((::symlink(mo.c_str(), (messages + "/" + name + ".mo").c_str()) != 0 &&
           errno != EEXIST) ||
          (::symlink(res.c_str(), (icu + "/" + name + ".res").c_str()) != 0 && errno != EEXIST)) {
        why = "cannot link " + name + " in " + OpenDir();
        return false;
      }
    }
  }
  const std::string spread =
      cc_bench::LoadMoDir(data) + "/load_" + std::to_string(cc_bench::kSpreadSize) + ".mo";
  if (::symlink(spread.c_str(), (messages + "/cc_spread.mo").c_str()) != 0 && errno != EEXIST) {
    why = "cannot link cc_spread.mo";
    return false;
  }
  return true;
}
cc_bench::StartupCheck links_check("the load files of the peers are linked", MakeLinks);

// The next name of `size` to open, or "" when all are used.
std::string NextOpen(int size) {
  static std::map<int, int> used;
  const int j = used[size]++;
  return j < kOpensPerSize ? OpenName(size, j) : std::string();
}

void GettextOpen(benchmark::State& state) {
  const int size = static_cast<int>(state.range(0));
  const std::string key = "g\004k" + std::to_string(size - 1);
  const std::string dir = OpenDir();
  std::vector<std::string> domains;
  for (IterationCount i = 0; i < state.max_iterations; ++i) domains.push_back(NextOpen(size));
  std::size_t next = 0;
  for (auto _ : state) {
    const std::string& domain = domains[next++];
    if (domain.empty()) {
      state.SkipWithError("out of names to open");
      break;
    }
    bindtextdomain(domain.c_str(), dir.c_str());
    const char* text = dcgettext(domain.c_str(), key.c_str(), LC_MESSAGES);
    if (text == key.c_str()) {
      state.SkipWithError("gettext does not translate");
      break;
    }
    benchmark::DoNotOptimize(text);
  }
}

void IcuOpen(benchmark::State& state) {
  const int size = static_cast<int>(state.range(0));
  const std::string name = "k" + std::to_string(size - 1);
  const std::string package = OpenDir() + "/icu/";
  std::vector<std::string> bundles;
  for (IterationCount i = 0; i < state.max_iterations; ++i) bundles.push_back(NextOpen(size));
  std::vector<UResourceBundle*> opened;
  opened.reserve(bundles.size() * 2);
  std::size_t next = 0;
  for (auto _ : state) {
    const std::string& bundle = bundles[next++];
    UErrorCode status = U_ZERO_ERROR;
    UResourceBundle* b = ures_openDirect(package.c_str(), bundle.c_str(), &status);
    UResourceBundle* table = ures_getByKey(b, "g", nullptr, &status);
    int32_t length = 0;
    const UChar* text = ures_getStringByKey(table, name.c_str(), &length, &status);
    if (bundle.empty() || U_FAILURE(status)) {
      state.SkipWithError("ICU does not open the bundle");
      break;
    }
    benchmark::DoNotOptimize(text);
    opened.push_back(table);
    opened.push_back(b);
  }
  for (UResourceBundle* b : opened) ures_close(b);
}

void GettextSpread(benchmark::State& state) {
  const std::vector<std::string>& names = cc_bench::SpreadNames(static_cast<int>(state.range(0)));
  static const bool bound = bindtextdomain("cc_spread", OpenDir().c_str()) != nullptr;
  benchmark::DoNotOptimize(bound);
  std::vector<std::string> keys;
  for (const std::string& name : names) keys.push_back("g\004" + name);
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(dcgettext("cc_spread", keys[i].c_str(), LC_MESSAGES));
    if (++i == keys.size()) i = 0;
  }
}

void IcuSpread(benchmark::State& state) {
  const int size = static_cast<int>(state.range(0));
  const std::vector<std::string>& names = cc_bench::SpreadNames(size);
  UErrorCode status = U_ZERO_ERROR;
  const std::string package = cc_bench::DataDir() + "/icu/";
  UResourceBundle* bundle =
      ures_openDirect(package.c_str(), ("load_" + std::to_string(size)).c_str(), &status);
  UResourceBundle* table = ures_getByKey(bundle, "g", nullptr, &status);
  if (U_FAILURE(status)) state.SkipWithError("ICU does not open the bundle");
  std::size_t i = 0;
  for (auto _ : state) {
    status = U_ZERO_ERROR;
    ures_getByKey(bundle, "g", table, &status);
    int32_t length = 0;
    benchmark::DoNotOptimize(ures_getStringByKey(table, names[i].c_str(), &length, &status));
    if (++i == names.size()) i = 0;
  }
  ures_close(table);
  ures_close(bundle);
}

void Register() {
  for (int size : cc_bench::kLoadSizes) {
    const int count = size >= 100000 ? 20 : 1000;
    benchmark::RegisterBenchmark("load/gettext_open", GettextOpen)->Arg(size)->Iterations(count);
    benchmark::RegisterBenchmark("load/icu_open", IcuOpen)->Arg(size)->Iterations(count);
  }
  benchmark::RegisterBenchmark("lookup/spread_gettext", GettextSpread)->Arg(cc_bench::kSpreadSize);
  benchmark::RegisterBenchmark("lookup/spread_icu", IcuSpread)->Arg(cc_bench::kSpreadSize);
  for (int size : cc_bench::kLookupSizes) {
    benchmark::RegisterBenchmark("lookup/gettext", GettextLookup)->Arg(size);
    benchmark::RegisterBenchmark("lookup/icu", IcuLookup)->Arg(size);
    benchmark::RegisterBenchmark("lookup/gettext_miss", GettextMiss)->Arg(size);
    benchmark::RegisterBenchmark("lookup/icu_miss", IcuMiss)->Arg(size);
  }
  for (int size : cc_bench::kListSizes) {
    benchmark::RegisterBenchmark("lists/icu", IcuList)->Arg(size);
  }
  benchmark::internal::Benchmark* gettext =
      benchmark::RegisterBenchmark("threads/gettext", GettextThreads);
  benchmark::internal::Benchmark* icu = benchmark::RegisterBenchmark("threads/icu", IcuThreads);
  for (int threads : cc_bench::kThreadCounts) {
    gettext->Args({cc_bench::kThreadedSize, threads});
    icu->Args({cc_bench::kThreadedSize, threads});
  }
  gettext->ArgNames({"", "threads"})->UseManualTime();
  icu->ArgNames({"", "threads"})->UseManualTime();
}
const int registered = (Register(), 0);

}  // namespace
