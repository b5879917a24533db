// The main() of every benchmark executable, the start-up checks it runs and
// the allocation counter.
#include <benchmark/benchmark.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "bench_support.h"

namespace cc_bench {

namespace {

thread_local std::uint64_t t_allocs = 0;

struct Check {
  const char* what;
  CheckFn fn;
};

std::vector<Check>& Checks() {
  static std::vector<Check> checks;
  return checks;
}

}  // namespace

std::uint64_t AllocCount() { return t_allocs; }

StartupCheck::StartupCheck(const char* what, CheckFn fn) { Checks().push_back({what, fn}); }

}  // namespace cc_bench

// Counting replacements of the global allocation functions. They serve the
// whole process, so allocations inside the libraries under test count too.
void* operator new(std::size_t size) {
  ++cc_bench::t_allocs;
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
  ++cc_bench::t_allocs;
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  ++cc_bench::t_allocs;
  return std::malloc(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  ++cc_bench::t_allocs;
  return std::malloc(size == 0 ? 1 : size);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

int main(int argc, char** argv) {
  // gettext translates only under a real locale; "C" returns every msgid
  // unchanged. bench/run.sh picks one that works and passes it here.
  const char* locale = std::getenv("CC_BENCH_LOCALE");
  if (locale == nullptr || *locale == '\0') locale = "C.UTF-8";
  if (std::setlocale(LC_ALL, locale) == nullptr) {
    std::fprintf(stderr, "bench: the locale %s is not available\n", locale);
    return 2;
  }
  // LANGUAGE would make gettext look in other catalogues first.
  unsetenv("LANGUAGE");
  // Progress traces off, failure traces on: a failure trace while measuring
  // means the benchmark is not measuring what it claims.
  setenv("OSKA_TRACE_LEVEL", "4", 1);
  setenv("OSKA_LANGUAGE", cc_bench::kLanguage, 1);
  setenv("OSKA_ROOT", cc_bench::DataDir().c_str(), 1);

  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  for (const cc_bench::Check& check : cc_bench::Checks()) {
    std::string why;
    if (!check.fn(why)) {
      std::fprintf(stderr, "bench: start-up check failed: %s: %s\n", check.what, why.c_str());
      return 2;
    }
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
