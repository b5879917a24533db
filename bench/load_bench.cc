// Loading a message file of N messages, against the floor of any DOM-based
// load: a bare parse of the same file with the same parser and settings.
//   load/init/N        init(module, path, true): a reload that parses the
//                      file, indexes it and replaces (so releases) the
//                      earlier document and index
//   load/bare_parse/N  the library's XML file reader with the catalogue's
//                      settings on the same file: open, parse, adopt the
//                      document, release it
//   load/compiled/N    a process's first load of a compiled file: a new
//                      table, init of the compiled file alone, the first
//                      lookup (the tables are kept, as a process keeps them)
//   load/beside/N      the same for the message file with its current
//                      compiled file beside it (the XML is read and hashed,
//                      the compiled file mapped)
//   load/xml/N         the same for the message file alone (parse, index,
//                      release the document)
//   load/hash_xml/N    floor of load/beside beyond the mapping: read the
//                      message file and hash it (XXH3-128)
// The resident memory of one loaded module of N messages, each load in a
// child process of its own so that nothing loaded before is counted:
//   load/memory_dom/N       the reader's document, kept
//   load/memory_init/N      init of the message file: its index (the
//                           document is released)
//   load/memory_compiled/N  init of the compiled file: the mapping
// with the counters rss_per_message and heap_per_message (bytes: resident
// set growth, and malloc's bytes in use).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sys/stat.h>
#include <fstream>

#include <memory>
#include <string>
#include <vector>

#define XXH_INLINE_ALL
#include <xxhash.h>

#include "bench_support.h"
#include "catalogue/oSKAMsg.h"
#include "catalogue/oSKAMsgImpl.h"
#include "platform/xmlplatform.h"

namespace {

std::string ModuleName(int size) { return "load" + std::to_string(size); }

std::uint64_t FileSize(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
}

bool CheckLoad(std::string& why) {
  for (int size : cc_bench::kLoadSizes) {
    const std::string path = cc_bench::LoadFilePath(cc_bench::DataDir(), size);
    const int rc = oSKAcommon::oSKAMsg::instance()->init(ModuleName(size), path, true);
    const std::string last = "k" + std::to_string(size - 1);
    if (rc != 0 || oSKAcommon::oSKAMsg::instance()->getMsg(ModuleName(size) + "/g", last) !=
                       cc_bench::ExpectedText(last)) {
      why = "cannot load " + path + " (" + std::to_string(rc) + ")";
      return false;
    }
  }
  if (!oSKAcommon::XmlPlatformInitialize()) {
    why = "Xerces-C does not initialise";
    return false;
  }
  return true;
}
cc_bench::StartupCheck load_check("the message files load", CheckLoad);

void Init(benchmark::State& state) {
  const int size = static_cast<int>(state.range(0));
  const std::string module = ModuleName(size);
  const std::string path = cc_bench::LoadFilePath(cc_bench::DataDir(), size);
  for (auto _ : state) {
    if (oSKAcommon::oSKAMsg::instance()->init(module, path, true) != 0) {
      state.SkipWithError("init failed");
      break;
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * FileSize(path)));
}

// Resident set size of this process, in bytes.
double ResidentBytes() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE));
}

double HeapBytes() { return static_cast<double>(mallinfo2().uordblks); }

// Runs `load` in a child process and gives the growth of its resident set
// and heap across it; false when the child failed.
template <typename Load>
bool MeasureInChild(Load load, double& rss, double& heap) {
  int fds[2];
  if (pipe(fds) != 0) return false;
  const pid_t child = fork();
  if (child < 0) return false;
  if (child == 0) {
    close(fds[0]);
    malloc_trim(0);
    const double rssBefore = ResidentBytes(), heapBefore = HeapBytes();
    double out[2] = {0, 0};
    if (load()) {
      out[0] = ResidentBytes() - rssBefore;
      out[1] = HeapBytes() - heapBefore;
    }
    const ssize_t written = write(fds[1], out, sizeof(out));
    _exit(written == static_cast<ssize_t>(sizeof(out)) && out[0] > 0 ? 0 : 1);
  }
  close(fds[1]);
  double in[2] = {0, 0};
  const ssize_t got = read(fds[0], in, sizeof(in));
  close(fds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  if (got != static_cast<ssize_t>(sizeof(in)) || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return false;
  }
  rss = in[0];
  heap = in[1];
  return true;
}

template <typename Load>
void Memory(benchmark::State& state, Load load) {
  const double messages = static_cast<double>(state.range(0));
  double rss = 0, heap = 0;
  for (auto _ : state) {
    if (!MeasureInChild(load, rss, heap)) {
      state.SkipWithError("the measured load failed");
      break;
    }
  }
  state.counters["rss_per_message"] = rss / messages;
  state.counters["heap_per_message"] = heap / messages;
}

void MemoryDom(benchmark::State& state) {
  const std::string path =
      cc_bench::LoadFilePath(cc_bench::DataDir(), static_cast<int>(state.range(0)));
  Memory(state, [&path] {
    // Kept until the child has measured and exits.
    static oSKAcommon::DOM_Document document;
    oSKAcommon::XmlParseError error;
    document = oSKAcommon::ReadXmlFile(path, oSKAcommon::XmlReadSettings(), error);
    return !document.isNull();
  });
}

// A first load as a starting process makes it: a table of its own, init
// and the first lookup. The tables stay loaded until the run ends.
void FirstLoad(benchmark::State& state, const std::string& path) {
  const int size = static_cast<int>(state.range(0));
  const std::string last = "k" + std::to_string(size - 1);
  std::vector<std::unique_ptr<oSKAcommon::oSKAMsgImpl>> kept;
  kept.reserve(static_cast<std::size_t>(state.max_iterations));
  for (auto _ : state) {
    kept.emplace_back(new oSKAcommon::oSKAMsgImpl);
    if (kept.back()->init("m", path, false) != 0 || kept.back()->getMsg("m/g", last).empty()) {
      state.SkipWithError("load failed");
      break;
    }
  }
  // Released after the timed loop.
  kept.clear();
}

void LoadCompiled(benchmark::State& state) {
  FirstLoad(state,
            cc_bench::CompiledLoadPath(cc_bench::DataDir(), static_cast<int>(state.range(0))));
}
void LoadBeside(benchmark::State& state) {
  FirstLoad(state, cc_bench::BesideLoadPath(cc_bench::DataDir(), static_cast<int>(state.range(0))));
}
void LoadXml(benchmark::State& state) {
  FirstLoad(state, cc_bench::LoadFilePath(cc_bench::DataDir(), static_cast<int>(state.range(0))));
}

void HashXml(benchmark::State& state) {
  const std::string path =
      cc_bench::LoadFilePath(cc_bench::DataDir(), static_cast<int>(state.range(0)));
  for (auto _ : state) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    std::string bytes(FileSize(path), '\0');
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = read(fd, &bytes[done], bytes.size() - done);
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    close(fd);
    benchmark::DoNotOptimize(XXH3_128bits(bytes.data(), done));
  }
}

void MemoryCompiled(benchmark::State& state) {
  const int size = static_cast<int>(state.range(0));
  const std::string path = cc_bench::CompiledLoadPath(cc_bench::DataDir(), size);
  Memory(state, [&path, size] {
    return oSKAcommon::oSKAMsg::instance()->init("memory" + std::to_string(size), path, true) == 0;
  });
}

void MemoryInit(benchmark::State& state) {
  const int size = static_cast<int>(state.range(0));
  const std::string path = cc_bench::LoadFilePath(cc_bench::DataDir(), size);
  Memory(state, [&path, size] {
    return oSKAcommon::oSKAMsg::instance()->init("memory" + std::to_string(size), path, true) == 0;
  });
}

void BareParse(benchmark::State& state) {
  const std::string path =
      cc_bench::LoadFilePath(cc_bench::DataDir(), static_cast<int>(state.range(0)));
  for (auto _ : state) {
    // The catalogue's settings are the reader's defaults.
    oSKAcommon::XmlParseError error;
    oSKAcommon::DOM_Document document =
        oSKAcommon::ReadXmlFile(path, oSKAcommon::XmlReadSettings(), error);
    if (document.isNull()) {
      state.SkipWithError("parse failed");
      break;
    }
    benchmark::DoNotOptimize(document.get());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * FileSize(path)));
}

void Register() {
  for (int size : cc_bench::kLoadSizes) {
    benchmark::RegisterBenchmark("load/init", Init)->Arg(size);
    benchmark::RegisterBenchmark("load/bare_parse", BareParse)->Arg(size);
    // A fixed count: every table stays loaded until the end of the run.
    const int count = size >= 100000 ? 20 : 1000;
    benchmark::RegisterBenchmark("load/compiled", LoadCompiled)->Arg(size)->Iterations(count);
    benchmark::RegisterBenchmark("load/beside", LoadBeside)->Arg(size)->Iterations(count);
    benchmark::RegisterBenchmark("load/xml", LoadXml)
        ->Arg(size)
        ->Iterations(size >= 100000 ? 5 : 200);
  }
  for (int size : cc_bench::kLoadSizes) {
    benchmark::RegisterBenchmark("load/hash_xml", HashXml)->Arg(size);
  }
  benchmark::RegisterBenchmark("load/memory_compiled", MemoryCompiled)
      ->Arg(cc_bench::kMemorySize)
      ->Iterations(1);
  benchmark::RegisterBenchmark("load/memory_dom", MemoryDom)
      ->Arg(cc_bench::kMemorySize)
      ->Iterations(1);
  benchmark::RegisterBenchmark("load/memory_init", MemoryInit)
      ->Arg(cc_bench::kMemorySize)
      ->Iterations(1);
}
const int registered = (Register(), 0);

}  // namespace
