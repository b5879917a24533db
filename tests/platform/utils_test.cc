// The small utilities: split, trim, escaping, widening, environment and
// language.
#include <unistd.h>

#include <clocale>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/commutil.h"
#include "platform/escape.h"
#include "platform/globalutil.h"
#include "platform/oskabaseutil.h"
#include "platform/oskaos.h"
#include "testutil/testutil.h"

namespace {

// Empty pieces vanish wherever they arise, so the number of pieces does not tell how many
// delimiters the text had. An empty delimiter splits nothing and gives the whole text as one
// piece, unless the text is empty too.
TEST(SplitTest, DropsEmptyPieces) {
  struct Row {
    const char* label;
    std::string text;
    std::string delimiter;
    std::vector<std::string> pieces;
  } rows[] = {
      {"plain", "a/b/c", "/", {"a", "b", "c"}},
      {"leading, doubled and trailing", "/a//b/", "/", {"a", "b"}},
      {"delimiters only", "///", "/", {}},
      {"empty text", "", "/", {}},
      {"no delimiter in text", "abc", "/", {"abc"}},
      {"multi-character delimiter", "a::b:c::", "::", {"a", "b:c"}},
      {"empty delimiter", "a/b", "", {"a/b"}},
      {"empty text, empty delimiter", "", "", {}},
      {"spaces are kept", " a / b ", "/", {" a ", " b "}},
  };
  for (const Row& row : rows) {
    // A fresh vector for each row, because split adds to what is already there and does not clear
    // it.
    std::vector<std::string> pieces;
    oSKACommonUtils::split(row.text, row.delimiter, pieces);
    EXPECT_EQ(pieces, row.pieces) << row.label;
  }
}

TEST(SplitTest, AppendsToExistingPieces) {
  std::vector<std::string> pieces{"x"};
  oSKACommonUtils::split("a/b", "/", pieces);
  EXPECT_EQ(pieces, (std::vector<std::string>{"x", "a", "b"}));
}

TEST(TrimTest, RemovesStandardWhiteSpaceInPlace) {
  // The literals with \x01 are written in two parts because a hex escape takes in every hex digit
  // that follows: \x01a in one literal would be a single character.
  struct Row {
    const char* label;
    const char* input;
    const char* expected;
  } rows[] = {
      {"both ends", "  key = value \t", "key = value"},
      {"every white-space kind", " \t\n\v\f\rx\r\f\v\n\t ", "x"},
      {"inner white space kept", "a \t b", "a \t b"},
      {"only white space", " \t\r\n", ""},
      {"empty", "", ""},
      {"nothing to trim", "abc", "abc"},
      {"other control characters kept",
       "\x01"
       "a\x1f",
       "\x01"
       "a\x1f"},
  };
  for (const Row& row : rows) {
    // Trimming changes the text in place, and string literals must not be written to, so each
    // input is copied. The inputs have to stay below 64 bytes, as strcpy does not check the room.
    char buffer[64];
    std::strcpy(buffer, row.input);
    oSkaStrTrim(buffer);
    EXPECT_STREQ(buffer, row.expected) << row.label;
  }
  oSkaStrTrim(nullptr);  // ignored
}

// The pointer form of STR2WSTR and the string form both follow LC_CTYPE, which belongs to the
// whole process. The fixture switches it to UTF-8 for each test and puts the former locale back
// afterwards, even when the test was skipped.
class WidenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* old = std::setlocale(LC_CTYPE, nullptr);
    // Copied into a string because the next setlocale call may overwrite the text behind the
    // returned pointer.
    old_ = old != nullptr ? old : "C";
    utf8_ = std::setlocale(LC_CTYPE, "C.UTF-8") != nullptr;
  }
  void TearDown() override { std::setlocale(LC_CTYPE, old_.c_str()); }

  std::string old_;
  bool utf8_ = false;
};

// A byte that is not part of a valid sequence becomes one wide character with the same value, and
// conversion goes on with the next byte. So \xe2 followed by ab gives 0xe2, a and b, and neither
// letter is swallowed.
TEST_F(WidenTest, ConvertsUtf8AndKeepsInvalidBytes) {
  if (!utf8_) GTEST_SKIP() << "no C.UTF-8 locale";
  struct Row {
    const char* label;
    const char* source;
    std::wstring expected;
  } rows[] = {
      {"ASCII", "abc", L"abc"},
      {"empty", "", L""},
      {"two-byte sequence", "caf\xc3\xa9", L"caf\u00e9"},
      {"four-byte sequence", "\xf0\x9f\x98\x80!", L"\U0001F600!"},
      {"invalid byte",
       "a\xff"
       "b",
       std::wstring(L"a") + wchar_t(0xff) + L"b"},
      {"truncated sequence at the end", "a\xc3", std::wstring(L"a") + wchar_t(0xc3)},
      {"lead byte then ASCII",
       "\xe2"
       "ab",
       std::wstring() + wchar_t(0xe2) + L"ab"},
  };
  for (const Row& row : rows) {
    // The caller must offer one wide character per source byte plus the terminator. The caf row
    // has 5 bytes, so 6 places are allowed, the guard sits at index 6, and the result itself needs
    // only 4 characters.
    const std::size_t bytes = std::strlen(row.source);
    // One guard character after the room the contract allows.
    std::vector<wchar_t> target(bytes + 2, L'#');
    oSKACommonUtils::STR2WSTR(row.source, target.data());
    // Reading the target up to its terminator also proves that one was written, since the buffer
    // was filled with # beforehand.
    EXPECT_EQ(std::wstring(target.data()), row.expected) << row.label;
    EXPECT_EQ(target[bytes + 1], L'#') << row.label << ": wrote past the allowed room";
    EXPECT_EQ(oSKACommonUtils::STR2WSTR(std::string(row.source)), row.expected) << row.label;
  }
}

TEST_F(WidenTest, CLocaleWidensBytes) {
  // SetUp has selected UTF-8 where it exists, so the C locale has to be chosen here. This test
  // needs no skip, because the C locale is always present.
  std::setlocale(LC_CTYPE, "C");
  wchar_t target[8];
  oSKACommonUtils::STR2WSTR("ab", target);
  EXPECT_EQ(std::wstring(target), L"ab");
  const std::wstring high = oSKACommonUtils::STR2WSTR(std::string("\xe9"));
  ASSERT_EQ(high.size(), 1u);  // one character for the one byte, whatever its value
}

TEST(EnvironmentTest, GetenvAndLanguage) {
  {
    testutil::ScopedEnv unset("OSKA_TEST_VARIABLE");
    EXPECT_EQ(oSKACommonUtils::oSKAgetenv("OSKA_TEST_VARIABLE"), "");
  }
  {
    testutil::ScopedEnv set("OSKA_TEST_VARIABLE", "/opt/oska root");
    EXPECT_EQ(oSKACommonUtils::oSKAgetenv("OSKA_TEST_VARIABLE"), "/opt/oska root");
  }
  // A null name gives the same empty string as an unset variable.
  EXPECT_EQ(oSKACommonUtils::oSKAgetenv(nullptr), "");

  // An unset and an empty variable both fall back to en_US. The last two rows use different
  // languages in turn, so a value remembered from the first call would fail the second.
  struct Row {
    const char* label;
    bool set;
    const char* value;
    const char* expected;
  } rows[] = {
      {"unset", false, "", "en_US"},
      {"empty", true, "", "en_US"},
      {"set", true, "zh_CN", "zh_CN"},
      {"set again (read at every call)", true, "fr_FR", "fr_FR"},
  };
  for (const Row& row : rows) {
    if (row.set) {
      testutil::ScopedEnv env("OSKA_LANGUAGE", row.value);
      EXPECT_EQ(oSKAGlobalUtils::oSKAGetLanguage(), row.expected) << row.label;
    } else {
      // Without a value the helper stands for an unset variable, which is a different case from
      // one set to an empty text.
      testutil::ScopedEnv env("OSKA_LANGUAGE");
      EXPECT_EQ(oSKAGlobalUtils::oSKAGetLanguage(), row.expected) << row.label;
    }
  }
}

// A directory counts as present just like a file. Empty and null paths answer -1, as a missing
// file does, so callers need not check the path first.
TEST(AccessTest, AnswersLikePosixAccess) {
  testutil::TempDir dir;
  const std::string file = dir.write("present.xml", "<a/>");
  EXPECT_EQ(OSKA_OS::access(file.c_str(), 0, "UTF-8"), 0);
  EXPECT_EQ(OSKA_OS::access(dir.path().c_str(), 0, "UTF-8"), 0);
  EXPECT_EQ(OSKA_OS::access(dir.file("missing.xml").c_str(), 0, "UTF-8"), -1);
  EXPECT_EQ(OSKA_OS::access("", 0, nullptr), -1);
  EXPECT_EQ(OSKA_OS::access(nullptr, 0, "UTF-8"), -1);
}

// Line feed and tab get a short escape, and other control characters become \x with two upper-case
// hex digits. A backslash is kept as it is, so the result cannot be turned back reliably: an
// escaped line feed looks the same as a backslash followed by n.
TEST(EscapeTest, ControlCharactersAreEscapedAndEverythingElseKept) {
  struct Row {
    const char* label;
    std::string text;
    // Counts bytes of the result, not of the input. The text ab\x01 needs 2 + 4 = 6 bytes, so with
    // a limit of 5 the whole escape is dropped and ab remains, while a limit of 6 keeps it.
    std::size_t limit;
    std::string expected;
  } rows[] = {
      {"plain path", "/opt/oska/etc/ui.xml", std::string::npos, "/opt/oska/etc/ui.xml"},
      {"line feed", "a\nFailed b", std::string::npos, "a\\nFailed b"},
      {"tab", "a\tb", std::string::npos, "a\\tb"},
      {"carriage return and other controls", std::string("\r\x01\x1f\x7f", 4), std::string::npos,
       "\\x0D\\x01\\x1F\\x7F"},
      {"NUL", std::string("a\0b", 3), std::string::npos, "a\\x00b"},
      {"backslash and blanks stay", "C:\\dir name\\x", std::string::npos, "C:\\dir name\\x"},
      {"non-ASCII bytes stay",
       "Gr\xC3\xBC\xC3\x9F"
       "e \xE4\xB8\xAD \xFF",
       std::string::npos,
       "Gr\xC3\xBC\xC3\x9F"
       "e \xE4\xB8\xAD \xFF"},
      {"empty", "", std::string::npos, ""},
      {"cut at the limit", "abcdef", 4, "abcd"},
      {"an escape is never cut in two", "ab\x01", 5, "ab"},
      {"an escape that fits", "ab\x01", 6, "ab\\x01"},
      {"a short escape that fits", "ab\n", 4, "ab\\n"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(oSKAcommon::EscapeControls(row.text, row.limit), row.expected) << row.label;
  }
}

}  // namespace
