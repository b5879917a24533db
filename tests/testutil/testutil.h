// Shared helpers of the tests: a temporary directory that removes itself,
// file writing, environment variables set for one scope, and collectors for
// the trace client and the output sink.
#ifndef COMMON_CLIENT_TESTS_TESTUTIL_H_
#define COMMON_CLIENT_TESTS_TESTUTIL_H_

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

namespace testutil {

// A fresh directory under $TMPDIR (or /tmp), removed with its contents.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // path() + "/" + relative.
  std::string file(const std::string& relative) const;
  // Writes `contents` to path() + "/" + relative (parent folders made) and
  // returns the full path.
  std::string write(const std::string& relative, const std::string& contents) const;

 private:
  std::string path_;
};

// Writes `contents` to `path` byte for byte, making parent folders.
void WriteFile(const std::string& path, const std::string& contents);

// Sets (or with `unset`, unsets) an environment variable for one scope.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value);
  explicit ScopedEnv(const char* name);  // unsets
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  bool had_;
  std::string old_;
};

struct TraceRecord {
  int level;
  int selector;
  std::string text;
};

// Collects every trace of the process while alive, with all levels enabled;
// restores the default sink and level afterwards.
class TraceCollector {
 public:
  TraceCollector();
  ~TraceCollector();
  std::vector<TraceRecord> records() const;
  void clear();

 private:
  mutable std::mutex mu_;
  std::vector<TraceRecord> records_;
  int old_level_;
};

struct OutputRecord {
  std::string text;
  int a;
  int b;
};

// Collects everything passed to oSkaOutputString while alive.
class OutputCollector {
 public:
  OutputCollector();
  ~OutputCollector();
  std::vector<OutputRecord> records() const;
  void clear();

 private:
  mutable std::mutex mu_;
  std::vector<OutputRecord> records_;
};

// A gate that threads wait at until another thread opens it.
class Gate {
 public:
  void open() {
    std::lock_guard<std::mutex> lock(mutex_);
    open_ = true;
    cv_.notify_all();
  }
  void wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    cv_.wait(lock, [this] { return open_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool open_ = false;
};

}  // namespace testutil

#endif  // COMMON_CLIENT_TESTS_TESTUTIL_H_
