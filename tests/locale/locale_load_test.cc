// Loading of locale files into the table: which groups and keys are read,
// the rules for repeated names, failures with their traces, the path built
// from OSKA_ROOT and the language, and the singleton's life cycle.
#include <atomic>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "locale/oSKAResMgr.h"
#include "locale_fixture.h"
#include "platform/TraceClient.h"
#include "testutil/testutil.h"

namespace {

using localetest::ExpectOneFailureTrace;
using localetest::LocaleFile;
using localetest::LocaleRoot;
using oSKAcommon::oSKAResMgr;

// Streams the whole fixture into a string. COMMON_CLIENT_SOURCE_DIR must be defined as the path of
// the source tree. The open is not checked, so a missing fixture gives an empty string and shows
// up as a failed load in the caller.
std::string ReadFixture(const std::string& name) {
  std::ifstream in(std::string(COMMON_CLIENT_SOURCE_DIR) + "/tests/locale/data/" + name);
  std::stringstream contents;
  contents << in.rdbuf();
  return contents.str();
}

TEST(LocaleLoad, SampleFileLoadsIntoGroupsAndKeys) {
  LocaleRoot root;
  root.write("common.xml", ReadFixture("common.xml"));
  oSKAResMgr table;
  ASSERT_TRUE(table.initialize("common.xml"));
  EXPECT_EQ(table.getResource("buttons", "ok"), "OK");
  EXPECT_EQ(table.getResource("buttons", "cancel"), "Cancel");
  EXPECT_EQ(table.getResource("buttons", "apply"), "Apply");
  // The placeholders come back as plain text: getResource takes only a group and a key, so filling
  // them in is left to the caller.
  EXPECT_EQ(table.getResource("messages", "saved"), "%d objects saved to %s");
}

// getResource answers an empty string for a group or key that is not stored, so each empty
// expectation below means that the walk passed that element by.
TEST(LocaleLoad, ReadsOnlyTheDescGroupsOfTheRootOneLevelDeep) {
  LocaleRoot root;
  root.write("walk.xml", LocaleFile(R"(
  <param name="rootkey" value="root"/>
  <desc name="outer">
    <param name="k" value="outer"/>
    <desc name="inner"><param name="k" value="inner"/></desc>
  </desc>
  <other name="skipped"><param name="k" value="other"/></other>
  <desc name="spaced"><param name="k">  two words  </param></desc>
)"));
  oSKAResMgr table;
  ASSERT_TRUE(table.initialize("walk.xml"));
  EXPECT_EQ(table.getResource("outer", "k"), "outer");
  // This param has no value attribute, so its element text is the value, with the blanks on both
  // sides kept.
  EXPECT_EQ(table.getResource("spaced", "k"), "  two words  ");
  // The nested desc becomes neither a group of its own nor a change to its parent: "outer" still
  // answers its own "k".
  EXPECT_EQ(table.getResource("inner", "k"), "");
  EXPECT_EQ(table.getResource("skipped", "k"), "");
  EXPECT_EQ(table.getResource("res", "rootkey"), "");
}

TEST(LocaleLoad, FileOfTheCurrentLanguageIsRead) {
  LocaleRoot root("fr_FR");
  // The file is written under fr_FR while initialize gets only the bare name, so the load succeeds
  // only if the folder is taken from OSKA_LANGUAGE.
  root.write("lang.xml", LocaleFile(R"(<desc name="g"><param name="k" value="oui"/></desc>)"));
  oSKAResMgr table;
  ASSERT_TRUE(table.initialize("lang.xml"));
  EXPECT_EQ(table.getResource("g", "k"), "oui");
}

// The two rules run in opposite directions: within a group the last value of a key wins, but
// between groups of one name the first group wins whole. The last two rows share a body and ask
// for "a" and "b" in turn, since "1" alone would not rule out a merge that adds "b".
TEST(LocaleLoad, RepeatedNamesInOneFile) {
  struct Row {
    const char* label;
    const char* body;
    const char* group;
    const char* key;
    const char* expected;
  } rows[] = {
      {"empty group list", "<other name=\"g\"><param name=\"k\" value=\"v\"/></other>", "g", "k",
       ""},
      {"later duplicate key wins",
       "<desc name=\"g\"><param name=\"k\" value=\"first\"/><param name=\"k\" value=\"last\"/>"
       "</desc>",
       "g", "k", "last"},
      {"second group of the same name is dropped (kept key)",
       "<desc name=\"g\"><param name=\"a\" value=\"1\"/></desc>"
       "<desc name=\"g\"><param name=\"a\" value=\"2\"/><param name=\"b\" value=\"3\"/></desc>",
       "g", "a", "1"},
      {"second group of the same name is dropped (its own key)",
       "<desc name=\"g\"><param name=\"a\" value=\"1\"/></desc>"
       "<desc name=\"g\"><param name=\"a\" value=\"2\"/><param name=\"b\" value=\"3\"/></desc>",
       "g", "b", ""},
  };
  // Each row needs a fresh table, because the rows reuse the group name "g" and a group stored by
  // one row would block the next.
  for (const Row& row : rows) {
    LocaleRoot root;
    root.write("dup.xml", LocaleFile(row.body));
    oSKAResMgr table;
    EXPECT_TRUE(table.initialize("dup.xml")) << row.label;
    EXPECT_EQ(table.getResource(row.group, row.key), row.expected) << row.label;
  }
}

TEST(LocaleLoad, LaterFileAddsOnlyNewGroupsAndNeverMerges) {
  LocaleRoot root;
  root.write("first.xml", LocaleFile(R"(
  <desc name="kept"><param name="a" value="1"/></desc>
  <desc name="empty"/>
)"));
  root.write("second.xml", LocaleFile(R"(
  <desc name="kept"><param name="a" value="2"/><param name="b" value="2"/></desc>
  <desc name="empty"><param name="a" value="2"/></desc>
  <desc name="added"><param name="a" value="2"/></desc>
)"));
  oSKAResMgr table;
  ASSERT_TRUE(table.initialize("first.xml"));
  // Dropping groups that are already stored is not a failure: the load answers true although only
  // "added" is new.
  ASSERT_TRUE(table.initialize("second.xml"));
  EXPECT_EQ(table.getResource("kept", "a"), "1");
  EXPECT_EQ(table.getResource("kept", "b"), "");
  // A group without parameters is stored too, so it blocks the later keys.
  EXPECT_EQ(table.getResource("empty", "a"), "");
  EXPECT_EQ(table.getResource("added", "a"), "2");

  // Loading the same file again changes nothing.
  ASSERT_TRUE(table.initialize("second.xml"));
  EXPECT_EQ(table.getResource("kept", "a"), "1");
}

TEST(LocaleLoad, GroupThatCannotBeReadStopsTheLoadAndKeepsEarlierGroups) {
  LocaleRoot root;
  // A group name holding "/" gives a group path that the reader cannot
  // resolve, so reading that group's parameters fails.
  root.write("broken.xml", LocaleFile(R"(
  <desc name="g1"><param name="k" value="1"/></desc>
  <desc name="g2"><param name="k" value="2"/></desc>
  <desc name="bad/name"><param name="k" value="3"/></desc>
  <desc name="g4"><param name="k" value="4"/></desc>
)"));
  oSKAResMgr table;
  testutil::TraceCollector traces;
  // The collector is created before the load so that it is in place when the failure is traced.
  EXPECT_FALSE(table.initialize("broken.xml"));
  ExpectOneFailureTrace(traces.records(), "oSKAResMgr::initialize getAllSysParam failed",
                        "bad/name", "");
  // Groups are stored one by one in file order and are not rolled back: g1 and g2 stay although
  // the load answers false, and g4 is never reached.
  EXPECT_EQ(table.getResource("g1", "k"), "1");
  EXPECT_EQ(table.getResource("g2", "k"), "2");
  EXPECT_EQ(table.getResource("g4", "k"), "");
}

TEST(LocaleLoad, FileThatCannotBeReadIsReportedWithItsPath) {
  struct Row {
    const char* label;
    const char* contents;  // null: no file at all
  } rows[] = {
      {"missing file", nullptr},
      {"not well-formed", "<locale name=\"res\"><desc name=\"g\"></locale>"},
  };
  for (const Row& row : rows) {
    LocaleRoot root;
    if (row.contents != nullptr) root.write("bad.xml", row.contents);
    oSKAResMgr table;
    testutil::TraceCollector traces;
    EXPECT_FALSE(table.initialize("bad.xml")) << row.label;
    SCOPED_TRACE(row.label);
    // Both rows must give the same text. The subject is the full path rather than the name passed
    // in, and the tail is the full stop after the closing bracket.
    ExpectOneFailureTrace(traces.records(),
                          "oSKAResMgr::initialize init failed, please check resource file exist",
                          root.pathOf("bad.xml"), ".");
  }
}

// Here the slash is in the root's name, so the load fails one step earlier than with a bad group
// name: listing the groups under "/a/b/" fails and not even the well-formed "g" is stored.
TEST(LocaleLoad, RootGroupWhosePathCannotBeResolvedFailsTheGroupListing) {
  LocaleRoot root;
  root.write("root.xml",
             R"(<locale name="a/b"><desc name="g"><param name="k" value="v"/></desc></locale>)");
  oSKAResMgr table;
  testutil::TraceCollector traces;
  EXPECT_FALSE(table.initialize("root.xml"));
  ExpectOneFailureTrace(traces.records(),
                        "oSKAResMgr::initialize getSysParamGroupsByTag get desc name failed",
                        "/a/b/", "");
  EXPECT_EQ(table.getResource("g", "k"), "");
}

TEST(LocaleLoad, EmptyOrUnsetRootGivesPathFromTheFileSystemRoot) {
  for (bool unset : {false, true}) {
    // No language is given, yet the path expected below holds en_US, the default for an unset
    // OSKA_LANGUAGE.
    testutil::ScopedEnv language("OSKA_LANGUAGE");
    std::unique_ptr<testutil::ScopedEnv> env =
        unset ? std::make_unique<testutil::ScopedEnv>("OSKA_ROOT")
              : std::make_unique<testutil::ScopedEnv>("OSKA_ROOT", "");
    oSKAResMgr table;
    testutil::TraceCollector traces;
    EXPECT_FALSE(table.initialize("nowhere.xml")) << (unset ? "unset" : "empty");
    SCOPED_TRACE(unset ? "unset" : "empty");
    // An unset root and an empty one both add nothing in front of "/platform". The test relies on
    // the machine having no such file.
    ExpectOneFailureTrace(traces.records(),
                          "oSKAResMgr::initialize init failed, please check resource file exist",
                          "/platform/conf/locale/en_US/nowhere.xml", ".");
  }
}

TEST(LocaleLoad, NoTraceWhileTheFailureLevelIsOff) {
  LocaleRoot root;
  oSKAResMgr table;
  testutil::TraceCollector traces;
  // Load failures are traced at level 5, so a minimum of 6 drops them; the return value still
  // reports the failure.
  oSKAcommon::TraceClient::Instance()->setMinLevel(6);
  EXPECT_FALSE(table.initialize("missing.xml"));
  EXPECT_TRUE(traces.records().empty());
}

TEST(LocaleSingleton, DestoryGivesANewEmptyTableThatLoadsAgain) {
  LocaleRoot root;
  root.write("s.xml", LocaleFile(R"(<desc name="g"><param name="k" value="v"/></desc>)"));
  oSKAResMgr* first = oSKAResMgr::instance();
  EXPECT_EQ(oSKAResMgr::instance(), first);
  ASSERT_TRUE(first->initialize("s.xml"));
  EXPECT_EQ(oSKAResMgr::instance()->getResource("g", "k"), "v");

  // From here on `first` dangles and must not be used.
  oSKAResMgr::destory();
  oSKAResMgr::destory();  // nothing left to destroy
  // The new table may be given the old one's address, so the test looks for missing contents
  // instead of comparing the pointers.
  oSKAResMgr* second = oSKAResMgr::instance();
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->getResource("g", "k"), "");
  ASSERT_TRUE(second->initialize("s.xml"));
  EXPECT_EQ(second->getResource("g", "k"), "v");
  oSKAResMgr::destory();
}

TEST(LocaleSingleton, ConcurrentFirstCallsGetTheSameTable) {
  constexpr int kThreads = 16;
  // Sized up front so that each thread writes only its own slot and the vector never reallocates;
  // this needs no lock.
  std::vector<oSKAResMgr*> seen(kThreads, nullptr);
  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] {
      while (!go.load()) std::this_thread::yield();
      seen[i] = oSKAResMgr::instance();
    });
  }
  // The threads spin until this point, so their calls to instance() overlap instead of following
  // the order of creation.
  go = true;
  // The joins also make every slot's write visible to the comparisons below.
  for (std::thread& t : threads) t.join();
  ASSERT_NE(seen[0], nullptr);
  for (int i = 1; i < kThreads; ++i) EXPECT_EQ(seen[i], seen[0]) << "thread " << i;
  // Destroys the shared table so that no later test starts with it.
  oSKAResMgr::destory();
}

}  // namespace
