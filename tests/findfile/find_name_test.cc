// The conversion of entry names into the record's wide array, including the
// cut at the array size that no name on the filesystems here can reach.
#include <clocale>
#include <cstddef>
#include <string>

#include <gtest/gtest.h>

#include "platform/findfile.h"
#include "platform/findname.h"

namespace {

// Checks the conversion of byte names to wide characters by its text, its returned count and the
// cells it leaves alone. Convert gives NameToWide a buffer longer than the capacity it states,
// with this value in the spare cells, so an overrun shows up as a changed cell. The result depends
// on the process-wide C locale, so each test that converts non-ASCII bytes sets the locale first.
constexpr wchar_t kGuard = 0x5A5A5A5A;

// Converts `name` into a record-sized array followed by guard cells; checks
// that nothing past the array was written.
std::wstring Convert(const std::string& name, std::size_t* count) {
  wchar_t buf[kFindMaxPath + 8];
  // Filling the whole buffer, not just the tail, means a missing terminator cannot pass as a
  // leftover zero.
  for (wchar_t& c : buf) c = kGuard;
  *count = oskafind::NameToWide(name.c_str(), buf, kFindMaxPath);
  for (std::size_t i = kFindMaxPath; i < sizeof(buf) / sizeof(buf[0]); ++i) {
    EXPECT_EQ(kGuard, buf[i]) << "written past the array at " << i;
  }
  // Reads up to the first zero, so the text shows where the terminator was put; callers compare
  // the count separately.
  return std::wstring(buf);
}

std::string Repeat(const std::string& piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

// The capacity includes the terminator, so at most 259 characters fit, counted as wide characters
// and not bytes: 300 two-byte characters are 600 bytes yet still fill 259 cells. In the last row
// 258 letters plus one three-byte character make 259, and the "z" is dropped.
TEST(FindNameTest, ConvertsAndCutsAt259Characters) {
  std::setlocale(LC_ALL, "C.UTF-8");
  struct Row {
    const char* label;
    std::string name;
    std::wstring want;
  } rows[] = {
      {"ascii", "alarm.xml", L"alarm.xml"},
      {"empty", "", L""},
      {"two- and three-byte characters", "caf\xC3\xA9_\xE6\x97\xA5", L"caf\u00E9_\u65E5"},
      {"four-byte character", "\xF0\x9F\x98\x80", L"\U0001F600"},
      {"invalid byte",
       "a\xFF"
       "b",
       L"a\uFFFD"
       "b"},
      {"stray continuation byte", "\x80x", L"\uFFFDx"},
      {"ends inside a character", "ab\xE6\x97", L"ab\uFFFD"},
      {"259 ascii", std::string(259, 'a'), std::wstring(259, L'a')},
      {"260 ascii", std::string(260, 'a'), std::wstring(259, L'a')},
      {"1000 ascii", std::string(1000, 'a'), std::wstring(259, L'a')},
      {"300 two-byte characters", Repeat("\xC3\xA9", 300), std::wstring(259, L'\u00E9')},
      {"cut right after a multibyte character",
       std::string(258, 'a') + "\xE6\x97\xA5"
                               "z",
       std::wstring(258, L'a') + L"\u65E5"},
  };
  for (const Row& row : rows) {
    std::size_t count = 0;
    std::wstring got = Convert(row.name, &count);
    EXPECT_EQ(row.want, got) << row.label;
    EXPECT_EQ(row.want.size(), count) << row.label;
  }
  std::setlocale(LC_ALL, "C");
}

// A capacity of 1 has room for the terminator alone, and a capacity of 0 must leave even the first
// cell untouched.
TEST(FindNameTest, SmallCapacitiesStayInBounds) {
  wchar_t one[1] = {kGuard};
  EXPECT_EQ(0u, oskafind::NameToWide("abc", one, 1));
  EXPECT_EQ(L'\0', one[0]);
  wchar_t none[1] = {kGuard};
  EXPECT_EQ(0u, oskafind::NameToWide("abc", none, 0));
  EXPECT_EQ(kGuard, none[0]);
}

// The two bytes of the accented letter are replaced one by one, hence two replacement characters.
TEST(FindNameTest, CLocaleReplacesEveryNonAsciiByte) {
  std::setlocale(LC_ALL, "C");
  std::size_t count = 0;
  EXPECT_EQ(L"caf\uFFFD\uFFFD", Convert("caf\xC3\xA9", &count));
}

}  // namespace
