// The facade's process-wide directory enumeration (idle, open, exhausted) on
// real directories. Every test runs in its own process, so each starts idle.
#include <clocale>
#include <set>
#include <string>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "catalogue/msgcodes.h"
#include "catalogue/oSKAMsg.h"
#include "testutil/testutil.h"

namespace {

using oSKAcommon::kMsgFailure;
using oSKAcommon::kMsgSuccess;
using oSKAcommon::oSKAMsg;

std::wstring Widen(const std::string& ascii) { return std::wstring(ascii.begin(), ascii.end()); }

class FindFacadeTest : public testing::Test {
 protected:
  void SetUp() override { std::setlocale(LC_ALL, "C.UTF-8"); }
  void TearDown() override {
    oSKAMsg::QXFindClose();
    std::setlocale(LC_ALL, "C");
  }

  // Calls QXFindFiles until 5022 and returns what it delivered.
  static std::multiset<std::wstring> Drain(const std::wstring& dir) {
    std::multiset<std::wstring> got;
    WIN32_FIND_DATAW entry;
    for (int guard = 0; guard < 100 && oSKAMsg::QXFindFiles(dir.c_str(), entry) == kMsgSuccess;
         ++guard) {
      got.insert(entry.cFileName);
    }
    return got;
  }

  testutil::TempDir tmp_;
};

TEST_F(FindFacadeTest, TwoFilesThenExhaustedUntilClose) {
  tmp_.write("one", "1");
  tmp_.write("two", "2");
  const std::wstring dir = Widen(tmp_.path());
  WIN32_FIND_DATAW entry;

  std::set<std::wstring> seen;
  ASSERT_EQ(kMsgSuccess, oSKAMsg::QXFindFiles(dir.c_str(), entry));
  seen.insert(entry.cFileName);
  ASSERT_EQ(kMsgSuccess, oSKAMsg::QXFindFiles(dir.c_str(), entry));
  seen.insert(entry.cFileName);
  EXPECT_EQ((std::set<std::wstring>{L"one", L"two"}), seen);

  // Exhausted: the search is closed at once and stays ended.
  EXPECT_EQ(kMsgFailure, oSKAMsg::QXFindFiles(dir.c_str(), entry));
  EXPECT_EQ(kMsgFailure, oSKAMsg::QXFindFiles(dir.c_str(), entry));
  EXPECT_EQ(0, oSKAMsg::QXFindClose()) << "nothing was open any more";

  // After the close the next call starts over.
  EXPECT_EQ((std::multiset<std::wstring>{L"one", L"two"}), Drain(dir));
}

TEST_F(FindFacadeTest, CloseOfAnOpenSearchAnswersNonZeroAndStartsOver) {
  tmp_.write("one", "1");
  tmp_.write("two", "2");
  const std::wstring dir = Widen(tmp_.path());
  WIN32_FIND_DATAW entry;

  EXPECT_EQ(0, oSKAMsg::QXFindClose()) << "no search yet";
  ASSERT_EQ(kMsgSuccess, oSKAMsg::QXFindFiles(dir.c_str(), entry));
  EXPECT_NE(0, oSKAMsg::QXFindClose());
  EXPECT_EQ(0, oSKAMsg::QXFindClose());
  EXPECT_EQ((std::multiset<std::wstring>{L"one", L"two"}), Drain(dir));
}

TEST_F(FindFacadeTest, OnlyDotsNeverOpensASearch) {
  testutil::TempDir other;
  other.write("x", "");
  const std::wstring empty = Widen(tmp_.path());
  WIN32_FIND_DATAW entry;
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(kMsgFailure, oSKAMsg::QXFindFiles(empty.c_str(), entry)) << "call " << i;
  }
  // Still idle: nothing to close, and another directory starts at once.
  EXPECT_EQ(0, oSKAMsg::QXFindClose());
  EXPECT_EQ(kMsgFailure, oSKAMsg::QXFindFiles(empty.c_str(), entry));
  EXPECT_EQ((std::multiset<std::wstring>{L"x"}), Drain(Widen(other.path())));
}

TEST_F(FindFacadeTest, FailedStartStaysIdle) {
  tmp_.write("a", "");
  WIN32_FIND_DATAW entry;
  const std::wstring missing = Widen(tmp_.file("missing"));
  EXPECT_EQ(kMsgFailure, oSKAMsg::QXFindFiles(missing.c_str(), entry));
  EXPECT_EQ(kMsgFailure, oSKAMsg::QXFindFiles(Widen(tmp_.file("a")).c_str(), entry))
      << "a file is no directory";
  EXPECT_EQ(kMsgFailure, oSKAMsg::QXFindFiles(nullptr, entry));
  // No QXFindClose needed before an existing directory.
  EXPECT_EQ((std::multiset<std::wstring>{L"a"}), Drain(Widen(tmp_.path())));
}

TEST_F(FindFacadeTest, AnotherDirectoryWhileOpenIsIgnored) {
  testutil::TempDir other;
  tmp_.write("a1", "");
  tmp_.write("a2", "");
  other.write("b1", "");
  const std::wstring a = Widen(tmp_.path());
  const std::wstring b = Widen(other.path());
  WIN32_FIND_DATAW entry;

  std::set<std::wstring> seen;
  ASSERT_EQ(kMsgSuccess, oSKAMsg::QXFindFiles(a.c_str(), entry));
  seen.insert(entry.cFileName);
  ASSERT_EQ(kMsgSuccess, oSKAMsg::QXFindFiles(b.c_str(), entry));
  seen.insert(entry.cFileName);
  EXPECT_EQ((std::set<std::wstring>{L"a1", L"a2"}), seen);
  EXPECT_EQ(kMsgFailure, oSKAMsg::QXFindFiles(b.c_str(), entry));
  // Exhausted ignores the new name as well.
  EXPECT_EQ(kMsgFailure, oSKAMsg::QXFindFiles(b.c_str(), entry));
  // An open search continues even without a directory.
  EXPECT_EQ(0, oSKAMsg::QXFindClose());
  ASSERT_EQ(kMsgSuccess, oSKAMsg::QXFindFiles(a.c_str(), entry));
  EXPECT_EQ(kMsgSuccess, oSKAMsg::QXFindFiles(nullptr, entry));
}

TEST_F(FindFacadeTest, OnlyDotAndDotDotArePassedOver) {
  for (const char* name : {".a", "..b", "...", "....", ". ", ".. "}) tmp_.write(name, "");
  ASSERT_EQ(0, mkdir(tmp_.file("sub").c_str(), 0700));
  EXPECT_EQ((std::multiset<std::wstring>{L".a", L"..b", L"...", L"....", L". ", L".. ", L"sub"}),
            Drain(Widen(tmp_.path())));
}

TEST_F(FindFacadeTest, DirectoryEndingInBackslashStillLists) {
  // The pattern becomes "dir\\*"; the doubled separator reads as one.
  tmp_.write("inner/f", "");
  EXPECT_EQ((std::multiset<std::wstring>{L"f"}), Drain(Widen(tmp_.path()) + L"\\inner\\"));
}

TEST_F(FindFacadeTest, NonAsciiNameComesBackAsWideCharacters) {
  tmp_.write("caf\xC3\xA9_\xE6\x97\xA5\xE6\x9C\xAC.xml", "");
  EXPECT_EQ((std::multiset<std::wstring>{L"caf\u00E9_\u65E5\u672C.xml"}),
            Drain(Widen(tmp_.path())));
}

TEST_F(FindFacadeTest, DirectoryNameWithWildcardCharactersIsLiteral) {
  // Nothing in the directory argument is interpreted: "a*" is a name.
  tmp_.write("a*/x", "");
  tmp_.write("ab/y", "");
  EXPECT_EQ((std::multiset<std::wstring>{L"x"}), Drain(Widen(tmp_.file("a*"))));
}

}  // namespace
