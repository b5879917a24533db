// The catalogue's lookups in every order of construction and destruction:
// from thread_local and static destructors, on more objects than a cache
// would hold, on an object at a reused address, on an object being
// destroyed, and what replaced documents keep alive.
#include <gtest/gtest.h>
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "catalogue/oSKAMsg.h"
#include "catalogue/oSKAMsgImpl.h"
#include "catalogue_fixture.h"
#include "platform/TraceClient.h"
#include "testutil/testutil.h"

namespace {

using testutil::Gate;

using cattest::MessageFile;
using oSKAcommon::oSKAMsg;
using oSKAcommon::oSKAMsgImpl;
using oSKAcommon::TraceClient;

// A module "m" whose message m/g/text reads `text`.
std::string TextFile(const std::string& text) {
  return MessageFile("<group name=\"g\"><msg name=\"text\">" + text + "</msg></group>");
}

std::string TextOf(oSKAMsgImpl& impl, const std::string& module) {
  return impl.getMsg(module + "/g", "text");
}
std::string FacadeText(const std::string& module) {
  return oSKAMsg::instance()->getMsg(module + "/g", "text");
}

// Runs `body` in a re-executed child process (a fresh one: no lookup ran
// in it before) that then removes the fixture's files and leaves through
// exit(), so that the thread_local destructors of its main thread and the
// static destructors run. The child exits with 3 when a check in them
// fails, 4 when a load fails, 5 when memory is not bounded.
template <typename Body>
void ExpectCleanExit(const testutil::TempDir& dir, Body body) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        body();
        std::filesystem::remove_all(dir.path());
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

class CatalogueLifetimeTest : public ::testing::Test {
 protected:
  testutil::TempDir dir_;
};

// A thread uses the facade and several other objects, then looks up on yet
// another one from a thread_local destructor. Rows: that object made before
// the thread's first lookup (its destructor runs after the read side's own
// thread_local state is gone) or after it.
TEST_F(CatalogueLifetimeTest, LateLookupFromAThreadLocalDestructorLeavesEveryLookupAnswering) {
  const std::string a = dir_.write("a.xml", TextFile("first"));
  const std::string b = dir_.write("b.xml", TextFile("second"));
  ASSERT_EQ(0, oSKAMsg::instance()->init("late", a, true));
  for (bool madeFirst : {true, false}) {
    std::vector<std::unique_ptr<oSKAMsgImpl>> others;
    for (int n = 0; n < 6; ++n) {
      others.push_back(std::make_unique<oSKAMsgImpl>());
      ASSERT_EQ(0, others.back()->init("m", n % 2 == 0 ? a : b, false));
    }
    std::string late;
    std::thread([&] {
      struct LateLookup {
        oSKAMsgImpl* impl = nullptr;
        std::string* out = nullptr;
        ~LateLookup() {
          if (impl != nullptr) *out = TextOf(*impl, "m") + "/" + FacadeText("late");
        }
      };
      thread_local LateLookup before;
      EXPECT_EQ(FacadeText("late"), "first");
      for (int n = 0; n < 5; ++n) {
        EXPECT_EQ(TextOf(*others[static_cast<std::size_t>(n)], "m"),
                  n % 2 == 0 ? "first" : "second");
      }
      thread_local LateLookup after;
      LateLookup& lateLookup = madeFirst ? before : after;
      lateLookup.impl = others[5].get();
      lateLookup.out = &late;
    }).join();
    EXPECT_EQ(late, "second/first") << madeFirst;
    // Every later lookup, from any thread, still answers.
    EXPECT_EQ(FacadeText("late"), "first");
    std::thread([] { EXPECT_EQ(FacadeText("late"), "first"); }).join();
    for (int n = 0; n < 6; ++n) {
      EXPECT_EQ(TextOf(*others[static_cast<std::size_t>(n)], "m"), n % 2 == 0 ? "first" : "second");
    }
    // And a reload still gets its grace period and answers.
    ASSERT_EQ(0, oSKAMsg::instance()->init("late", b, true));
    EXPECT_EQ(FacadeText("late"), "second");
    ASSERT_EQ(0, oSKAMsg::instance()->init("late", a, true));
  }
}

// Lookups from the thread_local destructors of a thread and from a static
// destructor at exit, after another thread reloaded the module: each sees
// the reloaded document. Rows: whether the main thread looked up before.
TEST_F(CatalogueLifetimeTest, LookupsAtThreadEndAndAtExitAfterAReload) {
  const std::string a = dir_.write("a.xml", TextFile("first"));
  const std::string b = dir_.write("b.xml", TextFile("second"));
  for (bool mainLooksUp : {false, true}) {
    ExpectCleanExit(dir_, [&] {
      static std::string reloaded;
      reloaded = b;
      if (oSKAMsg::instance()->init("exit", a, true) != 0) std::_Exit(4);
      static oSKAMsgImpl* const own = new oSKAMsgImpl;
      if (own->init("m", a, true) != 0) std::_Exit(4);
      struct AtExit {
        ~AtExit() {
          if (FacadeText("exit") != "second" || TextOf(*own, "m") != "second") std::_Exit(3);
        }
      };
      static AtExit atExit;
      struct MainThreadEnd {
        ~MainThreadEnd() {
          if (FacadeText("exit") != "second") std::_Exit(3);
        }
      };
      thread_local MainThreadEnd mainThreadEnd;
      if (mainLooksUp && FacadeText("exit") != "first") std::_Exit(3);
      Gate looked, reloadedGate;
      std::thread worker([&] {
        struct WorkerEnd {
          ~WorkerEnd() {
            if (FacadeText("exit") != "second" || TextOf(*own, "m") != "second") std::_Exit(3);
          }
        };
        thread_local WorkerEnd workerEnd;
        if (FacadeText("exit") != "first" || TextOf(*own, "m") != "first") std::_Exit(3);
        looked.open();
        reloadedGate.wait();
      });
      looked.wait();
      std::thread([] {
        if (oSKAMsg::instance()->init("exit", reloaded, true) != 0 ||
            own->init("m", reloaded, true) != 0) {
          std::_Exit(4);
        }
      }).join();
      reloadedGate.open();
      worker.join();
    });
  }
}

// Each of many objects answers its own document to threads reading them
// all round-robin while a writer reloads them.
TEST_F(CatalogueLifetimeTest, ThreadsReadMoreObjectsThanAnyCacheHolds) {
  constexpr int kObjects = 16;
  std::vector<std::unique_ptr<oSKAMsgImpl>> objects;
  std::vector<std::string> files[2];
  for (int n = 0; n < kObjects; ++n) {
    for (int v = 0; v < 2; ++v) {
      files[v].push_back(dir_.write("o" + std::to_string(n) + "_" + std::to_string(v) + ".xml",
                                    TextFile(std::to_string(n) + "." + std::to_string(v))));
    }
    objects.push_back(std::make_unique<oSKAMsgImpl>());
    ASSERT_EQ(0, objects.back()->init("m", files[0].back(), false));
  }
  std::atomic<bool> stop{false};
  std::atomic<int> wrong{0};
  std::vector<std::thread> readers;
  for (int t = 0; t < 4; ++t) {
    readers.emplace_back([&] {
      for (int i = 0; !stop.load() || i < 2000; ++i) {
        const int n = i % kObjects;
        const std::string text = TextOf(*objects[static_cast<std::size_t>(n)], "m");
        if (text != std::to_string(n) + ".0" && text != std::to_string(n) + ".1")
          wrong.fetch_add(1);
      }
    });
  }
  for (int round = 1; round <= 10; ++round) {
    for (int n = 0; n < kObjects; ++n) {
      ASSERT_EQ(0, objects[static_cast<std::size_t>(n)]->init(
                       "m", files[round % 2][static_cast<std::size_t>(n)], true));
    }
  }
  stop.store(true);
  for (std::thread& reader : readers) reader.join();
  EXPECT_EQ(wrong.load(), 0);
}

// An object made where a destroyed one was answers its own document, on the
// thread that used the old one and on another.
TEST_F(CatalogueLifetimeTest, AnObjectAtAReusedAddressAnswersItsOwnDocument) {
  const std::string a = dir_.write("a.xml", TextFile("first"));
  const std::string b = dir_.write("b.xml", TextFile("second"));
  alignas(oSKAMsgImpl) unsigned char storage[sizeof(oSKAMsgImpl)];
  auto* first = new (storage) oSKAMsgImpl;
  ASSERT_EQ(0, first->init("old", a, false));
  EXPECT_EQ(TextOf(*first, "old"), "first");
  first->~oSKAMsgImpl();
  auto* second = new (storage) oSKAMsgImpl;
  ASSERT_EQ(0, second->init("new", b, false));
  EXPECT_EQ(TextOf(*second, "new"), "second");
  EXPECT_EQ(TextOf(*second, "old"), "text");
  std::thread([&] { EXPECT_EQ(TextOf(*second, "new"), "second"); }).join();
  second->~oSKAMsgImpl();
}

// Runs `onMissing` inside a lookup of a module that is not loaded: the
// lookup traces from inside its read of the table.
class MissingModuleHook {
 public:
  explicit MissingModuleHook(std::function<void()> onMissing) {
    TraceClient* client = TraceClient::Instance();
    oldLevel_ = client->minLevel();
    client->setMinLevel(0);
    client->setSink([onMissing](int, int, const std::string& text) {
      if (text.find("moduleName=absent not load") != std::string::npos) onMissing();
    });
  }
  ~MissingModuleHook() {
    TraceClient::Instance()->setSink(nullptr);
    TraceClient::Instance()->setMinLevel(oldLevel_);
  }
  MissingModuleHook(const MissingModuleHook&) = delete;
  MissingModuleHook& operator=(const MissingModuleHook&) = delete;

 private:
  int oldLevel_;
};

TEST_F(CatalogueLifetimeTest, DestructionWaitsForALookupInside) {
  const std::string a = dir_.write("a.xml", TextFile("first"));
  auto impl = std::make_unique<oSKAMsgImpl>();
  ASSERT_EQ(0, impl->init("m", a, false));
  Gate inside, leave;
  MissingModuleHook hook([&] {
    inside.open();
    leave.wait();
  });
  std::thread reader([&] { EXPECT_EQ(impl->getMsg("absent/g", "text"), "text"); });
  inside.wait();
  std::atomic<bool> destroyed{false};
  std::thread destroyer([&] {
    impl.reset();
    destroyed.store(true);
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(destroyed.load());
  leave.open();
  reader.join();
  destroyer.join();
  EXPECT_TRUE(destroyed.load());
}

// A trace callback made from inside a lookup may load a module into the
// same object; the lookup ends, and the module answers after.
TEST_F(CatalogueLifetimeTest, InitFromInsideALookupLoadsWithoutDeadlock) {
  const std::string a = dir_.write("a.xml", TextFile("first"));
  oSKAMsgImpl impl;
  ASSERT_EQ(0, impl.init("m", a, false));
  int loaded = -1;
  {
    MissingModuleHook hook([&] {
      if (loaded == -1) loaded = impl.init("absent", a, false);
    });
    EXPECT_EQ(impl.getMsg("absent/g", "text"), "text");
  }
  EXPECT_EQ(loaded, 0);
  EXPECT_EQ(TextOf(impl, "absent"), "first");
  EXPECT_EQ(TextOf(impl, "m"), "first");
}

TEST_F(CatalogueLifetimeTest, ThousandsOfShortLivedThreadsAgainstReloads) {
  const std::string a = dir_.write("a.xml", TextFile("first"));
  const std::string b = dir_.write("b.xml", TextFile("second"));
  ASSERT_EQ(0, oSKAMsg::instance()->init("short", a, true));
  std::atomic<bool> stop{false};
  std::atomic<int> wrong{0};
  std::thread writer([&] {
    for (int i = 0; !stop.load(); ++i) oSKAMsg::instance()->init("short", i % 2 ? a : b, true);
  });
  for (int wave = 0; wave < 200; ++wave) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 16; ++t) {
      threads.emplace_back([&] {
        const std::string text = FacadeText("short");
        if (text != "first" && text != "second") wrong.fetch_add(1);
      });
    }
    for (std::thread& thread : threads) thread.join();
  }
  stop.store(true);
  writer.join();
  EXPECT_EQ(wrong.load(), 0);
}

// --- Memory ------------------------------------------------------------------

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kResidentMeasurable = false;  // the sanitizers keep freed memory
#else
constexpr bool kResidentMeasurable = true;
#endif

double ResidentBytes() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE));
}

// A module of `messages` messages in one group, texts of non-ASCII words.
std::string LargeFile(int messages, const std::string& tag) {
  std::string body = "<group name=\"g\"><msg name=\"text\">" + tag + "</msg>";
  for (int i = 0; i < messages; ++i) {
    body += "<msg name=\"k" + std::to_string(i) +
            "\">Verbindung \xC3\xBC"
            "ber Netz \xE2\x80\x94 Stra\xC3\x9F"
            "e " +
            std::to_string(i) + "</msg>";
  }
  return MessageFile(body + "</group>");
}

// Threads that each look up once when woken and then sleep.
class ParkedReaders {
 public:
  ParkedReaders(oSKAMsgImpl& impl, int threads) : impl_(impl) {
    for (int t = 0; t < threads; ++t) workers_.emplace_back([this, t] { run(t); });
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

  // Has thread `t` look up once; its answer.
  std::string lookUpOn(int t) {
    std::unique_lock<std::mutex> lock(mutex_);
    turn_ = t;
    answered_ = false;
    cv_.notify_all();
    cv_.wait(lock, [this] { return answered_; });
    return answer_;
  }

 private:
  void run(int t) {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      cv_.wait(lock, [this, t] { return stop_ || turn_ == t; });
      if (stop_) return;
      turn_ = -1;
      lock.unlock();
      std::string answer = TextOf(impl_, "big");
      lock.lock();
      answer_ = std::move(answer);
      answered_ = true;
      cv_.notify_all();
    }
  }

  oSKAMsgImpl& impl_;
  std::mutex mutex_;
  std::condition_variable cv_;
  int turn_ = -1;
  bool answered_ = false;
  std::string answer_;
  bool stop_ = false;
  std::vector<std::thread> workers_;
};

// Ten reloads, after each of which another of eight threads looks up and
// parks; then the object is destroyed while they still sleep. Resident
// memory, measured in a child process of its own: at most twice one loaded
// document after the reloads, and back near the start once destroyed.
TEST_F(CatalogueLifetimeTest, ParkedReadersKeepNoReplacedDocument) {
  const std::string files[2] = {dir_.write("big_a.xml", LargeFile(40000, "A")),
                                dir_.write("big_b.xml", LargeFile(40000, "B"))};
  ExpectCleanExit(dir_, [&] {
    malloc_trim(0);
    const double start = ResidentBytes();
    auto impl = std::make_unique<oSKAMsgImpl>();
    if (impl->init("big", files[0], false) != 0) std::_Exit(4);
    malloc_trim(0);
    const double one = ResidentBytes() - start;
    double afterReloads = 0;
    {
      ParkedReaders readers(*impl, 8);
      for (int k = 1; k <= 10; ++k) {
        if (impl->init("big", files[k % 2], true) != 0) std::_Exit(4);
        if (readers.lookUpOn(k % 8) != (k % 2 ? "B" : "A")) std::_Exit(3);
      }
      malloc_trim(0);
      afterReloads = ResidentBytes() - start;
      impl.reset();
      malloc_trim(0);
      const double destroyed = ResidentBytes() - start;
      if (kResidentMeasurable &&
          (afterReloads > 2 * one + (8 << 20) || destroyed > one / 2 + (8 << 20))) {
        std::fprintf(stderr, "one document %.0f, after reloads %.0f, destroyed %.0f\n", one,
                     afterReloads, destroyed);
        std::_Exit(5);
      }
    }
  });
}

}  // namespace
