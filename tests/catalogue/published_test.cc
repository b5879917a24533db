// Published<T>: what a reader may rely on, in every order of construction
// and destruction, and what a writer frees.
#include "catalogue/published.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>
#include "testutil/testutil.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

namespace {

using testutil::Gate;

using oSKAcommon::catalogue_internal::Published;

// A value that knows how many of its kind are alive, and whether one was
// destroyed while a reader still held it.
struct Counted {
  explicit Counted(int v) : value(v) { live.fetch_add(1); }
  ~Counted() {
    if (held.load() == this) freedWhileHeld.store(true);
    value = -1;
    live.fetch_sub(1);
  }
  Counted(const Counted&) = delete;
  Counted& operator=(const Counted&) = delete;

  int value;
  static std::atomic<int> live;
  static std::atomic<const Counted*> held;
  static std::atomic<bool> freedWhileHeld;
};
std::atomic<int> Counted::live{0};
std::atomic<const Counted*> Counted::held{nullptr};
std::atomic<bool> Counted::freedWhileHeld{false};

std::unique_ptr<const Counted> Value(int v) { return std::make_unique<const Counted>(v); }

int Read(const Published<Counted>& published) {
  Published<Counted>::Reader reader(published);
  return reader.get() != nullptr ? reader->value : -2;
}

class PublishedTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Counted::held.store(nullptr);
    Counted::freedWhileHeld.store(false);
    baseline_ = Counted::live.load();
  }
  void TearDown() override { EXPECT_FALSE(Counted::freedWhileHeld.load()); }
  int alive() const { return Counted::live.load() - baseline_; }

 private:
  int baseline_ = 0;
};

TEST_F(PublishedTest, PublishWaitsForTheReaderInsideAndFreesWhatItReplaced) {
  Published<Counted> published(Value(1));
  Gate entered, leave;
  std::thread reader([&] {
    Published<Counted>::Reader read(published);
    Counted::held.store(read.get());
    entered.open();
    leave.wait();
    EXPECT_EQ(read->value, 1);
    Counted::held.store(nullptr);
  });
  entered.wait();
  std::atomic<bool> published2{false};
  std::thread writer([&] {
    published.publish(Value(2));
    published2.store(true);
  });
  // The writer swaps at once: a new reader sees 2 while the old reader
  // still holds 1, and both values are alive.
  while (Read(published) != 2) std::this_thread::yield();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(published2.load());
  EXPECT_EQ(alive(), 2);
  leave.open();
  reader.join();
  writer.join();
  EXPECT_EQ(alive(), 1);
}

// Threads that read once and then sleep keep nothing alive: a cache of
// what each last read would keep one value per thread.
TEST_F(PublishedTest, ParkedReadersKeepNoReplacedValue) {
  Published<Counted> published(Value(0));
  constexpr int kThreads = 8;
  std::vector<std::unique_ptr<Gate>> done(kThreads), finish(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    done[t] = std::make_unique<Gate>();
    finish[t] = std::make_unique<Gate>();
  }
  for (int t = 0; t < kThreads; ++t) {
    published.publish(Value(t + 1));
    threads.emplace_back([&, t] {
      EXPECT_EQ(Read(published), t + 1);
      done[t]->open();
      finish[t]->wait();
    });
    done[t]->wait();
    EXPECT_EQ(alive(), 1) << "after reload " << t;
  }
  for (int t = 0; t < kThreads; ++t) finish[t]->open();
  for (std::thread& thread : threads) thread.join();
}

// Rows: how many objects each thread reads round-robin.
TEST_F(PublishedTest, ThreadsReadMoreObjectsThanAnyCacheHolds) {
  for (int objects : {1, 5, 64}) {
    std::vector<std::unique_ptr<Published<Counted>>> all;
    for (int n = 0; n < objects; ++n) {
      all.push_back(std::make_unique<Published<Counted>>(Value(n * 1000)));
    }
    std::atomic<bool> stop{false};
    std::atomic<int> wrong{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 4; ++t) {
      readers.emplace_back([&] {
        for (int i = 0; !stop.load() || i < 1000; ++i) {
          const int n = i % objects;
          const int seen = Read(*all[static_cast<std::size_t>(n)]);
          if (seen / 1000 != n) wrong.fetch_add(1);
        }
      });
    }
    for (int round = 1; round < 50; ++round) {
      for (int n = 0; n < objects; ++n)
        all[static_cast<std::size_t>(n)]->publish(Value(n * 1000 + round));
    }
    stop.store(true);
    for (std::thread& reader : readers) reader.join();
    EXPECT_EQ(wrong.load(), 0) << objects << " objects";
    EXPECT_EQ(alive(), objects) << objects << " objects";
  }
}

// Rows: whether the thread that reads the new object also read the old one.
TEST_F(PublishedTest, AnObjectAtTheAddressOfADestroyedOneReadsItsOwnValue) {
  for (bool sameThread : {true, false}) {
    alignas(Published<Counted>) unsigned char storage[sizeof(Published<Counted>)];
    auto* first = new (storage) Published<Counted>(Value(1));
    EXPECT_EQ(Read(*first), 1);
    first->~Published();
    auto* second = new (storage) Published<Counted>(Value(2));
    ASSERT_EQ(static_cast<void*>(first), static_cast<void*>(second));
    int seen = 0;
    if (sameThread) {
      seen = Read(*second);
    } else {
      std::thread([&] { seen = Read(*second); }).join();
    }
    EXPECT_EQ(seen, 2) << (sameThread ? "same thread" : "other thread");
    second->~Published();
    EXPECT_EQ(alive(), 0);
  }
}

TEST_F(PublishedTest, DestructionWaitsForTheReadersInside) {
  auto published = std::make_unique<Published<Counted>>(Value(7));
  Gate entered, leave;
  std::thread reader([&] {
    Published<Counted>::Reader read(*published);
    Counted::held.store(read.get());
    entered.open();
    leave.wait();
    EXPECT_EQ(read->value, 7);
    Counted::held.store(nullptr);
  });
  entered.wait();
  std::atomic<bool> destroyed{false};
  std::thread destroyer([&] {
    published.reset();
    destroyed.store(true);
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(destroyed.load());
  EXPECT_EQ(alive(), 1);
  leave.open();
  reader.join();
  destroyer.join();
  EXPECT_EQ(alive(), 0);
}

TEST_F(PublishedTest, NestedReadersAndAPublishFromInsideOne) {
  Published<Counted> outer(Value(1)), inner(Value(10));
  {
    Published<Counted>::Reader a(outer);
    Counted::held.store(a.get());
    {
      Published<Counted>::Reader b(inner);
      EXPECT_EQ(b->value, 10);
      // A writer called back from inside a read: it cannot wait for its own
      // section, so what it replaces outlives the section.
      outer.publish(Value(2));
      EXPECT_EQ(Read(outer), 2);
    }
    EXPECT_EQ(a->value, 1);
    EXPECT_EQ(alive(), 3);
    Counted::held.store(nullptr);
  }
  EXPECT_EQ(alive(), 2);
}

TEST_F(PublishedTest, ThousandsOfShortLivedThreadsAgainstAWriter) {
  Published<Counted> published(Value(0));
  std::atomic<bool> stop{false};
  std::atomic<int> wrong{0};
  std::thread writer([&] {
    for (int v = 1; !stop.load(); ++v) published.publish(Value(v));
  });
  for (int wave = 0; wave < 250; ++wave) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 16; ++t) {
      threads.emplace_back([&] {
        if (Read(published) < 0) wrong.fetch_add(1);
      });
    }
    for (std::thread& thread : threads) thread.join();
  }
  stop.store(true);
  writer.join();
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_EQ(alive(), 1);
}

// --- Reads while thread_local objects are destroyed -----------------------

// Reads `published` in its destructor and records what it saw.
struct LateReader {
  const Published<Counted>* published = nullptr;
  int* seen = nullptr;
  bool* fellBack = nullptr;
  ~LateReader() {
    if (published == nullptr) return;
    Published<Counted>::Reader reader(*published);
    *seen = reader.get() != nullptr ? reader->value : -2;
    *fellBack = reader.fellBack();
  }
};

// Rows: the thread_local object made before the thread's first read (so
// destroyed after the read side's own thread_local state), or after it.
TEST_F(PublishedTest, ReadsFromThreadLocalDestructorsInEitherOrder) {
  struct Row {
    bool beforeFirstRead;
    bool expectFallback;
  };
  for (const Row& row : {Row{true, true}, Row{false, false}}) {
    Published<Counted> published(Value(1));
    int seen = 0;
    bool fellBack = false;
    std::thread([&] {
      thread_local LateReader late;
      if (row.beforeFirstRead) late.published = &published;
      EXPECT_EQ(Read(published), 1);
      // Another thread reloads before this one ends.
      std::thread([&] { published.publish(Value(2)); }).join();
      if (!row.beforeFirstRead) {
        // Made after the first read, destroyed before the read side's state.
        thread_local LateReader later;
        later.published = &published;
        later.seen = &seen;
        later.fellBack = &fellBack;
      } else {
        late.seen = &seen;
        late.fellBack = &fellBack;
      }
    }).join();
    EXPECT_EQ(seen, 2) << row.beforeFirstRead;
    EXPECT_EQ(fellBack, row.expectFallback) << row.beforeFirstRead;
    // Writers still get their grace periods: no slot was left marked.
    published.publish(Value(3));
    EXPECT_EQ(Read(published), 3);
    EXPECT_EQ(alive(), 1);
  }
}

// A reader on the slower path keeps what it read even when the value is
// replaced and the Published destroyed meanwhile.
TEST_F(PublishedTest, AFallbackReaderKeepsItsValueAcrossReplacement) {
  auto published = std::make_unique<Published<Counted>>(Value(1));
  std::thread([&] {
    struct Holder {
      Published<Counted>* published;
      ~Holder() {
        Published<Counted>::Reader reader(*published);
        EXPECT_TRUE(reader.fellBack());
        Counted::held.store(reader.get());
        published->publish(Value(2));
        EXPECT_EQ(reader->value, 1);
        Counted::held.store(nullptr);
      }
    };
    thread_local Holder holder{published.get()};
    static_cast<void>(Read(*published));
  }).join();
  EXPECT_EQ(Read(*published), 2);
  published.reset();
  EXPECT_EQ(alive(), 0);
}

// --- Exit ------------------------------------------------------------------

// Runs `body` in a forked child process, which then ends at once (_exit:
// the parent's other threads, which the child lacks, have state that exit()
// would tear down); the child's exit status.
template <typename Body>
int InChild(Body body) {
  const pid_t child = fork();
  if (child == 0) {
    body();
    _exit(0);
  }
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Reads at exit, from a static destructor and from the main thread's
// thread_local destructors, after another thread published; exits 3 when
// one reads a wrong value.
[[noreturn]] void ExitAfterReads(bool mainThreadRead) {
  // Never destroyed: it must outlive the static reader below.
  static Published<Counted>* const published = new Published<Counted>(Value(1));
  struct AtExit {
    ~AtExit() {
      if (Read(*published) != 2) std::_Exit(3);
    }
  };
  static AtExit atExit;
  struct MainThreadEnd {
    ~MainThreadEnd() {
      if (Read(*published) != 2) std::_Exit(3);
    }
  };
  thread_local MainThreadEnd mainThreadEnd;
  if (mainThreadRead && Read(*published) != 1) std::_Exit(3);
  std::thread([] { published->publish(Value(2)); }).join();
  std::exit(0);
}

// In a fresh re-executed child that leaves through exit(). Rows: whether
// the main thread read before.
TEST_F(PublishedTest, ReadsFromStaticAndThreadLocalDestructorsAtExit) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (bool mainThreadRead : {false, true}) {
    EXPECT_EXIT(ExitAfterReads(mainThreadRead), ::testing::ExitedWithCode(0), "")
        << (mainThreadRead ? "main thread read first" : "no read before exit");
  }
}

// A child forked while another thread is inside a read section can still
// publish: the section belongs to a thread the child does not have.
TEST_F(PublishedTest, AChildForkedDuringAReadCanPublish) {
  Published<Counted> published(Value(1));
  Gate entered, leave;
  std::thread reader([&] {
    Published<Counted>::Reader read(published);
    entered.open();
    leave.wait();
  });
  entered.wait();
  const int status = InChild([&] {
    published.publish(Value(2));
    if (Read(published) != 2) std::_Exit(3);
  });
  leave.open();
  reader.join();
  EXPECT_EQ(status, 0);
}

}  // namespace
