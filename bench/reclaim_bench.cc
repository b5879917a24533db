// What the publication of the module table costs and what it keeps alive.
//   reclaim/objects/N/threads:8/manual_time
//       8 threads looking up at once (string form, random names of a group
//       of 100), each lookup on the next of N catalogue objects that hold
//       the same file: N = 1 against N = 8 shows what reading many objects
//       per thread costs (wall time per lookup, as threaded.h times it)
//   reclaim/init/M
//       a reload (init with isSync) of one module (100 groups of 10
//       messages) in an object that holds M such modules under as many
//       names: the 400th against the 1st shows whether init grows with the
//       modules loaded
//   reclaim/parked/K/T/iterations:1
//       in a child process: one object loads the 100000-message file, then
//       K reloads of it, after each of which one of T threads looks up once
//       and parks; the counter rss_ratio is the resident growth after the
//       last reload over the growth of the first load (one loaded module)
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench_support.h"
#include "catalogue/oSKAMsgImpl.h"
#include "threaded.h"

namespace {

using oSKAcommon::oSKAMsgImpl;

constexpr int kObjects = 8;
constexpr int kThreads = 8;
constexpr int kModules = 400;
constexpr int kReloads = 10;

// Objects that each hold the benchmark catalogue.
std::vector<std::unique_ptr<oSKAMsgImpl>>& Objects() {
  static std::vector<std::unique_ptr<oSKAMsgImpl>> objects;
  return objects;
}

bool CheckObjects(std::string& why) {
  const cc_bench::KeySet& keys = cc_bench::Keys(cc_bench::kThreadedSize);
  for (int n = 0; n < kObjects; ++n) {
    auto object = std::make_unique<oSKAMsgImpl>();
    if (object->init(cc_bench::kModule, cc_bench::CataloguePath(), false) != 0 ||
        object->getMsg(keys.tagPath, keys.names[0]) != cc_bench::ExpectedText(keys.names[0])) {
      why = "a catalogue object does not answer " + keys.tagPath + " " + keys.names[0];
      return false;
    }
    Objects().push_back(std::move(object));
  }
  return true;
}
cc_bench::StartupCheck objects_check("every catalogue object answers", CheckObjects);

void LookupObjects(benchmark::State& state) {
  const std::size_t objects = static_cast<std::size_t>(state.range(0));
  const cc_bench::KeySet& keys = cc_bench::Keys(cc_bench::kThreadedSize);
  cc_bench::RunThreaded(state, kThreads, 20000, [&keys, objects](int, std::size_t i) {
    std::string text =
        Objects()[i % objects]->getMsg(keys.tagPath, keys.names[i & cc_bench::kKeyMask]);
    benchmark::DoNotOptimize(text.data());
  });
}

std::string ModuleName(int n) { return "m" + std::to_string(n); }

// An object holding `modules` modules of the same grouped file.
oSKAMsgImpl& Holding(int modules) {
  static std::vector<std::unique_ptr<oSKAMsgImpl>> held(kModules + 1);
  std::unique_ptr<oSKAMsgImpl>& object = held[static_cast<std::size_t>(modules)];
  if (object == nullptr) {
    object = std::make_unique<oSKAMsgImpl>();
    const std::string path = cc_bench::GroupedFilePath(cc_bench::DataDir());
    for (int n = 0; n < modules; ++n) object->init(ModuleName(n), path, false);
  }
  return *object;
}

void InitAmong(benchmark::State& state) {
  const int modules = static_cast<int>(state.range(0));
  oSKAMsgImpl& object = Holding(modules);
  const std::string module = ModuleName(modules - 1);
  const std::string path = cc_bench::GroupedFilePath(cc_bench::DataDir());
  const std::string last = "k" + std::to_string(cc_bench::kGroupedSize - 1);
  const std::string group = "/g" + std::to_string(cc_bench::kGroupedGroups - 1);
  if (object.getMsg(module + group, last) != cc_bench::ExpectedText(last)) {
    state.SkipWithError("the last module does not answer");
    return;
  }
  for (auto _ : state) {
    if (object.init(module, path, true) != 0) {
      state.SkipWithError("init failed");
      break;
    }
  }
}

double ResidentBytes() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE));
}

// Threads that each look up once when woken and then sleep, keeping
// whatever a lookup leaves them with.
class ParkedReaders {
 public:
  ParkedReaders(oSKAMsgImpl& object, int threads) : object_(object) {
    for (int t = 0; t < threads; ++t) workers_.emplace_back([this, t] { Run(t); });
  }
  ~ParkedReaders() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    cv_.notify_all();
    for (std::thread& worker : workers_) worker.join();
  }
  ParkedReaders(const ParkedReaders&) = delete;
  ParkedReaders& operator=(const ParkedReaders&) = delete;

  // Has thread `t` look up once; returns when it has.
  bool LookUpOn(int t) {
    std::unique_lock<std::mutex> lock(mutex_);
    turn_ = t;
    answered_ = false;
    cv_.notify_all();
    cv_.wait(lock, [this] { return answered_; });
    return ok_;
  }

 private:
  void Run(int t) {
    const std::string last = "k" + std::to_string(cc_bench::kMemorySize - 1);
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      cv_.wait(lock, [this, t] { return stop_ || turn_ == t; });
      if (stop_) return;
      turn_ = -1;
      lock.unlock();
      const bool ok = object_.getMsg("big/g", last) == cc_bench::ExpectedText(last);
      lock.lock();
      ok_ = ok;
      answered_ = true;
      cv_.notify_all();
    }
  }

  oSKAMsgImpl& object_;
  std::mutex mutex_;
  std::condition_variable cv_;
  int turn_ = -1;
  bool answered_ = false;
  bool ok_ = false;
  bool stop_ = false;
  std::vector<std::thread> workers_;
};

// In the child: the resident growth after the reloads over that of the
// first load, or a negative number when a step failed.
double ParkedRatio(int reloads, int threads) {
  const std::string path = cc_bench::LoadFilePath(cc_bench::DataDir(), cc_bench::kMemorySize);
  malloc_trim(0);
  const double before = ResidentBytes();
  oSKAMsgImpl object;
  if (object.init("big", path, false) != 0) return -1;
  malloc_trim(0);
  const double one = ResidentBytes() - before;
  ParkedReaders readers(object, threads);
  for (int k = 0; k < reloads; ++k) {
    if (object.init("big", path, true) != 0 || !readers.LookUpOn(k % threads)) return -1;
  }
  malloc_trim(0);
  return (ResidentBytes() - before) / one;
}

void Parked(benchmark::State& state) {
  const int reloads = static_cast<int>(state.range(0));
  const int threads = static_cast<int>(state.range(1));
  double ratio = 0;
  for (auto _ : state) {
    int fds[2];
    if (pipe(fds) != 0) {
      state.SkipWithError("pipe failed");
      break;
    }
    const pid_t child = fork();
    if (child == 0) {
      close(fds[0]);
      const double out = ParkedRatio(reloads, threads);
      const ssize_t written = write(fds[1], &out, sizeof(out));
      _exit(written == static_cast<ssize_t>(sizeof(out)) && out > 0 ? 0 : 1);
    }
    close(fds[1]);
    double in = 0;
    const ssize_t got = child > 0 ? read(fds[0], &in, sizeof(in)) : 0;
    close(fds[0]);
    int status = 0;
    if (child > 0) waitpid(child, &status, 0);
    if (got != static_cast<ssize_t>(sizeof(in)) || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("the measured reloads failed");
      break;
    }
    ratio = in;
  }
  state.counters["rss_ratio"] = ratio;
}

void Register() {
  benchmark::internal::Benchmark* objects =
      benchmark::RegisterBenchmark("reclaim/objects", LookupObjects);
  objects->Args({1, kThreads})->Args({kObjects, kThreads});
  objects->ArgNames({"", "threads"})->UseManualTime();
  benchmark::RegisterBenchmark("reclaim/init", InitAmong)->Arg(1)->Arg(kModules);
  benchmark::RegisterBenchmark("reclaim/parked", Parked)->Args({kReloads, kThreads})->Iterations(1);
}
const int registered = (Register(), 0);

}  // namespace
