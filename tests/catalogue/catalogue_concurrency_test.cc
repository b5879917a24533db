// The catalogue under several threads: lookups against a running load,
// reloads and failed loads against lookups, and the language answered while
// the table is locked.
#include <atomic>
#include <chrono>
#include <cwchar>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "catalogue/oSKAMsg.h"
#include "catalogue_fixture.h"
#include "platform/TraceClient.h"
#include "testutil/testutil.h"

// Reaches the private table mutex: an explicit instantiation may name a
// private member, and the friend function hands the member pointer out.
using TableMutexPtr = ACE_Thread_Mutex oSKAcommon::oSKAMsgImpl::*;
struct TableMutexTag {
  friend TableMutexPtr TableMutexOf(TableMutexTag);
};
template <TableMutexPtr Member>
struct TableMutexAccess {
  friend TableMutexPtr TableMutexOf(TableMutexTag) { return Member; }
};
template struct TableMutexAccess<&oSKAcommon::oSKAMsgImpl::table_mutex_>;

namespace {

using cattest::ExposedImpl;
using cattest::MessageFile;
using oSKAcommon::TraceClient;

std::string PlainFile(const std::string& text) {
  return MessageFile("<alarm name=\"alarm\"><msg name=\"plain\">" + text + "</msg></alarm>");
}

// Runs `onLoadTrace` inside init's level 3 load trace, that is while init
// holds the table lock and before it parses.
class LoadTraceHook {
 public:
  explicit LoadTraceHook(std::function<void()> onLoadTrace) {
    TraceClient* client = TraceClient::Instance();
    oldLevel_ = client->minLevel();
    client->setMinLevel(0);
    client->setSink([this, onLoadTrace](int level, int, const std::string& text) {
      if (level == 3 && text.find(", isSync=") != std::string::npos && !fired_.exchange(true)) {
        onLoadTrace();
      }
    });
  }
  ~LoadTraceHook() {
    TraceClient::Instance()->setSink(nullptr);
    TraceClient::Instance()->setMinLevel(oldLevel_);
  }
  bool fired() const { return fired_; }

 private:
  std::atomic<bool> fired_{false};
  int oldLevel_;
};

TEST(CatalogueConcurrency, LookupDuringLoadWaitsAndSeesTheNewDocument) {
  testutil::TempDir dir;
  ExposedImpl impl;
  ASSERT_EQ(impl.init("m", dir.write("old.xml", PlainFile("old text")), false), 0);
  const std::string fresh = dir.write("new.xml", PlainFile("new text"));

  std::atomic<bool> done{false};
  std::string seen;
  std::thread lookup;
  bool finishedWhileLocked = true;
  {
    LoadTraceHook hook([&] {
      lookup = std::thread([&] {
        seen = impl.getMsg("m/alarm", "plain");
        done = true;
      });
      // Give the lookup time to reach the table lock; it must not get past.
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      finishedWhileLocked = done.load();
    });
    ASSERT_EQ(impl.init("m", fresh, true), 0);
    ASSERT_TRUE(hook.fired());
  }
  lookup.join();
  EXPECT_FALSE(finishedWhileLocked);
  EXPECT_EQ(seen, "new text");
}

// getLanguage takes no catalogue lock: it answers while init holds the
// facade's table lock on another thread.
TEST(CatalogueConcurrency, LanguageAnswersWhileTheTableIsLocked) {
  testutil::TempDir dir;
  testutil::ScopedEnv language("OSKA_LANGUAGE", "de_DE");
  oSKAcommon::oSKAMsg* msg = oSKAcommon::oSKAMsg::instance();
  std::future_status status = std::future_status::deferred;
  std::string answer;
  {
    LoadTraceHook hook([&] {
      auto asked = std::async(std::launch::async, [msg] { return msg->getLanguage(); });
      status = asked.wait_for(std::chrono::seconds(10));
      if (status == std::future_status::ready) answer = asked.get();
    });
    ASSERT_EQ(msg->init("lang", dir.write("l.xml", PlainFile("x")), false), 0);
  }
  EXPECT_EQ(status, std::future_status::ready);
  EXPECT_EQ(answer, "de_DE");
}

// Symptom: a parse that failed in one thread tore the XML library down, and
// lookups on documents that other threads held crashed.
TEST(CatalogueConcurrency, FailedParsesLeaveLiveDocumentsUsable) {
  testutil::TempDir dir;
  ExposedImpl reader;
  ASSERT_EQ(reader.init("m", dir.write("good.xml", PlainFile("stable")), false), 0);
  const std::string bad = dir.write("bad.xml", "<catalogue><msg name=\"plain\">x</catalogue>");

  testutil::TraceCollector quiet;
  testing::internal::CaptureStdout();
  std::atomic<bool> stop{false};
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 3; ++i) {
    threads.emplace_back([&] {
      ExposedImpl loader;
      for (int n = 0; n < 30; ++n) {
        if (loader.init("bad", bad, true) != 5002) ++wrong;
      }
    });
  }
  for (int i = 0; i < 3; ++i) {
    threads.emplace_back([&] {
      while (!stop) {
        if (reader.getMsg("m/alarm", "plain") != "stable") ++wrong;
        oSKAcommon::ParamList* list = nullptr;
        reader.getMsgSeq("m/alarm", list);
        delete list;
      }
    });
  }
  for (int i = 0; i < 3; ++i) threads[i].join();
  stop = true;
  for (std::size_t i = 3; i < threads.size(); ++i) threads[i].join();
  testing::internal::GetCapturedStdout();

  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(reader.getMsg("m/alarm", "plain"), "stable");
}

// Reloads, failed reloads and lookups of every form on one table: each
// lookup sees one whole document, never a mix or a freed one.
TEST(CatalogueConcurrency, ReloadsAgainstLookupsOfEveryForm) {
  testutil::TempDir dir;
  ExposedImpl impl;
  const std::string first = dir.write("a.xml", PlainFile("first"));
  const std::string second = dir.write("b.xml", PlainFile("second"));
  const std::string broken = dir.write("c.xml", "<catalogue>");
  ASSERT_EQ(impl.init("m", first, false), 0);

  testutil::TraceCollector quiet;
  testing::internal::CaptureStdout();
  std::atomic<bool> stop{false};
  std::atomic<int> wrong{0};
  std::vector<std::thread> readers;
  for (int i = 0; i < 4; ++i) {
    readers.emplace_back([&, i] {
      while (!stop) {
        std::string text;
        if (i % 2 == 0) {
          text = impl.getMsg("m/alarm", "plain");
        } else {
          wchar_t* wide = nullptr;
          if (impl.wgetMsg(L"m/alarm", L"plain", wide) == 0) {
            text.assign(wide, wide + std::wcslen(wide));
            delete[] wide;
          }
        }
        if (text != "first" && text != "second") ++wrong;
        oSKAcommon::StringSeq* groups = nullptr;
        if (impl.getMsgGroups("m", groups) != 0 || groups->length() != 1) ++wrong;
        delete groups;
      }
    });
  }
  const std::string paths[] = {second, broken, first};
  for (int n = 0; n < 150; ++n) impl.init("m", paths[n % 3], true);
  stop = true;
  for (auto& t : readers) t.join();
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(wrong, 0);
}

// A table mutex that cannot be taken (a destroyed one fails every acquire)
// ends every init at once with 5022 and no trace. Lookups take that mutex
// only to wait for a running init, so with none running they answer from
// the document loaded before, in every form.
// Makes every acquire of the table mutex fail by destroying it: glibc then
// answers EINVAL. ThreadSanitizer rightly reports any use of a destroyed
// mutex, so the case runs only outside it.
TEST(CatalogueConcurrency, TableLockThatCannotBeTakenEndsEveryInitAndNoLookup) {
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "uses a destroyed mutex on purpose";
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
  GTEST_SKIP() << "uses a destroyed mutex on purpose";
#endif
#endif
  testutil::TempDir dir;
  ExposedImpl impl;
  ASSERT_EQ(impl.init("m", dir.write("m.xml", PlainFile("text")), false), 0);
  ASSERT_EQ(impl.getMsg("m/alarm", "plain"), "text");
  ASSERT_EQ((impl.*TableMutexOf(TableMutexTag{})).remove(), 0);

  testutil::TraceCollector traces;
  EXPECT_EQ(impl.init("m", dir.write("n.xml", PlainFile("new")), true), 5022);
  EXPECT_EQ(impl.init("other", dir.file("n.xml"), false), 5022);
  EXPECT_TRUE(traces.records().empty());

  EXPECT_EQ(impl.getMsg("m/alarm", "plain"), "text");
  char* narrow = nullptr;
  ASSERT_EQ(impl.getMsg("m/alarm", "plain", narrow), 0);
  EXPECT_STREQ(narrow, "text");
  delete[] narrow;
  wchar_t* wide = nullptr;
  ASSERT_EQ(impl.sgetMsg("m/alarm", "plain", wide), 0);
  EXPECT_STREQ(wide, L"text");
  delete[] wide;
  wide = nullptr;
  ASSERT_EQ(impl.wgetMsg(L"m/alarm", L"plain", wide), 0);
  EXPECT_STREQ(wide, L"text");
  delete[] wide;

  oSKAcommon::ParamList* list = nullptr;
  EXPECT_EQ(impl.getMsgSeq("m/alarm", list), 0);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->length(), 0u);
  delete list;

  oSKAcommon::StringSeq* groups = nullptr;
  EXPECT_EQ(impl.getMsgGroups("m", groups), 0);
  ASSERT_NE(groups, nullptr);
  EXPECT_EQ(groups->length(), 1u);
  delete groups;

  // The module that failed to load is still not there.
  EXPECT_EQ(impl.getMsg("other/alarm", "plain"), "plain");
}

}  // namespace
