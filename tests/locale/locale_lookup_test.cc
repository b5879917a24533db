// Lookups of the locale table, narrow and wide, and the bounded formatter.
#include <string>

#include <gtest/gtest.h>

#include "locale/oSKAResMgr.h"
#include "locale_fixture.h"

namespace {

using localetest::LocaleFile;
using localetest::LocaleRoot;
using oSKAcommon::oSKAResMgr;

// Asks one loaded table through both getters, so the narrow and wide results must agree on every
// hit and miss. A miss gives an empty string, and so does a stored empty value, which means
// callers cannot tell the two apart by the result.
TEST(LocaleLookup, MatchesGroupAndKeyExactly) {
  LocaleRoot root;
  root.write("l.xml", LocaleFile(R"(
  <desc name="Group"><param name="Key" value="value"/><param name="blank" value=""/></desc>
  <desc name="other"><param name="x" value="y"/></desc>
)"));
  oSKAResMgr table;
  ASSERT_TRUE(table.initialize("l.xml"));
  // Most miss rows change one thing about the stored pair Group/Key, such as the case of a letter
  // or a trailing blank, so a lookup that folds case or trims names fails on exactly that row.
  struct Row {
    const char* label;
    const char* group;
    const char* key;
    const char* expected;
  } rows[] = {
      {"stored", "Group", "Key", "value"},         {"stored empty value", "Group", "blank", ""},
      {"group in other case", "group", "Key", ""}, {"key in other case", "Group", "key", ""},
      {"missing group", "nogroup", "Key", ""},     {"key of another group", "Group", "x", ""},
      {"group with a blank", "Group ", "Key", ""}, {"empty names", "", "", ""},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(table.getResource(row.group, row.key), row.expected) << row.label;
    // Widens the expected text one char at a time, which is enough because the expected values are
    // plain ASCII.
    EXPECT_EQ(
        table.getResourceW(row.group, row.key),
        std::wstring(row.expected, row.expected + std::char_traits<char>::length(row.expected)))
        << row.label;
  }
}

TEST(LocaleLookup, EmptyResultsBeforeAnyLoad) {
  oSKAResMgr table;
  EXPECT_EQ(table.getResource("g", "k"), "");
  EXPECT_EQ(table.getResourceW("g", "k"), L"");
  EXPECT_EQ(oSKAResMgr::instance()->getResource("g", "k"), "");
  oSKAResMgr::destory();
}

// Both strings are fetched first and compared only after destory(), so the comparison cannot lean
// on the instance still being there.
TEST(LocaleLookup, ResultIsACopyThatOutlivesTheTable) {
  LocaleRoot root;
  root.write("c.xml", LocaleFile(R"(<desc name="g"><param name="k" value="kept"/></desc>)"));
  ASSERT_TRUE(oSKAResMgr::instance()->initialize("c.xml"));
  std::string narrow = oSKAResMgr::instance()->getResource("g", "k");
  std::wstring wide = oSKAResMgr::instance()->getResourceW("g", "k");
  oSKAResMgr::destory();
  EXPECT_EQ(narrow, "kept");
  EXPECT_EQ(wide, L"kept");
}

#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-security"
#pragma GCC diagnostic ignored "-Wformat-zero-length"
#endif

// The result holds at most 4095 bytes, and longer text is cut without an error. The text over is
// 4095 times a plus one b, so a cut one byte too late would leave the b and a size of 4096.
TEST(LocaleFormat, CutsAt4095Bytes) {
  const std::string full(4095, 'a');
  const std::string over = full + "b";
  const std::string far(10000, 'c');
  // The calls run while this array is built, before the loop starts. In the last row %c writes a
  // zero byte after ab, and the de behind it must not show up in the result.
  struct Row {
    const char* label;
    std::string result;
    std::string expected;
  } rows[] = {
      {"4095 bytes whole", oSKAResMgr::formatMessage("%s", full.c_str()), full},
      {"4096 bytes cut", oSKAResMgr::formatMessage("%s", over.c_str()), full},
      {"10000 bytes cut", oSKAResMgr::formatMessage("%s", far.c_str()), far.substr(0, 4095)},
      {"4095 bytes from a padded number", oSKAResMgr::formatMessage("%4095d", 7),
       std::string(4094, ' ') + "7"},
      {"format without conversions, long", oSKAResMgr::formatMessage(over.c_str()), full},
      {"format without conversions, short", oSKAResMgr::formatMessage("plain text"), "plain text"},
      {"escaped percent", oSKAResMgr::formatMessage("100%% sure"), "100% sure"},
      {"empty format", oSKAResMgr::formatMessage(""), ""},
      {"conversions", oSKAResMgr::formatMessage("%d objects saved to %s", 3, "disk"),
       "3 objects saved to disk"},
      {"zero byte ends the text", oSKAResMgr::formatMessage("ab%cde", 0), "ab"},
  };
  for (const Row& row : rows) {
    // The size is compared on its own so that a wrong cut shows as two numbers and not only as two
    // very long strings.
    EXPECT_EQ(row.result.size(), row.expected.size()) << row.label;
    EXPECT_EQ(row.result, row.expected) << row.label;
  }
}

#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

TEST(LocaleFormat, NeedsNoTable) {
  // Drops any instance first, to show that formatting works without one. If this test runs alone
  // there may be nothing to drop, and destory() has to cope with that.
  oSKAResMgr::destory();
  EXPECT_EQ(oSKAResMgr::formatMessage("%s-%d", "x", 1), "x-1");
}

}  // namespace
