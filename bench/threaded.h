// Several threads looking up at once, timed by the wall clock of the whole
// batch.
//
// Google Benchmark's own ->Threads() averages each thread's wall time; under
// a lock that lets one thread run many lookups in a row while the others
// sleep, the threads end at different times and that average makes a
// serialised lookup look faster than one thread alone. Here every
// iteration is one batch: `threads` threads each run `perThread` lookups
// from a common start, and the batch ends when the last thread ends. The
// counter "wall_per_lookup" (seconds) is the batch's wall time over all its
// lookups.
#ifndef COMMON_CLIENT_BENCH_THREADED_H_
#define COMMON_CLIENT_BENCH_THREADED_H_

#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <thread>
#include <vector>

namespace cc_bench {

// lookup(thread, i) runs one lookup; i counts that thread's lookups.
template <typename Lookup>
void RunThreaded(benchmark::State& state, int threads, std::size_t perThread, Lookup lookup) {
  std::mutex mutex;
  std::condition_variable cv;
  long generation = 0;
  int done = 0;
  bool stop = false;

  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t) {
    workers.emplace_back([&, t] {
      long seen = 0;
      // Each thread starts elsewhere in the sequence of names.
      std::size_t i = static_cast<std::size_t>(t) * 997;
      for (;;) {
        {
          std::unique_lock<std::mutex> lock(mutex);
          cv.wait(lock, [&] { return stop || generation != seen; });
          if (stop) return;
          seen = generation;
        }
        for (std::size_t k = 0; k < perThread; ++k) lookup(t, i++);
        {
          std::lock_guard<std::mutex> lock(mutex);
          ++done;
        }
        cv.notify_all();
      }
    });
  }

  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    {
      std::lock_guard<std::mutex> lock(mutex);
      done = 0;
      ++generation;
    }
    cv.notify_all();
    {
      std::unique_lock<std::mutex> lock(mutex);
      cv.wait(lock, [&] { return done == threads; });
    }
    state.SetIterationTime(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  {
    std::lock_guard<std::mutex> lock(mutex);
    stop = true;
  }
  cv.notify_all();
  for (std::thread& worker : workers) worker.join();

  state.counters["wall_per_lookup"] = benchmark::Counter(
      static_cast<double>(threads) * static_cast<double>(perThread),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

}  // namespace cc_bench

#endif  // COMMON_CLIENT_BENCH_THREADED_H_
