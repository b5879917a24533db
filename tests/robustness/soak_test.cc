// Concurrency soak: every service used from many threads at once for a
// bounded time (OSKA_SOAK_SECONDS, default 3), with each answer checked
// against the versions of the files that could have been loaded.
//
// At once: message lookups in all six forms, from readers that run in
// parallel (the catalogue makes them wait only for a running init), while a
// module is reloaded with isSync alternating two good files and a malformed
// one; text and XML resource files added, looked up and removed; the locale
// table initialised and read; other modules loaded into and read from a
// second oSKAMsgImpl; a writer reloading several more objects against
// readers that read them all round-robin. A
// watchdog aborts the process, naming the threads that stopped making
// progress, instead of letting a deadlock hang CI.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "catalogue/msgcodes.h"
#include "catalogue/oSKAMsg.h"
#include "catalogue/oSKAMsgImpl.h"
#include "locale/oSKAResMgr.h"
#include "platform/TraceClient.h"
#include "platform/commutil.h"
#include "platform/oskataskmgr.h"
#include "registry/oSkaResMgr.h"
#include "testutil/testutil.h"

namespace {

using oSKAcommon::kMsgFailure;
using oSKAcommon::kMsgLoadFailed;
using oSKAcommon::kMsgSuccess;
using oSKAcommon::oSKAMsg;
using oSKAcommon::oSKAMsgImpl;
using oSKAcommon::oSKAResMgr;
using Clock = std::chrono::steady_clock;

constexpr int kMessages = 12;

int SoakSeconds() {
  const char* s = std::getenv("OSKA_SOAK_SECONDS");
  int n = (s != nullptr) ? std::atoi(s) : 0;
  return n > 0 ? n : 3;
}

// One good version of the reloaded module: its texts, parameters and groups
// all carry the version's tag, and the two versions differ in length too, so
// a mixture of the two is never mistaken for either.
struct Version {
  std::string tag;
  int groups;

  std::string text(int i) const { return tag + " text of message " + std::to_string(i); }
  std::string param(int i) const { return tag + "-value-" + std::to_string(i); }
  std::string group(int i) const { return tag + "-group-" + std::to_string(i); }
  int params() const { return groups + 1; }
  // Every named child but the params: the messages, then the groups.
  std::vector<std::string> groupList() const {
    std::vector<std::string> list;
    for (int i = 0; i < kMessages; ++i) list.push_back("m" + std::to_string(i));
    for (int i = 0; i < groups; ++i) list.push_back(group(i));
    return list;
  }

  std::string file() const {
    std::string s = "<catalogue>\n <alarm name=\"alarm\">\n";
    for (int i = 0; i < kMessages; ++i) {
      s += "  <msg name=\"m" + std::to_string(i) + "\">" + text(i) + "</msg>\n";
    }
    for (int i = 0; i < params(); ++i) {
      s += "  <param name=\"p" + std::to_string(i) + "\">" + param(i) + "</param>\n";
    }
    for (int i = 0; i < groups; ++i) s += "  <group name=\"" + group(i) + "\"/>\n";
    return s + " </alarm>\n</catalogue>\n";
  }
};

// Collects the failures of all threads; the test reports them at the end.
class Failures {
 public:
  void add(const std::string& what) {
    count_.fetch_add(1);
    std::lock_guard<std::mutex> lock(mu_);
    if (first_.size() < 20) first_.push_back(what);
  }
  int count() const { return count_.load(); }
  std::vector<std::string> first() {
    std::lock_guard<std::mutex> lock(mu_);
    return first_;
  }

 private:
  std::atomic<int> count_{0};
  std::mutex mu_;
  std::vector<std::string> first_;
};

#define SOAK_CHECK(cond, what)                    \
  do {                                            \
    if (!(cond)) failures.add(std::string(what)); \
  } while (0)

// Aborts the process when the workers are not done by the deadline, naming
// each worker and how many rounds it finished.
class Watchdog {
 public:
  struct Worker {
    std::string name;
    std::atomic<long> rounds{0};
  };

  Watchdog(std::vector<Worker>& workers, std::chrono::seconds limit)
      : workers_(workers), thread_([this, limit] { watch(limit); }) {}
  ~Watchdog() {
    {
      std::lock_guard<std::mutex> lock(mu_);
      done_ = true;
    }
    cv_.notify_all();
    thread_.join();
  }

 private:
  void watch(std::chrono::seconds limit) {
    std::unique_lock<std::mutex> lock(mu_);
    if (cv_.wait_for(lock, limit, [this] { return done_; })) return;
    std::fprintf(stderr, "soak: the workers did not finish within %ld s (deadlock or hang):\n",
                 static_cast<long>(limit.count()));
    for (const auto& w : workers_) {
      std::fprintf(stderr, "  %-16s %ld rounds\n", w.name.c_str(), w.rounds.load());
    }
    std::fflush(stderr);
    std::abort();
  }

  std::vector<Worker>& workers_;
  std::mutex mu_;
  std::condition_variable cv_;
  bool done_ = false;
  std::thread thread_;
};

class SoakTest : public ::testing::Test {
 protected:
  SoakTest() : root_("OSKA_ROOT", dir_.path()), language_("OSKA_LANGUAGE", "en_US") {
    // Thousands of loads trace and print; count them instead of writing them.
    oSKAcommon::TraceClient::Instance()->setSink([this](int, int, const std::string& text) {
      if (text.empty()) failures.add("an empty trace text");
      traces.fetch_add(1);
    });
    oSkaSetOutputSink([this](const std::string& text, int a, int b) {
      if (text.empty() || text.back() != '\n' || a != 1 || b != 1) {
        failures.add("a malformed registry diagnostic: " + text);
      }
      diagnostics.fetch_add(1);
    });
  }
  ~SoakTest() override {
    oSKAcommon::TraceClient::Instance()->setSink(nullptr);
    oSkaSetOutputSink(nullptr);
    DestroyResMgr();
    oSKAResMgr::destory();
  }

  testutil::TempDir dir_;
  testutil::ScopedEnv root_;
  testutil::ScopedEnv language_;
  Failures failures;
  std::atomic<long> traces{0};
  std::atomic<long> diagnostics{0};
};

// Which version a text answer belongs to: 0 for A, 1 for B, -1 for neither.
int VersionOfText(const Version (&v)[2], int i, const std::string& text) {
  for (int k = 0; k < 2; ++k) {
    if (text == v[k].text(i)) return k;
  }
  return -1;
}

TEST_F(SoakTest, EveryServiceFromManyThreadsAtOnce) {
  const int seconds = SoakSeconds();
  const Version versions[2] = {{"A", 2}, {"B", 3}};
  const std::string good[2] = {dir_.write("alarm_a.xml", versions[0].file()),
                               dir_.write("alarm_b.xml", versions[1].file())};
  const std::string broken =
      dir_.write("alarm_broken.xml", "<catalogue><alarm name=\"alarm\"><msg name=\"m0\">x</alarm>");

  oSKAMsg* msg = oSKAMsg::instance();
  ASSERT_EQ(kMsgSuccess, msg->init("soak", good[0], false));

  // The locale file that the locale workers load again and again.
  dir_.write("platform/conf/locale/en_US/soak.xml",
             "<locale><desc name=\"buttons\"><param name=\"ok\" value=\"OK\"/>"
             "<param name=\"cancel\">Cancel</param></desc>"
             "<desc name=\"labels\"><param name=\"title\" value=\"Soak\"/></desc></locale>");

  // A stable registry file that nothing removes while the workers run.
  ASSERT_EQ(
      1, oSkaAddResFileWithAbsolute(dir_.write("stable.properties", "stable.key=stable value\n")));

  const auto stopAt = Clock::now() + std::chrono::seconds(seconds);
  auto running = [&] { return Clock::now() < stopAt; };
  std::atomic<int> lastGood{0};  // the version the reloader loaded last
  std::vector<std::function<void(Watchdog::Worker&)>> jobs;

  // The reloader: A, B, broken, over and over, with isSync.
  jobs.push_back([&](Watchdog::Worker& w) {
    for (int round = 0; running(); ++round) {
      const int step = round % 3;
      if (step < 2) {
        SOAK_CHECK(msg->init("soak", good[step], true) == kMsgSuccess, "reload of a good file");
        lastGood.store(step);
      } else {
        SOAK_CHECK(msg->init("soak", broken, true) == kMsgLoadFailed, "reload of the broken file");
      }
      w.rounds.fetch_add(1);
      // Lookups wait for a running init on the table mutex, which is not
      // fair: a reloader that never pauses starves the readers, and the soak
      // is about their answers.
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
  });

  // Six readers of the reloaded module, in all six forms, at once.
  for (int r = 0; r < 6; ++r) {
    jobs.push_back([&, r](Watchdog::Worker& w) {
      std::mt19937 rng(r);
      while (running()) {
        const int i = static_cast<int>(rng() % kMessages);
        const std::string name = "m" + std::to_string(i);
        const std::string viaString = msg->getMsg("soak/alarm", name);
        SOAK_CHECK(VersionOfText(versions, i, viaString) >= 0, "getMsg string: " + viaString);

        char* narrow = nullptr;
        SOAK_CHECK(msg->getMsg("soak/alarm", name.c_str(), narrow) == kMsgSuccess, "getMsg buffer");
        SOAK_CHECK(narrow != nullptr && VersionOfText(versions, i, narrow) >= 0,
                   "getMsg buffer text");
        delete[] narrow;

        wchar_t* wide = nullptr;
        SOAK_CHECK(msg->sgetMsg("soak/alarm", name.c_str(), wide) == kMsgSuccess, "sgetMsg");
        const bool wideOk =
            wide != nullptr && (oSKACommonUtils::STR2WSTR(versions[0].text(i)) == wide ||
                                oSKACommonUtils::STR2WSTR(versions[1].text(i)) == wide);
        SOAK_CHECK(wideOk, "sgetMsg text");
        delete[] wide;

        wide = nullptr;
        const std::wstring wname(name.begin(), name.end());
        SOAK_CHECK(msg->wgetMsg(L"soak/alarm", wname.c_str(), wide) == kMsgSuccess, "wgetMsg");
        const bool wgetOk =
            wide != nullptr && (oSKACommonUtils::STR2WSTR(versions[0].text(i)) == wide ||
                                oSKACommonUtils::STR2WSTR(versions[1].text(i)) == wide);
        SOAK_CHECK(wgetOk, "wgetMsg text");
        delete[] wide;

        // A list is one version's whole list, never a mixture.
        oSKAcommon::ParamList* params = nullptr;
        SOAK_CHECK(msg->getMsgSeq("soak/alarm", params) == kMsgSuccess, "getMsgSeq");
        if (params != nullptr) {
          bool match = false;
          for (const Version& v : versions) {
            bool same = params->length() == static_cast<CORBA::ULong>(v.params());
            for (CORBA::ULong k = 0; same && k < params->length(); ++k) {
              same = std::string((*params)[k].name.in()) == "p" + std::to_string(k) &&
                     std::string((*params)[k].value.in()) == v.param(static_cast<int>(k));
            }
            match = match || same;
          }
          SOAK_CHECK(match, "getMsgSeq list");
        }
        delete params;

        oSKAcommon::StringSeq* groups = nullptr;
        SOAK_CHECK(msg->getMsgGroups("soak/alarm", groups) == kMsgSuccess, "getMsgGroups");
        if (groups != nullptr) {
          bool match = false;
          for (const Version& v : versions) {
            const std::vector<std::string> expected = v.groupList();
            bool same = groups->length() == expected.size();
            for (CORBA::ULong k = 0; same && k < groups->length(); ++k) {
              same = expected[k] == (*groups)[k].in();
            }
            match = match || same;
          }
          SOAK_CHECK(match, "getMsgGroups list");
        }
        delete groups;

        // A module that is never loaded answers the general failure.
        char* none = nullptr;
        SOAK_CHECK(msg->getMsg("absent/alarm", "m0", none) == kMsgFailure && none == nullptr,
                   "lookup in an absent module");
        w.rounds.fetch_add(1);
      }
    });
  }

  // Two registry workers, each with files of its own: add, look up, remove.
  for (int r = 0; r < 2; ++r) {
    jobs.push_back([&, r](Watchdog::Worker& w) {
      const std::string id = std::to_string(r);
      std::string text;
      for (int k = 0; k < 8; ++k) {
        text += "t" + id + ".k" + std::to_string(k) + " = value " + std::to_string(k) + "\n";
      }
      const std::string textPath = dir_.write("worker" + id + ".properties", text);
      const std::string xmlPath = dir_.write(
          "worker" + id + ".xml", "<res" + id + "><param name=\"a\" value=\"1\"/><g name=\"g\">" +
                                      "<param name=\"b\">2</param></g></res" + id + ">");
      const std::string xmlKeys[2][2] = {{"/res" + id + "/a", "1"}, {"/res" + id + "/g/b", "2"}};
      while (running()) {
        SOAK_CHECK(oSkaAddResFileWithAbsolute(textPath) == 1, "add text file");
        SOAK_CHECK(oSkaAddResFileWithAbsolute(xmlPath) == 1, "add XML file");
        for (int k = 0; k < 8; ++k) {
          const std::string* v = oSkaGetResString("t" + id + ".k" + std::to_string(k));
          SOAK_CHECK(v != nullptr && *v == "value " + std::to_string(k), "text key after add");
        }
        for (const auto& kv : xmlKeys) {
          std::string fallback = "missing";
          const std::string* v = oSkaGetResString(kv[0], fallback);
          SOAK_CHECK(v != &fallback && *v == kv[1], "XML key after add: " + kv[0]);
        }
        const std::string* stable = oSkaGetResString("stable.key");
        SOAK_CHECK(stable != nullptr && *stable == "stable value", "stable key");

        SOAK_CHECK(oSkaRemoveResFileWithAbsolute(textPath) == 1, "remove text file");
        SOAK_CHECK(oSkaRemoveResFileWithAbsolute(xmlPath) == 1, "remove XML file");
        SOAK_CHECK(oSkaGetResString("t" + id + ".k0") == nullptr, "text key after remove");
        SOAK_CHECK(oSkaGetResString(xmlKeys[1][0]) == nullptr, "XML key after remove");
        w.rounds.fetch_add(1);
      }
    });
  }

  // The locale table: initialize again and again, and read.
  jobs.push_back([&](Watchdog::Worker& w) {
    while (running()) {
      oSKAResMgr* table = oSKAResMgr::instance();
      SOAK_CHECK(table->initialize("soak.xml"), "locale initialize");
      SOAK_CHECK(table->getResource("buttons", "ok") == "OK", "locale value");
      SOAK_CHECK(table->getResourceW("buttons", "cancel") == L"Cancel", "locale wide value");
      SOAK_CHECK(table->getResource("labels", "absent").empty(), "locale absent key");
      w.rounds.fetch_add(1);
    }
  });
  // A reader of the locale table that may start before its first load.
  jobs.push_back([&](Watchdog::Worker& w) {
    while (running()) {
      const std::string v = oSKAResMgr::instance()->getResource("labels", "title");
      SOAK_CHECK(v.empty() || v == "Soak", "locale value seen by a reader: " + v);
      w.rounds.fetch_add(1);
    }
  });

  // A second implementation object, with modules of its own, sharing the
  // lookup lock with the facade's.
  jobs.push_back([&](Watchdog::Worker& w) {
    oSKAMsgImpl own;
    std::vector<std::string> paths;
    for (int k = 0; k < 4; ++k) {
      paths.push_back(dir_.write("other" + std::to_string(k) + ".xml",
                                 "<o><msg name=\"who\">other " + std::to_string(k) + "</msg></o>"));
    }
    for (int round = 0; running(); ++round) {
      const int k = round % 4;
      const std::string module = "other" + std::to_string(k);
      SOAK_CHECK(own.init(module, paths[k], (round / 4) % 2 == 1) == kMsgSuccess, "own init");
      SOAK_CHECK(own.getMsg(module, "who") == "other " + std::to_string(k), "own lookup");
      // The facade's table does not know the other object's modules.
      SOAK_CHECK(msg->getMsg(module, "who") == "who", "own module absent from the facade");
      w.rounds.fetch_add(1);
    }
  });

  // Several objects shared by a reloading writer and readers that read them
  // all round-robin: each answer is one of the two versions of its own
  // object's document, whatever the writer replaced meanwhile.
  constexpr int kShared = 5;
  std::vector<std::unique_ptr<oSKAMsgImpl>> shared;
  std::vector<std::string> sharedFiles[2];
  for (int k = 0; k < kShared; ++k) {
    for (int v = 0; v < 2; ++v) {
      const std::string text = "object " + std::to_string(k) + " version " + std::to_string(v);
      sharedFiles[v].push_back(
          dir_.write("shared" + std::to_string(k) + "_" + std::to_string(v) + ".xml",
                     "<o><msg name=\"who\">" + text + "</msg></o>"));
    }
    shared.push_back(std::make_unique<oSKAMsgImpl>());
    ASSERT_EQ(kMsgSuccess, shared.back()->init("shared", sharedFiles[0].back(), false));
  }
  jobs.push_back([&](Watchdog::Worker& w) {
    for (int round = 1; running(); ++round) {
      const int k = round % kShared;
      SOAK_CHECK(shared[static_cast<size_t>(k)]->init(
                     "shared", sharedFiles[(round / kShared) % 2][static_cast<size_t>(k)], true) ==
                     kMsgSuccess,
                 "shared reload");
      w.rounds.fetch_add(1);
    }
  });
  for (int r = 0; r < 2; ++r) {
    jobs.push_back([&, r](Watchdog::Worker& w) {
      for (int round = r; running(); ++round) {
        const int k = round % kShared;
        const std::string text = shared[static_cast<size_t>(k)]->getMsg("shared", "who");
        const std::string prefix = "object " + std::to_string(k) + " version ";
        SOAK_CHECK(text == prefix + "0" || text == prefix + "1", "shared lookup: " + text);
        w.rounds.fetch_add(1);
      }
    });
  }

  ASSERT_GE(jobs.size(), 8u);
  std::vector<Watchdog::Worker> workers(jobs.size());
  const char* names[] = {"reloader",      "reader0",        "reader1",       "reader2",
                         "reader3",       "reader4",        "reader5",       "registry0",
                         "registry1",     "locale-loader",  "locale-reader", "second-impl",
                         "shared-writer", "shared-reader0", "shared-reader1"};
  ASSERT_EQ(jobs.size(), sizeof(names) / sizeof(names[0]));
  for (size_t k = 0; k < jobs.size(); ++k) workers[k].name = names[k];

  testing::internal::CaptureStdout();
  {
    // Generous for slow sanitizer builds on two cores; only a hang trips it.
    Watchdog watchdog(workers, std::chrono::seconds(seconds + 240));
    std::vector<std::thread> threads;
    for (size_t k = 0; k < jobs.size(); ++k) {
      threads.emplace_back([&, k] { jobs[k](workers[k]); });
    }
    for (auto& t : threads) t.join();
  }
  const std::string out = testing::internal::GetCapturedStdout();

  for (const auto& f : failures.first()) ADD_FAILURE() << f;
  EXPECT_EQ(0, failures.count());
  for (const auto& w : workers)
    EXPECT_GT(w.rounds.load(), 0) << w.name << " never finished a round";

  // Only the broken file's load printed, once per failed reload.
  const std::string line = "\nFailed to load XML. File: " + broken + "\n";
  size_t printed = 0;
  for (size_t at = out.find(line); at != std::string::npos; at = out.find(line, at + line.size())) {
    ++printed;
  }
  EXPECT_EQ(out.size(), printed * line.size()) << out.substr(0, 500);
  EXPECT_EQ(static_cast<size_t>(workers[0].rounds.load() / 3), printed);

  // The table ends with the last good document.
  const Version& last = versions[lastGood.load()];
  for (int i = 0; i < kMessages; ++i) {
    EXPECT_EQ(last.text(i), msg->getMsg("soak/alarm", "m" + std::to_string(i)));
  }
  oSKAcommon::StringSeq* groups = nullptr;
  ASSERT_EQ(kMsgSuccess, msg->getMsgGroups("soak/alarm", groups));
  EXPECT_EQ(last.groupList().size(), groups->length());
  delete groups;

  std::printf("soak: %d s, %zu threads, %ld reloads, %ld lookup rounds, %ld registry rounds\n",
              seconds, jobs.size(), workers[0].rounds.load(),
              workers[1].rounds + workers[2].rounds + workers[3].rounds,
              workers[4].rounds + workers[5].rounds);
}

}  // namespace
