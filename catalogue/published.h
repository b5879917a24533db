// Published<T>: one immutable value that writers replace and readers read
// without a lock. Internal to the catalogue: not installed.
//
//   Published<Table> table(std::make_unique<const Table>());
//   {
//     Published<Table>::Reader reader(table);   // a lookup
//     if (reader.get() != nullptr) Answer(*reader);
//   }
//   table.publish(std::move(next));             // a writer, under its lock
//
// Writers are serialised by the caller (the catalogue's table mutex): at
// most one publish() or destructor runs at a time. publish() swaps the new
// value in, waits for every reader that could still see the value it
// replaced (a grace period of userspace RCU, urcu-bp flavour), and deletes
// it. So after publish() returns exactly one value is alive, plus the new
// one each reader in flight may have moved to.
//
// A reader costs no lock and no shared write: entering and leaving a read
// section touch only this thread's own counter. Threads need no
// registration; the first read of a thread registers it.
//
// Lifetime: the pointer a Reader hands out stays valid until that Reader is
// destroyed, however many values are published meanwhile; no longer. While
// it holds a Reader a thread must not publish to, or destroy, any
// Published (either would wait for its own read section: a deadlock), and
// must not wait for a thread that does. Readers nest. A Reader is bound to
// its thread: create and destroy it on the same one. The Published must
// outlive every Reader of it; its destructor waits for the readers inside
// and then deletes the last value. A reader that starts while it is being
// destroyed reads null.
//
// A thread whose own thread_local state is being torn down (a lookup from a
// thread_local destructor that runs after this scheme's own one, or from a
// pthread key destructor), and every thread once the library is being
// unloaded, cannot use its RCU state any more: such a Reader takes the
// slower path instead, holding the Published's fallback mutex for its scope
// and reading the current value under it. publish() swaps under that mutex
// and frees only what it swapped out, so that path never meets freed state.
//
// Memory ordering: everything a writer did to a value before publish()
// happens before every read of it through a Reader that sees it (the
// pointer is stored with release and loaded with acquire, or read under the
// fallback mutex). Every access through a Reader happens before the
// deletion of the value it saw (the grace period orders them; under
// ThreadSanitizer, which cannot see the RCU counters, an explicit annotation
// says so).
#ifndef COMMON_CLIENT_CATALOGUE_PUBLISHED_H_
#define COMMON_CLIENT_CATALOGUE_PUBLISHED_H_

#include <pthread.h>

#include <atomic>
#include <cassert>
#include <memory>
#include <mutex>
#include <system_error>

#include <urcu-bp.h>

#if defined(__SANITIZE_THREAD__)
#define COMMON_CLIENT_PUBLISHED_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define COMMON_CLIENT_PUBLISHED_TSAN 1
#endif
#endif
#ifndef COMMON_CLIENT_PUBLISHED_TSAN
#define COMMON_CLIENT_PUBLISHED_TSAN 0
#endif
#if COMMON_CLIENT_PUBLISHED_TSAN
#include <sanitizer/tsan_interface.h>
#endif

namespace oSKAcommon {
namespace catalogue_internal {

namespace published_detail {

// This thread's use of the read side.
enum ReadSide : unsigned char { kUnused = 0, kLive = 1, kEnded = 2 };
inline thread_local unsigned char readSide = kUnused;

// Set once the library is being unloaded (its destructors run after every
// static destructor of the program): from then on every reader takes the
// fallback path.
inline std::atomic<bool> unloading{false};
[[gnu::destructor]] inline void MarkUnloading() {
  unloading.store(true, std::memory_order_relaxed);
}

// Marks the thread's read side ended when its thread_local objects are
// destroyed. Constructed at the thread's first read, so it is destroyed
// before any thread_local object constructed earlier and after any
// constructed later.
struct ThreadEnd {
  ThreadEnd() = default;
  ThreadEnd(const ThreadEnd&) = delete;
  ThreadEnd& operator=(const ThreadEnd&) = delete;
  ~ThreadEnd() { readSide = kEnded; }
};

// Whether this thread may enter an RCU read section now.
inline bool ReadSideUsable() {
  const unsigned char side = readSide;
  if (side == kEnded) return false;
  if (side == kUnused) {
    static thread_local ThreadEnd end;
    static_cast<void>(&end);
    readSide = kLive;
  }
  return !unloading.load(std::memory_order_relaxed);
}

// A forked child keeps the registry of its parent's readers; without these
// handlers a grace period in the child would wait for threads it does not
// have.
inline void InstallForkHandlers() {
  static const int installed =
      pthread_atfork(urcu_bp_before_fork, urcu_bp_after_fork_parent, urcu_bp_after_fork_child);
  static_cast<void>(installed);
}

}  // namespace published_detail

template <typename T>
class Published {
 public:
  class Reader;

  // Publishes `initial` (may be null).
  explicit Published(std::unique_ptr<const T> initial) : current_(initial.release()) {
    published_detail::InstallForkHandlers();
  }

  // Waits for the readers inside, then deletes the current value.
  ~Published() { Retire(Swap(nullptr)); }

  Published(const Published&) = delete;
  Published& operator=(const Published&) = delete;

  // The current value, for a writer (under the writers' lock): valid until
  // that writer publishes.
  const T* current() const { return current_.load(std::memory_order_relaxed); }

  // Replaces the value, waits until no reader can see the old one and
  // deletes it. Only one writer at a time; never inside a read section.
  void publish(std::unique_ptr<const T> next) { Retire(Swap(next.release())); }

 private:
  const T* Swap(const T* next) {
    std::lock_guard<std::mutex> hold(fallback_);
    return current_.exchange(next, std::memory_order_acq_rel);
  }

  void Retire(const T* old) {
    if (old == nullptr) return;
    assert(!urcu_bp_read_ongoing() && "publish() or ~Published() inside a read section");
    urcu_bp_synchronize_rcu();
#if COMMON_CLIENT_PUBLISHED_TSAN
    __tsan_acquire(&current_);
#endif
    delete old;
  }

  std::atomic<const T*> current_;
  // Held by a reader on the fallback path for its scope, and by a writer
  // while it swaps.
  mutable std::mutex fallback_;
};

// A read section on one Published: the value it read stays valid for the
// Reader's scope (see Lifetime above).
template <typename T>
class Published<T>::Reader {
 public:
  explicit Reader(const Published& published) : published_(published) {
    if (published_detail::ReadSideUsable()) {
      urcu_bp_read_lock();
      inSection_ = true;
      value_ = published_.current_.load(std::memory_order_acquire);
      return;
    }
    try {
      fallback_ = std::unique_lock<std::mutex>(published_.fallback_);
      value_ = published_.current_.load(std::memory_order_acquire);
    } catch (const std::system_error&) {
      // The mutex cannot be taken: nothing is read.
    }
  }

  ~Reader() {
    if (!inSection_) return;
#if COMMON_CLIENT_PUBLISHED_TSAN
    __tsan_release(const_cast<std::atomic<const T*>*>(&published_.current_));
#endif
    urcu_bp_read_unlock();
  }

  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;

  // The value read; null only while the Published is being destroyed, or
  // when the fallback mutex cannot be taken.
  const T* get() const { return value_; }
  const T& operator*() const { return *value_; }
  const T* operator->() const { return value_; }

  // Whether this reader took the fallback path.
  bool fellBack() const { return !inSection_; }

 private:
  const Published& published_;
  const T* value_ = nullptr;
  bool inSection_ = false;
  std::unique_lock<std::mutex> fallback_;
};

}  // namespace catalogue_internal
}  // namespace oSKAcommon

#endif  // COMMON_CLIENT_CATALOGUE_PUBLISHED_H_
