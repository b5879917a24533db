// The JSON and key=value forms: every document parses back, whatever bytes
// the files held.
#include "jsonout.h"

#include <string>

#include <gtest/gtest.h>

namespace {

// Decodes by shifting six bits per character into group and taking a byte off whenever eight or
// more are waiting. For "YWI=": Y (24) and W (22) give 1558 with 12 bits, and 1558 >> 4 is 97,
// 'a'; I (8) brings the count to 10, and the next byte is 'b'. The "=" ends the loop and the two
// bits left over are dropped. Old high bits may stay in group, because the mask keeps just the
// wanted byte. The input must be base64 without line breaks.
std::string Unbase64(const std::string& text) {
  static const std::string kDigits =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string bytes;
  unsigned long group = 0;
  int bits = 0;
  for (char c : text) {
    if (c == '=') break;
    group = (group << 6) | kDigits.find(c);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      bytes += static_cast<char>((group >> bits) & 0xFF);
    }
  }
  return bytes;
}

TEST(JsonOutTest, InvalidUtf8BecomesEscapes) {
  struct Case {
    const char* label;
    std::string bytes;
    std::string text;
  };
  // Some literals are split after a hex escape because C++ reads as many hex digits as follow:
  // "\x9F" joined to "e" would be one escape. The row with a zero byte passes its length, or the
  // string would end at that byte.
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
    // Dumped and parsed back by the library itself: a UTF-8 text is a
    // string, any other an object with its readable form and its bytes.
    const oska::Json document = {{"text", oska::Text(c.bytes)}};
    const oska::Json parsed = oska::Json::parse(oska::Dump(document));
    // A row whose text equals its bytes is valid UTF-8, so it must come back as a plain string.
    if (c.text == c.bytes) {
      EXPECT_EQ(parsed.at("text").get<std::string>(), c.text) << c.label;
    } else {
      EXPECT_EQ(parsed.at("text").at("text").get<std::string>(), c.text) << c.label;
      EXPECT_EQ(Unbase64(parsed.at("text").at("base64").get<std::string>()), c.bytes) << c.label;
    }
  }
}

// A byte that is not UTF-8 and the four characters that read like it stay
// apart.
TEST(JsonOutTest, BytesAndTheirReadableFormDoNotCollide) {
  // The raw bytes 47 72 F6 65 and the typed characters Gr\xF6e have the same readable form; the
  // JSON type and the base64 member keep them apart.
  const oska::Json bytes =
      oska::Json::parse(oska::Dump(oska::Text("Gr\xF6"
                                              "e")));
  const oska::Json written = oska::Json::parse(oska::Dump(oska::Text("Gr\\xF6e")));
  EXPECT_NE(bytes, written);
  EXPECT_TRUE(written.is_string());
  EXPECT_TRUE(bytes.is_object());
  EXPECT_EQ(bytes.at("base64"), "R3L2ZQ==");
  // Lengths 0 to 4 cover each remainder modulo 3, and so each amount of padding.
  for (const char* text : {"", "a", "ab", "abc", "abcd"}) {
    EXPECT_EQ(Unbase64(oska::Base64(text)), text);
  }
  EXPECT_EQ(oska::Base64("ab"), "YWI=");
}

TEST(JsonOutTest, AFindingHasEveryField) {
  const oska::Json finding = oska::Json::parse(oska::Dump(oska::FindingJson(
      "fr/\xE9t\xE9.xml", 3, 7, "error", "not-utf8", "byte \"\xE9\"", "alarm/\xE9t\xE9")));
  EXPECT_EQ(finding.at("file").at("text"), "fr/\\xE9t\\xE9.xml");
  EXPECT_EQ(Unbase64(finding.at("file").at("base64")), "fr/\xE9t\xE9.xml");
  EXPECT_EQ(finding.at("line"), 3);
  EXPECT_EQ(finding.at("column"), 7);
  EXPECT_EQ(finding.at("severity"), "error");
  EXPECT_EQ(finding.at("code"), "not-utf8");
  EXPECT_EQ(finding.at("message").at("text"), "byte \"\\xE9\"");
  EXPECT_EQ(finding.at("item").at("text"), "alarm/\\xE9t\\xE9");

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
  // An "=" in the key is written as \x3D, so a reader can split at the first "="; one in the value
  // stays as it is. Backslashes are doubled, which keeps a real one apart from an escape.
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
