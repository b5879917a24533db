// The JSON and key=value forms: every document parses back, whatever bytes
// the files held.
#include "jsonout.h"

#include <string>

#include <gtest/gtest.h>

namespace {

TEST(JsonOutTest, InvalidUtf8BecomesEscapes) {
  struct Case {
    const char* label;
    std::string bytes;
    std::string text;
  };
  const Case cases[] = {
      {"ASCII", "Link %s is down", "Link %s is down"},
      {"two, three and four bytes",
       "Gr\xC3\xB6\xC3\x9F"
       "e \xE2\x82\xAC \xF0\x9F\x93\xA1",
       "Gr\xC3\xB6\xC3\x9F"
       "e \xE2\x82\xAC \xF0\x9F\x93\xA1"},
      {"a Latin-1 byte",
       "Gr\xF6\xDF"
       "e",
       "Gr\\xF6\\xDFe"},
      {"a stray continuation byte", "a\x80z", "a\\x80z"},
      {"a truncated sequence, then ASCII", "\xE2\x82z", "\\xE2\\x82z"},
      {"truncated at the end", "z\xF0\x9F\x93", "z\\xF0\\x9F\\x93"},
      {"an overlong slash", "\xC0\xAF", "\\xC0\\xAF"},
      {"an overlong three-byte form", "\xE0\x80\xAF", "\\xE0\\x80\\xAF"},
      {"a surrogate", "\xED\xA0\x80", "\\xED\\xA0\\x80"},
      {"above U+10FFFF", "\xF4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},
      {"the largest point", "\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},
      {"a zero byte and control characters stay characters", std::string("a\0b\x01", 4),
       std::string("a\0b\x01", 4)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(oska::ValidUtf8(c.bytes), c.text) << c.label;
    // Dumped and parsed back by the library itself, the text is intact.
    const oska::Json document = {{"text", oska::Text(c.bytes)}};
    const oska::Json parsed = oska::Json::parse(oska::Dump(document));
    EXPECT_EQ(parsed.at("text").get<std::string>(), c.text) << c.label;
  }
}

TEST(JsonOutTest, AFindingHasEveryField) {
  const oska::Json finding = oska::Json::parse(oska::Dump(oska::FindingJson(
      "fr/\xE9t\xE9.xml", 3, 7, "error", "not-utf8", "byte \"\xE9\"", "alarm/\xE9t\xE9")));
  EXPECT_EQ(finding.at("file"), "fr/\\xE9t\\xE9.xml");
  EXPECT_EQ(finding.at("line"), 3);
  EXPECT_EQ(finding.at("column"), 7);
  EXPECT_EQ(finding.at("severity"), "error");
  EXPECT_EQ(finding.at("code"), "not-utf8");
  EXPECT_EQ(finding.at("message"), "byte \"\\xE9\"");
  EXPECT_EQ(finding.at("item"), "alarm/\\xE9t\\xE9");

  const oska::Json unplaced =
      oska::Json::parse(oska::Dump(oska::FindingJson("a.xml", 0, 9, "warning", "c", "m", "i")));
  EXPECT_TRUE(unplaced.at("line").is_null());
  EXPECT_TRUE(unplaced.at("column").is_null());
}

TEST(JsonOutTest, KvLinesKeepTheFirstEqualsSignForTheKey) {
  struct Case {
    const char* label;
    std::string key;
    std::string value;
    std::string line;
  };
  const Case cases[] = {
      {"plain", "menu.file", "File", "menu.file=File"},
      {"UTF-8 and an equals sign in the value", "/res/toolbar/zoomIn",
       "Vergr\xC3\xB6\xC3\x9F"
       "ern = mehr",
       "/res/toolbar/zoomIn=Vergr\xC3\xB6\xC3\x9F"
       "ern = mehr"},
      {"an equals sign in the key", "a=b", "c", "a\\x3Db=c"},
      {"line breaks, tabs and backslashes", "k", "one\ntwo\r\tC:\\x", "k=one\\ntwo\\r\\tC:\\\\x"},
      {"control bytes", "k\x01", std::string("\x7F\x1B", 2), "k\\x01=\\x7F\\x1B"},
      {"an empty value", "k", "", "k="},
  };
  for (const Case& c : cases) EXPECT_EQ(oska::KvLine(c.key, c.value), c.line) << c.label;
}

}  // namespace
