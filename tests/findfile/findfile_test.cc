// The directory search of the platform layer on real directories.
#include "platform/findfile.h"

#include <clocale>
#include <cstring>
#include <cwchar>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "testutil/testutil.h"

namespace {

// Drives FindFirstFileW, FindNextFileW and FindClose against temporary directories and checks
// names, directory flags, order and refusals. Most listings go through ListAll, which runs one
// search from first entry to close; tests about handles, the end of a search or refusals call the
// functions directly. Names are converted by the current C locale, so the fixture selects UTF-8
// for each test and puts "C" back afterwards. Widen copies byte by byte, so it suits ASCII only
// and wide literals stand in for other names.
std::wstring Widen(const std::string& ascii) { return std::wstring(ascii.begin(), ascii.end()); }

std::wstring PatternOf(const std::string& dir) { return Widen(dir) + L"\\*"; }

// Every entry of one search, name -> attributes, in delivery order as well.
struct Listing {
  // Keeps repeats, which the map would merge under one key; comparing the two sizes therefore
  // reveals an entry delivered twice.
  std::vector<std::wstring> order;
  std::map<std::wstring, DWORD> attributes;
};

Listing ListAll(const std::wstring& pattern) {
  Listing out;
  WIN32_FIND_DATAW data;
  HANDLE h = FindFirstFileW(pattern.c_str(), &data);
  if (h == INVALID_HANDLE_VALUE) {
    ADD_FAILURE() << "cannot list " << std::string(pattern.begin(), pattern.end());
    return out;
  }
  // The opening call has already filled the record with the first entry, so it is stored before
  // the next one is asked for.
  do {
    out.order.push_back(data.cFileName);
    out.attributes[data.cFileName] = data.dwFileAttributes;
  } while (FindNextFileW(h, &data));
  EXPECT_NE(0, FindClose(h));
  return out;
}

class FindFileTest : public testing::Test {
 protected:
  void SetUp() override { std::setlocale(LC_ALL, "C.UTF-8"); }
  void TearDown() override { std::setlocale(LC_ALL, "C"); }
  testutil::TempDir tmp_;
};

TEST_F(FindFileTest, EmptyDirectoryDeliversDotThenDotDot) {
  WIN32_FIND_DATAW data;
  HANDLE h = FindFirstFileW(PatternOf(tmp_.path()).c_str(), &data);
  ASSERT_NE(INVALID_HANDLE_VALUE, h);
  EXPECT_STREQ(L".", data.cFileName);
  EXPECT_EQ(FILE_ATTRIBUTE_DIRECTORY, data.dwFileAttributes);
  ASSERT_NE(0, FindNextFileW(h, &data));
  EXPECT_STREQ(L"..", data.cFileName);
  // With "." and ".." both delivered, an empty directory has nothing left on the third step.
  EXPECT_EQ(0, FindNextFileW(h, &data));
  // The end is sticky and leaves the record as it was.
  EXPECT_EQ(0, FindNextFileW(h, &data));
  EXPECT_STREQ(L"..", data.cFileName);
  EXPECT_NE(0, FindClose(h));
}

// Symbolic links carry the flag of their target: the link to "sub" counts as a directory and the
// link to "a.txt" does not. A link whose target is missing is still delivered, without the flag.
// The name "..." is an ordinary file, so only exact "." and ".." are special.
TEST_F(FindFileTest, DeliversFilesAndSubdirectoriesWithTheirFlag) {
  tmp_.write("a.txt", "a");
  tmp_.write(".hidden", "h");
  tmp_.write("...", "dots");
  ASSERT_EQ(0, mkdir(tmp_.file("sub").c_str(), 0700));
  ASSERT_EQ(0, symlink("sub", tmp_.file("link_to_sub").c_str()));
  ASSERT_EQ(0, symlink("a.txt", tmp_.file("link_to_file").c_str()));
  ASSERT_EQ(0, symlink("nowhere", tmp_.file("dangling").c_str()));

  Listing got = ListAll(PatternOf(tmp_.path()));
  // Stops the test before the two index accesses below if the listing came back short.
  ASSERT_GE(got.order.size(), 2u);
  EXPECT_EQ(L".", got.order[0]);
  EXPECT_EQ(L"..", got.order[1]);
  std::map<std::wstring, DWORD> want = {{L".", FILE_ATTRIBUTE_DIRECTORY},
                                        {L"..", FILE_ATTRIBUTE_DIRECTORY},
                                        {L"a.txt", 0},
                                        {L".hidden", 0},
                                        {L"...", 0},
                                        {L"sub", FILE_ATTRIBUTE_DIRECTORY},
                                        {L"link_to_sub", FILE_ATTRIBUTE_DIRECTORY},
                                        {L"link_to_file", 0},
                                        {L"dangling", 0}};
  EXPECT_EQ(want, got.attributes);
  EXPECT_EQ(want.size(), got.order.size()) << "an entry was delivered twice";
}

// A pattern must be a directory followed by exactly one backslash and one star. Most rows break
// that form; the last two keep it but name something that cannot be opened as a directory.
TEST_F(FindFileTest, RefusesEverythingButTheWholeDirectoryPattern) {
  tmp_.write("a", "a");
  const std::wstring dir = Widen(tmp_.path());
  struct Row {
    const char* label;
    std::wstring pattern;
  } rows[] = {
      {"empty", L""},
      {"star alone", L"*"},
      {"directory alone", dir},
      {"trailing backslash, no star", dir + L"\\"},
      {"forward slash before the star", dir + L"/*"},
      {"star then more", dir + L"\\*x"},
      {"name pattern", dir + L"\\a*"},
      {"question mark", dir + L"\\?"},
      {"star star", dir + L"\\**"},
      {"missing directory", dir + L"\\nope\\*"},
      {"a file, not a directory", dir + L"\\a\\*"},
  };
  for (const Row& row : rows) {
    WIN32_FIND_DATAW data;
    HANDLE h = FindFirstFileW(row.pattern.c_str(), &data);
    EXPECT_EQ(INVALID_HANDLE_VALUE, h) << row.label;
    // A pattern accepted by mistake would leave a search open, so it is closed after the failure
    // is recorded.
    if (h != INVALID_HANDLE_VALUE) FindClose(h);
  }
  WIN32_FIND_DATAW data;
  EXPECT_EQ(INVALID_HANDLE_VALUE, FindFirstFileW(nullptr, &data));
  EXPECT_EQ(INVALID_HANDLE_VALUE, FindFirstFileW(PatternOf(tmp_.path()).c_str(), nullptr));
}

// Only the separator right before the star has to be a backslash; earlier ones may be either
// slash, mixed or doubled. With a single file in the directory the full delivery order is
// predictable, so it can be compared exactly.
TEST_F(FindFileTest, BackslashesAreSeparatorsAndRepeatsCountAsOne) {
  tmp_.write("sub/inner/x", "x");
  const std::wstring dir = Widen(tmp_.path());
  struct Row {
    const char* label;
    std::wstring pattern;
  } rows[] = {
      {"backslash separators", dir + L"\\sub\\inner\\*"},
      {"doubled backslashes", dir + L"\\\\sub\\\\inner\\\\*"},
      {"mixed separators", dir + L"/sub\\inner/\\*"},
  };
  for (const Row& row : rows) {
    Listing got = ListAll(row.pattern);
    EXPECT_EQ((std::vector<std::wstring>{L".", L"..", L"x"}), got.order) << row.label;
  }
}

// Nothing precedes the backslash here, and that must mean the root, not an empty and refused
// directory name. The check relies on the machine having a /tmp entry.
TEST_F(FindFileTest, RootPatternListsTheRootDirectory) {
  Listing got = ListAll(L"\\*");
  EXPECT_EQ(1u, got.attributes.count(L"tmp"));
}

TEST_F(FindFileTest, SeveralHandlesAtOnceKeepTheirOwnPlace) {
  testutil::TempDir other;
  tmp_.write("a1", "");
  tmp_.write("a2", "");
  other.write("b1", "");
  const std::wstring pa = PatternOf(tmp_.path());
  const std::wstring pb = PatternOf(other.path());

  WIN32_FIND_DATAW da, db, dc;
  HANDLE ha = FindFirstFileW(pa.c_str(), &da);
  HANDLE hb = FindFirstFileW(pb.c_str(), &db);
  HANDLE hc = FindFirstFileW(pa.c_str(), &dc);  // the same directory twice
  ASSERT_NE(INVALID_HANDLE_VALUE, ha);
  ASSERT_NE(INVALID_HANDLE_VALUE, hb);
  ASSERT_NE(INVALID_HANDLE_VALUE, hc);
  ASSERT_NE(ha, hc);

  // Each list starts with the entry its opening call delivered; the loop adds only what follows.
  std::vector<std::wstring> seen_a{da.cFileName}, seen_b{db.cFileName}, seen_c{dc.cFileName};
  bool more_a = true, more_b = true, more_c = true;
  // Advances every unfinished search by one entry per round, so a position shared between handles
  // would mix up or skip names. The flag is tested first, so a finished search is not advanced
  // again: the second directory has three entries and ends in the third round, one round before
  // the other two.
  while (more_a || more_b || more_c) {
    if (more_a && (more_a = FindNextFileW(ha, &da) != 0)) seen_a.push_back(da.cFileName);
    if (more_b && (more_b = FindNextFileW(hb, &db) != 0)) seen_b.push_back(db.cFileName);
    if (more_c && (more_c = FindNextFileW(hc, &dc) != 0)) seen_c.push_back(dc.cFileName);
  }
  // Closing in a different order from opening checks that no handle depends on another.
  EXPECT_NE(0, FindClose(hb));
  EXPECT_NE(0, FindClose(ha));
  EXPECT_NE(0, FindClose(hc));

  using Set = std::multiset<std::wstring>;
  EXPECT_EQ((Set{L".", L"..", L"a1", L"a2"}), Set(seen_a.begin(), seen_a.end()));
  EXPECT_EQ((Set{L".", L"..", L"b1"}), Set(seen_b.begin(), seen_b.end()));
  // Compared in order, unlike the sets above: two searches of the same unchanged directory are
  // expected to agree on sequence too.
  EXPECT_EQ(seen_a, seen_c);
}

// 255 bytes is the usual limit for one name on Linux filesystems, so this is the longest name a
// real directory can supply here. It fits the record's array with its terminator, so nothing may
// be cut.
TEST_F(FindFileTest, LongestNameComesBackWholeAndTerminated) {
  const std::string name(255, 'n');
  tmp_.write(name, "");
  Listing got = ListAll(PatternOf(tmp_.path()));
  EXPECT_EQ(1u, got.attributes.count(Widen(name)));
}

TEST_F(FindFileTest, NonAsciiNamesBothWays) {
  // "café_日本" in UTF-8, as a file and as a directory in the pattern.
  const std::string utf8 = "caf\xC3\xA9_\xE6\x97\xA5\xE6\x9C\xAC";
  // Written out by hand because Widen would turn each UTF-8 byte into a character of its own.
  const std::wstring wide = L"caf\u00E9_\u65E5\u672C";
  tmp_.write(utf8 + "/inner", "");
  tmp_.write(utf8 + ".txt", "");

  Listing top = ListAll(PatternOf(tmp_.path()));
  EXPECT_EQ(1u, top.attributes.count(wide));
  EXPECT_EQ(1u, top.attributes.count(wide + L".txt"));

  // Here the conversion runs the other way: the wide directory name has to become the same UTF-8
  // bytes to be found on disk.
  Listing inner = ListAll(Widen(tmp_.path()) + L"\\" + wide + L"\\*");
  EXPECT_EQ(1u, inner.attributes.count(L"inner"));
}

// The single bad byte becomes one replacement character and the rest of the name survives, so the
// entry is still listed.
TEST_F(FindFileTest, InvalidUtf8NameComesBackWithReplacementCharacter) {
  tmp_.write("bad\xFFname", "");
  Listing got = ListAll(PatternOf(tmp_.path()));
  EXPECT_EQ(1u, got.attributes.count(L"bad\uFFFDname"));
}

TEST_F(FindFileTest, UnconvertibleDirectoryIsRefused) {
  std::wstring dir = Widen(tmp_.path()) + L"\\x";
  dir.push_back(static_cast<wchar_t>(0xD800));  // a lone surrogate has no UTF-8 form
  WIN32_FIND_DATAW data;
  EXPECT_EQ(INVALID_HANDLE_VALUE, FindFirstFileW((dir + L"\\*").c_str(), &data));

  // In the "C" locale nothing beyond ASCII converts.
  tmp_.write("caf\xC3\xA9/x", "");
  // The directory exists, so a refusal can only come from the name failing to convert. TearDown
  // sets the same locale, so nothing needs restoring here.
  std::setlocale(LC_ALL, "C");
  std::wstring accented = Widen(tmp_.path()) + L"\\caf\u00E9\\*";
  EXPECT_EQ(INVALID_HANDLE_VALUE, FindFirstFileW(accented.c_str(), &data));
}

// Both the failure value of the opening call and a null handle must be answered with 0 by the two
// functions that take a handle.
TEST_F(FindFileTest, NullAndInvalidHandlesAreRefused) {
  WIN32_FIND_DATAW data;
  EXPECT_EQ(0, FindNextFileW(INVALID_HANDLE_VALUE, &data));
  EXPECT_EQ(0, FindNextFileW(nullptr, &data));
  EXPECT_EQ(0, FindClose(INVALID_HANDLE_VALUE));
  EXPECT_EQ(0, FindClose(nullptr));
}

TEST_F(FindFileTest, UnreadableDirectoryIsRefused) {
  // Root bypasses permission bits, so the directory below would open and the expectation would
  // fail.
  if (geteuid() == 0) GTEST_SKIP() << "root reads every directory";
  ASSERT_EQ(0, mkdir(tmp_.file("locked").c_str(), 0));
  WIN32_FIND_DATAW data;
  EXPECT_EQ(INVALID_HANDLE_VALUE, FindFirstFileW(PatternOf(tmp_.file("locked")).c_str(), &data));
  // Gives access back before the fixture's temporary directory goes away.
  chmod(tmp_.file("locked").c_str(), 0700);
}

}  // namespace
