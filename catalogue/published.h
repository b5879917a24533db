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
// Read-copy-update with epochs: a reader marks its thread's own slot with
// the current epoch while it reads; a writer swaps the new value in, moves
// the epoch on and waits until no slot shows an older one (a grace
// period), then frees the old value. Writers are serialised by the caller
// (the catalogue's table mutex): one replace() at a time. publish() swaps
// and waits: when it returns, only the new value is alive. replace() swaps
// and hands the wait to the Replaced it returns, so that a writer can let
// its lock go before it waits.
//
// A reader takes no lock and writes nothing shared: entering and leaving a
// read section store to its thread's own slot (a cache line of its own),
// with a compiler barrier only, since a grace period makes every thread of
// the process run a full barrier (membarrier(2)); where the kernel lacks
// that, the reader runs a full fence instead. Nothing a reader does depends
// on how many Published objects it reads. Threads need no registration: a
// thread's first read takes a slot, and the thread hands it on when it
// ends. Slots are never freed.
//
// Lifetime: the pointer a Reader hands out stays valid until that Reader is
// destroyed, however often the value is replaced meanwhile; no longer.
// Readers nest. A Reader is bound to its thread: create and destroy it on
// the same one. The Published must outlive every Reader of it; its
// destructor waits for the readers inside and then frees the last value.
// While it holds a Reader a thread must not wait for another thread's
// writer that waits for readers (a publish() or the destruction of a
// Replaced), nor fork() while one runs: that writer waits for this very
// reader. It may itself publish
// (a callback made from inside a lookup may load a module): what it
// replaces is then freed after its outermost read section ends. A value
// replaced is never freed while a Reader that saw it is alive.
//
// A thread whose thread_local objects are being destroyed (a read from a
// thread_local destructor that runs after this scheme's own one, or from a
// pthread key destructor) has handed its slot on: such a Reader takes a
// slower path. It copies the owning reference to the current value under a
// mutex the writers swap under and holds that copy for its scope, so the
// value is freed only when the last such copy and the grace period are
// gone. That path takes a lock and writes a shared count, but never meets
// freed state. A read from a static destructor at exit is an ordinary read
// (or, on the main thread after its thread_local objects are gone, the
// slower one): the slots and the epoch are never destroyed.
//
// Memory ordering: everything a writer did to a value before publishing it
// happens before every read of it through a Reader that sees it (the
// pointer is stored with release and loaded with acquire, or copied under
// the mutex). Every access through a Reader happens before the value it saw
// is freed: the reader stores its slot with release (on leaving, and on
// its next entry) and the grace period reads it with acquire. A reader's
// entry (the store of its slot, then the light barrier) and the grace
// period's epoch increment (then the heavy barrier, then the scan of the
// slots) pair as a store-load fence pair: either the scan sees the entry
// and waits, or the reader's later loads see what was published before the
// increment.
#ifndef COMMON_CLIENT_CATALOGUE_PUBLISHED_H_
#define COMMON_CLIENT_CATALOGUE_PUBLISHED_H_

#include <linux/membarrier.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace oSKAcommon {
namespace catalogue_internal {

namespace published_detail {

// One reader thread's slot: the epoch it entered its outermost read
// section in, 0 outside. Slots live for the whole process (a thread that
// ends hands its slot to the next one), so a grace period never meets a
// freed one, at exit included.
struct alignas(64) ReaderSlot {
  std::atomic<std::uint64_t> epoch{0};
  std::atomic<bool> taken{false};
  ReaderSlot* next = nullptr;  // in the list of every slot; set before it is pushed
};

// Every slot ever made, newest first; pushed to, never shrunk.
inline std::atomic<ReaderSlot*> slots{nullptr};
// The current epoch: advanced by each grace period, never 0.
inline std::atomic<std::uint64_t> currentEpoch{1};
// Whether a grace period can make every thread of the process run a full
// barrier (membarrier(2), private expedited): then a reader needs only a
// compiler barrier. Decided before the first slot is taken, fixed after.
inline std::atomic<bool> asymmetric{false};

// This thread's use of the read side.
enum ReadSide : unsigned char { kUnused = 0, kLive = 1, kEnded = 2 };
struct ThreadState {
  unsigned char side = kUnused;
  unsigned nesting = 0;
  ReaderSlot* slot = nullptr;
  // Values this thread replaced while inside a read section: dropped after
  // a grace period once its outermost section ends.
  std::vector<std::shared_ptr<const void>>* deferred = nullptr;
};
// In the static TLS block (a few bytes, which every loader keeps spare for
// libraries loaded later): one access through the thread pointer, no call.
inline thread_local ThreadState thisThread __attribute__((tls_model("initial-exec")));

// Serialises grace periods, and fork() against them. Never destroyed:
// writers may run from static destructors.
inline std::mutex& GracePeriodMutex() {
  static std::mutex* const mutex = new std::mutex;
  return *mutex;
}

inline long Membarrier(int command) { return syscall(__NR_membarrier, command, 0, 0); }

// A full fence, for a kernel without membarrier(2). ThreadSanitizer does
// not model fences (GCC refuses them under -Wtsan) and needs none here: the
// orderings it checks come from the release stores and acquire loads of
// the slots; the fence stays in its build for the hardware.
#if defined(__SANITIZE_THREAD__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wtsan"
#endif
inline void FullFence() { __atomic_thread_fence(__ATOMIC_SEQ_CST); }
#if defined(__SANITIZE_THREAD__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

// Asks for the barrier of asymmetric() once; true when it can be had.
inline bool RegisterAsymmetric() {
  static const bool registered = [] {
    const long commands = Membarrier(MEMBARRIER_CMD_QUERY);
    const bool ok = commands >= 0 && (commands & MEMBARRIER_CMD_PRIVATE_EXPEDITED) != 0 &&
                    Membarrier(MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED) == 0;
    asymmetric.store(ok, std::memory_order_relaxed);
    return ok;
  }();
  return registered;
}

// The writer's half of the barrier pair of a read section's entry. Asks
// RegisterAsymmetric() itself: a writer need never have read.
inline void HeavyBarrier() {
  if (!RegisterAsymmetric()) {
    FullFence();
    return;
  }
  // Registered once, the command cannot fail but for a kernel that lost
  // it; the global form then serves, slower.
  if (Membarrier(MEMBARRIER_CMD_PRIVATE_EXPEDITED) == 0) return;
  if (Membarrier(MEMBARRIER_CMD_GLOBAL) == 0) return;
  std::abort();
}

// The reader's half.
inline void LightBarrier() {
  if (asymmetric.load(std::memory_order_relaxed)) {
    std::atomic_signal_fence(std::memory_order_seq_cst);
  } else {
    FullFence();
  }
}

// A forked child has only the thread that forked: the slots of the others
// are freed, so that a grace period in the child does not wait for them.
inline void InstallForkHandlers() {
  static const int installed =
      pthread_atfork([] { GracePeriodMutex().lock(); }, [] { GracePeriodMutex().unlock(); },
                     [] {
                       for (ReaderSlot* slot = slots.load(std::memory_order_acquire);
                            slot != nullptr; slot = slot->next) {
                         if (slot == thisThread.slot) continue;
                         slot->epoch.store(0, std::memory_order_relaxed);
                         slot->taken.store(false, std::memory_order_relaxed);
                       }
                       GracePeriodMutex().unlock();
                     });
  static_cast<void>(installed);
}

// Waits until every read section that began before has ended.
inline void WaitForReaders() {
  std::lock_guard<std::mutex> hold(GracePeriodMutex());
  const std::uint64_t target = currentEpoch.fetch_add(1, std::memory_order_acq_rel) + 1;
  // Pairs with the reader's LightBarrier: a reader whose entry this scan
  // does not see reads what was published before the epoch moved.
  HeavyBarrier();
  for (ReaderSlot* slot = slots.load(std::memory_order_acquire); slot != nullptr;
       slot = slot->next) {
    for (int round = 0;; ++round) {
      const std::uint64_t entered = slot->epoch.load(std::memory_order_acquire);
      if (entered == 0 || entered >= target) break;
      if (round < 64) {
        std::this_thread::yield();
      } else {
        std::this_thread::sleep_for(std::chrono::microseconds(round < 1024 ? 50 : 1000));
      }
    }
  }
}

// Marks the thread's read side ended, and hands its slot on, when its
// thread_local objects are destroyed. Constructed at the thread's first
// read, so it is destroyed before any thread_local object constructed
// earlier and after any constructed later.
struct ThreadEnd {
  ThreadEnd() = default;
  ThreadEnd(const ThreadEnd&) = delete;
  ThreadEnd& operator=(const ThreadEnd&) = delete;
  ~ThreadEnd() {
    ThreadState& state = thisThread;
    state.side = kEnded;
    if (state.slot != nullptr) {
      state.slot->taken.store(false, std::memory_order_release);
      state.slot = nullptr;
    }
  }
};

// The first read of a thread: a slot of its own. False once the thread's
// thread_local objects are being destroyed.
inline bool TakeSlot(ThreadState& state) {
  if (state.side == kEnded) return false;
  static thread_local ThreadEnd end;
  static_cast<void>(&end);
  RegisterAsymmetric();
  for (ReaderSlot* slot = slots.load(std::memory_order_acquire); slot != nullptr;
       slot = slot->next) {
    bool expected = false;
    if (!slot->taken.load(std::memory_order_relaxed) &&
        slot->taken.compare_exchange_strong(expected, true, std::memory_order_acquire)) {
      state.slot = slot;
      break;
    }
  }
  if (state.slot == nullptr) {
    // Lives as long as the process: grace periods read it without a lock.
    auto* slot = new ReaderSlot;
    slot->taken.store(true, std::memory_order_relaxed);
    ReaderSlot* head = slots.load(std::memory_order_relaxed);
    do {
      slot->next = head;
    } while (!slots.compare_exchange_weak(head, slot, std::memory_order_release,
                                          std::memory_order_relaxed));
    state.slot = slot;
  }
  state.side = kLive;
  return true;
}

// Drops what this thread replaced inside its read sections, after a grace
// period; called once the outermost one has ended.
inline void DropDeferred(ThreadState& state) {
  std::unique_ptr<std::vector<std::shared_ptr<const void>>> deferred(state.deferred);
  state.deferred = nullptr;
  WaitForReaders();
}

// Enters a read section; false when this thread must take the fallback
// path instead.
inline bool Enter() {
  ThreadState& state = thisThread;
  if (state.slot == nullptr && !TakeSlot(state)) return false;
  if (state.nesting++ == 0) {
    // Release, so that a grace period that reads this entry is ordered
    // after this thread's earlier sections too.
    state.slot->epoch.store(currentEpoch.load(std::memory_order_acquire),
                            std::memory_order_release);
    // The entry is seen by every grace period that could free what the
    // loads below read.
    LightBarrier();
  }
  return true;
}

inline void Leave() {
  ThreadState& state = thisThread;
  if (--state.nesting != 0) return;
  state.slot->epoch.store(0, std::memory_order_release);
  if (state.deferred != nullptr) DropDeferred(state);
}

// Drops `old` once no read section that could see it is left.
template <typename T>
void DropAfterGracePeriod(std::shared_ptr<const T> old) {
  if (old == nullptr) return;
  ThreadState& state = thisThread;
  if (state.nesting == 0) {
    WaitForReaders();
    old.reset();
    return;
  }
  // Inside a read section this thread cannot wait for readers: it is one.
  if (state.deferred == nullptr) state.deferred = new std::vector<std::shared_ptr<const void>>;
  state.deferred->push_back(std::move(old));
}

}  // namespace published_detail

template <typename T>
class Published {
 public:
  class Reader;
  class Replaced;

  // Publishes `initial` (may be null).
  explicit Published(std::unique_ptr<const T> initial) {
    published_detail::InstallForkHandlers();
    Replaced none = replace(std::move(initial));
  }

  // Waits for the readers inside; the last value is freed then, or when
  // the last reader on the fallback path that holds it ends.
  ~Published() { Replaced last = replace(nullptr); }

  Published(const Published&) = delete;
  Published& operator=(const Published&) = delete;

  // The current value, for a writer (under the writers' lock): valid until
  // that writer replaces it.
  const T* current() const { return current_.load(std::memory_order_relaxed); }

  // Makes `next` the value every reader that starts from now on reads. The
  // old one is dropped when the returned Replaced is destroyed: that waits
  // until no reader can see it, so a writer may let its lock go first and
  // wait outside it. Only one writer at a time.
  Replaced replace(std::unique_ptr<const T> next) {
    std::shared_ptr<const T> value(std::move(next));
    std::lock_guard<std::mutex> hold(ownerMutex_);
    current_.store(value.get(), std::memory_order_release);
    owner_.swap(value);
    return Replaced(std::move(value));
  }

  // replace() and the wait, at once.
  void publish(std::unique_ptr<const T> next) { Replaced old = replace(std::move(next)); }

 private:
  // What RCU readers read.
  std::atomic<const T*> current_{nullptr};
  // The same value, owned; copied by readers on the fallback path.
  mutable std::mutex ownerMutex_;
  std::shared_ptr<const T> owner_;
};

// A value replaced, dropped on destruction once no reader can see it any
// more. Inside a read section (a writer called back from a lookup) it
// cannot wait for its own section: the value is then dropped when that
// thread's outermost section ends, after a grace period.
template <typename T>
class Published<T>::Replaced {
 public:
  Replaced() = default;
  Replaced(Replaced&&) noexcept = default;
  Replaced& operator=(Replaced&& other) noexcept {
    published_detail::DropAfterGracePeriod(std::move(old_));
    old_ = std::move(other.old_);
    return *this;
  }
  ~Replaced() { published_detail::DropAfterGracePeriod(std::move(old_)); }

 private:
  friend class Published;
  explicit Replaced(std::shared_ptr<const T> old) : old_(std::move(old)) {}

  std::shared_ptr<const T> old_;
};

// A read section on one Published: the value it read stays valid for the
// Reader's scope (see Lifetime above).
template <typename T>
class Published<T>::Reader {
 public:
  explicit Reader(const Published& published) {
    if (published_detail::Enter()) {
      inSection_ = true;
      value_ = published.current_.load(std::memory_order_acquire);
      return;
    }
    try {
      std::lock_guard<std::mutex> hold(published.ownerMutex_);
      pinned_ = published.owner_;
    } catch (const std::system_error&) {
      return;  // the mutex cannot be taken: nothing is read
    }
    value_ = pinned_.get();
  }

  ~Reader() {
    if (inSection_) published_detail::Leave();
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
  const T* value_ = nullptr;
  bool inSection_ = false;
  // On the fallback path: the value read, kept alive for the scope.
  std::shared_ptr<const T> pinned_;
};

}  // namespace catalogue_internal
}  // namespace oSKAcommon

#endif  // COMMON_CLIENT_CATALOGUE_PUBLISHED_H_
