// Loading of message modules: init's results, traces and standard output
// for every failure, what the table keeps, the facade singleton and the
// current language.
#include <unistd.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "catalogue/oSKAMsg.h"
#include "catalogue_fixture.h"
#include "testutil/testutil.h"

namespace {

using cattest::ExpectTraces;
using cattest::ExposedImpl;
using cattest::MessageFile;
using cattest::Trace;
using oSKAcommon::oSKAMsg;

// Runs init() on small generated files and watches each call from outside: its return code, its
// traces, what it prints and what getMsg() answers afterwards. The files hold a group alarm with
// the single message plain, so the text that comes back shows which file filled the table. The
// CatalogueInit tests build their own directory and object, which keeps their loads apart. The
// facade tests go through instance() instead, whose table is shared, so the one that loads uses a
// module name of its own.
std::string PlainFile(const std::string& text) {
  return MessageFile("<alarm name=\"alarm\"><msg name=\"plain\">" + text + "</msg></alarm>");
}

// Each entity from b on repeats the one before it ten times: a is 10 characters, b 100, c 1000,
// and so on up to i with 10^9, from a file of less than a kilobyte.
const char kBillionLaughs[] =
    "<?xml version=\"1.0\"?>\n"
    "<!DOCTYPE catalogue [\n"
    " <!ENTITY a \"aaaaaaaaaa\">\n"
    " <!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">\n"
    " <!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">\n"
    " <!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">\n"
    " <!ENTITY e \"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\">\n"
    " <!ENTITY f \"&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;\">\n"
    " <!ENTITY g \"&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;\">\n"
    " <!ENTITY h \"&g;&g;&g;&g;&g;&g;&g;&g;&g;&g;\">\n"
    " <!ENTITY i \"&h;&h;&h;&h;&h;&h;&h;&h;&h;&h;\">\n"
    "]>\n"
    "<catalogue><msg name=\"plain\">&i;</msg></catalogue>\n";

// kOld loads module m with "old text" before the call under test; kNone leaves the table empty.
enum class Preload { kNone, kOld };

struct InitCase {
  const char* label;
  Preload preload;
  // The file to write (empty: write none) and the path init() gets.
  std::string contents;
  // A function rather than a string, because a row's temporary directory exists only once the row
  // runs.
  std::function<std::string(const testutil::TempDir&)> path;
  bool isSync;
  // Each failure in the table gives 5002, so only the traces and the output tell the kinds of
  // failure apart.
  int result;
  // Traces after the level 3 load text, with %P for the path.
  std::vector<Trace> traces;
  bool parseFailure;  // the standard output line
  // What getMsg("m/alarm", "plain") answers afterwards ("plain": no module).
  std::string after;
};

// Replaces the first %P only and returns a text without one unchanged. With the path /d/none.xml,
// "path [%P] is not accesable" becomes "path [/d/none.xml] is not accesable".
std::string Substitute(std::string text, const std::string& path) {
  const std::string::size_type at = text.find("%P");
  if (at != std::string::npos) text.replace(at, 2, path);
  return text;
}

// Every row of init's failure table on a fresh table, and what the table
// holds afterwards.
TEST(CatalogueInit, ResultsTracesAndOutputByCase) {
  // The inner lambda copies the pointer, since the parameter is gone once fileAt returns; the
  // string literals behind it last for the whole program.
  auto fileAt = [](const char* name) {
    return [name](const testutil::TempDir& dir) { return dir.file(name); };
  };
  // The failures fall into two groups. An empty or missing path is caught before parsing and
  // leaves a level 5 trace but no output; a directory or a bad document gets as far as the parser
  // and leaves the output line but no further trace. The row with its own DTD is well-formed and
  // breaks only the rule that catalogue is EMPTY, so it fails only if the parser validates.
  const std::vector<InitCase> cases = {
      {"loads a well-formed file",
       Preload::kNone,
       PlainFile("new text"),
       fileAt("new.xml"),
       false,
       0,
       {},
       false,
       "new text"},
      {"empty path",
       Preload::kNone,
       "",
       [](const testutil::TempDir&) { return std::string(); },
       false,
       5002,
       {{5, "oSKAMsgImpl::loadXML(): path [] is empty"}},
       false,
       "plain"},
      {"missing file",
       Preload::kNone,
       "",
       fileAt("none.xml"),
       false,
       5002,
       {{5, "oSKAMsgImpl::loadXML(): path [%P] is not accesable"}},
       false,
       "plain"},
      {"not well-formed",
       Preload::kNone,
       "<catalogue><msg name=\"plain\">x</catalogue>",
       fileAt("bad.xml"),
       false,
       5002,
       {},
       true,
       "plain"},
      {"a directory",
       Preload::kNone,
       "",
       [](const testutil::TempDir& dir) { return dir.path(); },
       false,
       5002,
       {},
       true,
       "plain"},
      {"invalid against its own DTD",
       Preload::kNone,
       "<?xml version=\"1.0\"?>\n<!DOCTYPE catalogue [<!ELEMENT catalogue EMPTY>]>\n"
       "<catalogue><msg name=\"plain\">x</msg></catalogue>\n",
       fileAt("invalid.xml"),
       false,
       5002,
       {},
       true,
       "plain"},
      {"external DTD on the network",
       Preload::kNone,
       "<?xml version=\"1.0\"?>\n<!DOCTYPE catalogue SYSTEM \"http://127.0.0.1:9/x.dtd\">\n"
       "<catalogue><msg name=\"plain\">x</msg></catalogue>\n",
       fileAt("net.xml"),
       false,
       5002,
       {},
       true,
       "plain"},
      {"entity expansion bomb",
       Preload::kNone,
       kBillionLaughs,
       fileAt("bomb.xml"),
       false,
       5002,
       {},
       true,
       "plain"},
      {"loaded, isSync false: file not read",
       Preload::kOld,
       "",
       fileAt("none.xml"),
       false,
       0,
       {},
       false,
       "old text"},
      {"loaded, isSync false, other good file",
       Preload::kOld,
       PlainFile("new text"),
       fileAt("new.xml"),
       false,
       0,
       {},
       false,
       "old text"},
      {"reload replaces the document",
       Preload::kOld,
       PlainFile("new text"),
       fileAt("new.xml"),
       true,
       0,
       {},
       false,
       "new text"},
      {"reload of a malformed file keeps the old",
       Preload::kOld,
       "<catalogue>",
       fileAt("bad.xml"),
       true,
       5002,
       {},
       true,
       "old text"},
      {"reload of a missing file keeps the old",
       Preload::kOld,
       "",
       fileAt("none.xml"),
       true,
       5002,
       {{5, "oSKAMsgImpl::loadXML(): path [%P] is not accesable"}},
       false,
       "old text"},
  };

  for (const InitCase& row : cases) {
    // A new directory and table for every row, so that a module m loaded by one row cannot turn a
    // later row's load into a skipped one.
    testutil::TempDir dir;
    ExposedImpl impl;
    if (row.preload == Preload::kOld) {
      ASSERT_EQ(impl.init("m", dir.write("old.xml", PlainFile("old text")), false), 0) << row.label;
    }
    const std::string path = row.path(dir);
    // Rows with empty contents need nothing written: their path is empty, missing on purpose, or
    // the directory itself.
    if (!row.contents.empty()) testutil::WriteFile(path, row.contents);

    // No fatal assertion stands between here and GetCapturedStdout(), since leaving the test early
    // would keep standard output captured.
    testing::internal::CaptureStdout();
    int result;
    std::vector<Trace> expected;
    {
      // The collector starts after the preload and ends with this block, before the getMsg()
      // below, which adds a trace of its own when m is not loaded.
      testutil::TraceCollector traces;
      result = impl.init("m", path, row.isSync);
      // A loaded module is not read again unless isSync asks for it.
      const bool skipped = row.preload == Preload::kOld && !row.isSync;
      if (skipped) {
        expected.push_back(
            {3, "oSKAMsgImpl::init(): moduleName = m, path = " + path + " has been loaded"});
      } else {
        expected.push_back({3, "oSKAMsgImpl::init(): moduleName = m, path = " + path +
                                   ", isSync=" + (row.isSync ? "1" : "0")});
        for (const Trace& t : row.traces) expected.push_back({t.level, Substitute(t.text, path)});
      }
      ExpectTraces(traces, expected, row.label);
    }
    const std::string out = testing::internal::GetCapturedStdout();

    EXPECT_EQ(result, row.result) << row.label;
    EXPECT_EQ(out, row.parseFailure ? "\nFailed to load XML. File: " + path + "\n" : "")
        << row.label;
    // After a failed reload the old document must still answer, so the table entry may change only
    // once the new file has parsed.
    EXPECT_EQ(impl.getMsg("m/alarm", "plain"), row.after) << row.label;
  }
}

TEST(CatalogueInit, ModuleNamesAreCaseSensitive) {
  testutil::TempDir dir;
  ExposedImpl impl;
  ASSERT_EQ(impl.init("alarm", dir.write("lower.xml", PlainFile("lower")), false), 0);
  ASSERT_EQ(impl.init("Alarm", dir.write("upper.xml", PlainFile("upper")), false), 0);
  EXPECT_EQ(impl.getMsg("alarm/alarm", "plain"), "lower");
  EXPECT_EQ(impl.getMsg("Alarm/alarm", "plain"), "upper");
  EXPECT_EQ(impl.getMsg("ALARM/alarm", "plain"), "plain");
}

// The module name is the caller's: one file may be loaded under two names,
// and the root element's name plays no part.
TEST(CatalogueInit, ModuleNameIsTheCallersNotTheFiles) {
  testutil::TempDir dir;
  const std::string path = dir.write("one.xml", PlainFile("shared"));
  ExposedImpl impl;
  ASSERT_EQ(impl.init("first", path, false), 0);
  // The table goes by module name, so a known path under a new name is loaded and not taken as
  // loaded already.
  ASSERT_EQ(impl.init("second", path, false), 0);
  EXPECT_EQ(impl.getMsg("first/alarm", "plain"), "shared");
  EXPECT_EQ(impl.getMsg("second/alarm", "plain"), "shared");
}

// A file that fails anywhere exposes none of its messages, not even those
// before the error.
TEST(CatalogueInit, FileRejectedAsAWhole) {
  testutil::TempDir dir;
  ExposedImpl impl;
  testing::internal::CaptureStdout();
  // The alarm group is already complete when the parser meets the unclosed broken element, so a
  // table filled during parsing would answer "early" here.
  EXPECT_EQ(impl.init("m",
                      dir.write("half.xml",
                                "<catalogue><alarm name=\"alarm\"><msg name=\"plain\">"
                                "early</msg></alarm><broken></catalogue>"),
                      false),
            5002);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(impl.getMsg("m/alarm", "plain"), "plain");
}

// Symptom: a path that spelled a URL was fetched as that URL, not read as
// the local file that the existence check had passed.
TEST(CatalogueInit, PathSpellingAUrlIsReadAsALocalFile) {
  testutil::TempDir dir;
  dir.write("file:/m.xml", PlainFile("local file"));
  // The path is relative, so it names m.xml in a directory called "file:" only while the temporary
  // directory is current. Read as a URL, the same string would mean /m.xml at the root.
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  ExposedImpl impl;
  EXPECT_EQ(impl.init("m", "file:/m.xml", false), 0);
  EXPECT_EQ(impl.getMsg("m/alarm", "plain"), "local file");
}

TEST(CatalogueInit, TablesOfTwoObjectsAreSeparate) {
  testutil::TempDir dir;
  ExposedImpl first;
  ExposedImpl second;
  ASSERT_EQ(first.init("m", dir.write("a.xml", PlainFile("first")), false), 0);
  EXPECT_EQ(first.getMsg("m/alarm", "plain"), "first");
  EXPECT_EQ(second.getMsg("m/alarm", "plain"), "plain");
}

// The singleton outlives this test, so no other test may load a module named facade before it:
// with isSync false, init() would keep that earlier document.
TEST(CatalogueFacade, ForwardsToItsTable) {
  testutil::TempDir dir;
  oSKAMsg* msg = oSKAMsg::instance();
  ASSERT_NE(msg, nullptr);
  EXPECT_EQ(msg, oSKAMsg::instance());
  ASSERT_EQ(msg->init("facade", dir.write("f.xml", PlainFile("via facade")), false), 0);
  EXPECT_EQ(msg->getMsg("facade/alarm", "plain"), "via facade");

  char* narrow = nullptr;
  ASSERT_EQ(msg->getMsg("facade/alarm", "plain", narrow), 0);
  EXPECT_STREQ(narrow, "via facade");
  delete[] narrow;
  wchar_t* wide = nullptr;
  ASSERT_EQ(msg->sgetMsg("facade/alarm", "plain", wide), 0);
  EXPECT_STREQ(wide, L"via facade");
  delete[] wide;
  ASSERT_EQ(msg->wgetMsg(L"facade/alarm", L"plain", wide), 0);
  EXPECT_STREQ(wide, L"via facade");
  delete[] wide;

  // The group holds a msg and no param, yet the call still hands out a list, of length 0, which
  // the caller must delete.
  oSKAcommon::ParamList* list = nullptr;
  EXPECT_EQ(msg->getMsgSeq("facade/alarm", list), 0);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->length(), 0u);
  delete list;
  oSKAcommon::StringSeq* groups = nullptr;
  EXPECT_EQ(msg->getMsgGroups("facade", groups), 0);
  ASSERT_NE(groups, nullptr);
  ASSERT_EQ(groups->length(), 1u);
  EXPECT_STREQ((*groups)[0], "alarm");
  delete groups;
}

TEST(CatalogueFacade, ConcurrentFirstCallsGetOneObject) {
  constexpr int kThreads = 16;
  std::atomic<bool> go{false};
  // Sized in advance, so each thread writes an element of its own without a lock and nothing is
  // reallocated under it.
  std::vector<oSKAMsg*> seen(kThreads, nullptr);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    // The index is copied because the loop goes on changing it; what is taken by reference
    // outlives the threads, which are joined below.
    threads.emplace_back([&, i] {
      while (!go.load()) std::this_thread::yield();
      seen[i] = oSKAMsg::instance();
    });
  }
  go = true;
  for (auto& t : threads) t.join();
  ASSERT_NE(seen[0], nullptr);
  for (int i = 1; i < kThreads; ++i) EXPECT_EQ(seen[i], seen[0]) << "thread " << i;
}

// The inner block restores the environment before the second case starts. Both answers come from
// the same object, so the language has to be read at the call and not kept from construction; with
// the variable unset it is en_US.
TEST(CatalogueFacade, LanguageAnswersBeforeAnyLoad) {
  {
    testutil::ScopedEnv language("OSKA_LANGUAGE", "fr_FR");
    EXPECT_EQ(oSKAMsg::instance()->getLanguage(), "fr_FR");
  }
  testutil::ScopedEnv unset("OSKA_LANGUAGE");
  EXPECT_EQ(oSKAMsg::instance()->getLanguage(), "en_US");
}

}  // namespace
