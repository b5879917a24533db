// Parameter and group lists of a node with N children, each iteration
// including the caller's delete of the returned list:
//   lists/getMsgSeq/N    the `param` children p<N> as a ParamList
//   lists/getMsgGroups/N the named children s<N> as a StringSeq
// Both copy every name (and value) into CORBA strings by their contract, so
// "allocs" grows with N.
#include <benchmark/benchmark.h>

#include <string>

#include "bench_support.h"
#include "catalogue/oSKAMsg.h"

namespace {

// The check and the benchmarks use this one instance, so what CheckLists() loads is what gets
// measured.
oSKAcommon::oSKAMsg* Catalogue() { return oSKAcommon::oSKAMsg::instance(); }

// ListPath("p", 10) gives "bench/p10"; the prefixes must match the groups that WriteCatalogue()
// writes.
std::string ListPath(const char* prefix, int size) {
  return std::string(cc_bench::kModule) + "/" + prefix + std::to_string(size);
}

// Besides checking, this loads the module that the benchmarks read, as they never call init
// themselves.
bool CheckLists(std::string& why) {
  const int rc = Catalogue()->init(cc_bench::kModule, cc_bench::CataloguePath(), false);
  if (rc != 0) {
    why = "init of " + cc_bench::CataloguePath() + " answered " + std::to_string(rc);
    return false;
  }
  for (int size : cc_bench::kListSizes) {
    oSKAcommon::ParamList* list = nullptr;
    // The && order matters: the length is read only after the call succeeded and returned a list.
    // The loop below then indexes only a list of the expected length.
    bool ok = Catalogue()->getMsgSeq(ListPath("p", size), list) == 0 && list != nullptr &&
              list->length() == static_cast<CORBA::ULong>(size);
    for (int i = 0; ok && i < size; ++i) {
      const std::string name = "k" + std::to_string(i);
      // The casts turn the CORBA string members into plain C strings, so that std::string compares
      // their characters. Position i must hold k<i>, so the order is checked too.
      ok = name == static_cast<const char*>((*list)[i].name) &&
           cc_bench::ExpectedText(name) == static_cast<const char*>((*list)[i].value);
    }
    // Deleting before ok is tested frees the list on the failure path as well; deleting null does
    // nothing.
    delete list;
    if (!ok) {
      why = "getMsgSeq does not list the " + std::to_string(size) + " parameters";
      return false;
    }
    oSKAcommon::StringSeq* groups = nullptr;
    ok = Catalogue()->getMsgGroups(ListPath("s", size), groups) == 0 && groups != nullptr &&
         groups->length() == static_cast<CORBA::ULong>(size);
    for (int i = 0; ok && i < size; ++i) {
      ok = "k" + std::to_string(i) == static_cast<const char*>((*groups)[i]);
    }
    delete groups;
    if (!ok) {
      why = "getMsgGroups does not list the " + std::to_string(size) + " groups";
      return false;
    }
  }
  return true;
}
// The constructor adds the check to a function-local static list, so registration works in
// whatever order the object files are initialised.
cc_bench::StartupCheck lists_check("the catalogue lists every child", CheckLists);

// kAvgIterations divides the difference by the iteration count: 5000 allocations over 1000
// iterations show as 5.
void CountAllocs(benchmark::State& state, std::uint64_t before) {
  state.counters["allocs"] = benchmark::Counter(
      static_cast<double>(cc_bench::AllocCount() - before), benchmark::Counter::kAvgIterations);
}

void GetMsgSeq(benchmark::State& state) {
  const std::string path = ListPath("p", static_cast<int>(state.range(0)));
  // Taken after the path is built, so that the path's own allocations are not counted.
  const std::uint64_t before = cc_bench::AllocCount();
  for (auto _ : state) {
    oSKAcommon::ParamList* list = nullptr;
    benchmark::DoNotOptimize(Catalogue()->getMsgSeq(path, list));
    delete list;
  }
  CountAllocs(state, before);
}

void GetMsgGroups(benchmark::State& state) {
  const std::string path = ListPath("s", static_cast<int>(state.range(0)));
  const std::uint64_t before = cc_bench::AllocCount();
  for (auto _ : state) {
    // Starts as null on every pass, because the previous list has been deleted.
    oSKAcommon::StringSeq* groups = nullptr;
    benchmark::DoNotOptimize(Catalogue()->getMsgGroups(path, groups));
    delete groups;
  }
  CountAllocs(state, before);
}

void Register() {
  for (int size : cc_bench::kListSizes) {
    // Arg(size) is what the benchmark reads back as state.range(0), and it becomes the /N at the
    // end of the name.
    benchmark::RegisterBenchmark("lists/getMsgSeq", GetMsgSeq)->Arg(size);
    benchmark::RegisterBenchmark("lists/getMsgGroups", GetMsgGroups)->Arg(size);
  }
}
// Register() returns void, so the comma expression supplies the 0. The initialiser runs during
// static initialisation, before main() runs the registered benchmarks.
const int registered = (Register(), 0);

}  // namespace
