// The check library: each finding on a fixture that has exactly that fault.
#include "lint.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testutil/testutil.h"

namespace {

using oska::FileKind;
using oska::FileReport;
using oska::Finding;
using oska::Severity;

std::string Repeat(char c, int n) { return std::string(static_cast<std::size_t>(n), c); }

struct FindingCase {
  const char* label;
  const char* name;  // file name in the fixture directory
  std::string contents;
  // The one finding expected.
  const char* code;
  unsigned long line;
  unsigned long column;
  std::string item;
  std::string message;
  Severity severity = Severity::kError;
};

std::string Show(const Finding& f) {
  return f.code + " " + std::to_string(f.line) + ":" + std::to_string(f.column) + " [" + f.item +
         "] " + f.message;
}

void ExpectOneFinding(const FindingCase& row) {
  testutil::TempDir dir;
  const std::string file = dir.write(row.name, row.contents);
  const FileReport report = oska::ReadFile(file, oska::GuessKind(file));
  ASSERT_EQ(report.unreadable, "") << row.label;
  ASSERT_EQ(report.findings.size(), 1u)
      << row.label << ": "
      << (report.findings.empty() ? std::string("none") : Show(report.findings[0]) + " ...");
  const Finding& f = report.findings[0];
  EXPECT_EQ(f.file, file) << row.label;
  EXPECT_EQ(f.code, row.code) << row.label;
  EXPECT_EQ(f.line, row.line) << row.label << ": " << Show(f);
  EXPECT_EQ(f.column, row.column) << row.label << ": " << Show(f);
  EXPECT_EQ(f.item, row.item) << row.label;
  EXPECT_EQ(f.message, row.message) << row.label;
  EXPECT_EQ(f.severity, row.severity) << row.label;
}

TEST(LintTest, WhatTheLibraryIgnoresCutsOrShadows) {
  const FindingCase cases[] = {
      {"message not well-formed", "m.xml", "<m>\n<a name=\"x\">t</b>\n</m>\n", "not-well-formed", 2,
       16, "", "not well-formed: expected end of tag 'a'"},
      {"message without name", "m.xml", "<m><g name=\"g\"><msg>t</msg></g></m>", "name-missing", 0,
       0, "m/g", "element <msg> has no name attribute: it can never be found"},
      {"message shadowed", "m.xml",
       "<m><g name=\"g\"><msg name=\"a\">1</msg><msg name=\"a\">2</msg></g></m>", "name-repeated",
       0, 0, "m/g", "name \"a\" repeats an earlier element: lookups always find the earlier one"},
      {"message shadowed through a character reference", "m.xml",
       "<m><msg name=\"&#x61;\">1</msg><msg name=\"a\">2</msg></m>", "name-repeated", 0, 0, "m",
       "name \"a\" repeats an earlier element: lookups always find the earlier one"},
      {"message group with slash", "m.xml", "<m><g name=\"a/b\"><msg name=\"x\">1</msg></g></m>",
       "name-slash", 0, 0, "m", "name \"a/b\" contains \"/\": it can never be found"},
      {"text line without =", "r.properties", "a = 1\njust words\n", "no-equals", 2, 0, "",
       "no \"=\": the line is ignored"},
      {"text key shadowed", "r.properties", "a = 1\n a=2\n", "key-repeated", 2, 0, "",
       "key \"a\" repeats line 1: the first value wins"},
      {"text key over 255", "r.properties", Repeat('k', 256) + " = v\n", "key-too-long", 1, 0, "",
       "key \"" + Repeat('k', 37) + "...\" has 256 characters: it is cut to 255"},
      {"text value over 767", "r.properties", "k = " + Repeat('v', 768) + "\n", "value-too-long", 1,
       0, "", "value of key \"k\" has 768 characters: it is cut to 767"},
      {"text line over 1023", "r.properties", "a = 1\n#" + Repeat('c', 1023) + "\nb = 2\n",
       "line-too-long", 2, 0, "",
       "line longer than 1023 characters: the rest of the file is ignored"},
      {".XML ending", "r.XML", "<res><param name=\"a\" value=\"1\"/></res>\n", "xml-read-as-text",
       0, 0, "", "ends in \".XML\", not \".xml\": the registry reads it as a text file"},
      {"resource not well-formed", "ui.xml", "<res>\n<param name=\"a\">\n</res>\n",
       "not-well-formed", 3, 3, "", "not well-formed: expected end of tag 'param'"},
      {"resource key shadowed", "ui.xml",
       "<res><param name=\"a\">1</param><param name=\"a\">2</param></res>", "key-repeated", 0, 0,
       "res", "key \"/res/a\" repeats an earlier one: the first value wins"},
      {"resource group shadowed", "ui.xml",
       "<res><g name=\"g\"><param name=\"a\">1</param></g><g name=\"g\"/></res>", "group-repeated",
       0, 0, "res", "group \"g\" repeats an earlier group: its contents can never be found"},
      {"resource group with slash", "ui.xml", "<res><g name=\"a/b\"/></res>", "group-slash", 0, 0,
       "res", "group \"a/b\" contains \"/\": it is unreachable and adding the file fails there"},
      {"resource group with an empty name", "ui.xml",
       "<res><g name=\"\"><param name=\"a\" value=\"1\"/></g></res>", "group-empty", 0, 0, "res",
       "a group has an empty name: adding the file fails there"},
      {"locale group not desc", "l.xml",
       "<locale name=\"c\"><desc name=\"d\"/><group name=\"g\"/></locale>", "group-not-desc", 0, 0,
       "c", "group \"g\" is not a <desc> element: the locale table ignores it"},
      {"locale group shadowed", "l.xml",
       "<locale name=\"c\"><desc name=\"d\"/><desc name=\"d\"/></locale>", "group-repeated", 0, 0,
       "c", "group \"d\" repeats an earlier group: it is ignored whole"},
      {"locale key shadowed", "l.xml",
       "<locale name=\"c\"><desc name=\"d\"><param name=\"k\" value=\"1\"/>"
       "<param name=\"k\" value=\"2\"/></desc></locale>",
       "key-repeated", 0, 0, "c/d",
       "key \"k\" repeats an earlier one: the later value \"2\" replaces \"1\""},
      {"locale group with slash", "l.xml", "<locale name=\"c\"><desc name=\"a/b\"/></locale>",
       "group-slash", 0, 0, "c",
       "group \"a/b\" contains \"/\": it is unreachable and loading fails there"},
      {"byte-order mark of a text file", "r.properties",
       "\xEF\xBB\xBF"
       "a = 1\n",
       "byte-order-mark", 1, 1, "", "starts with a UTF-8 byte-order mark: the registry skips it",
       Severity::kInfo},
  };
  for (const FindingCase& row : cases) ExpectOneFinding(row);
}

TEST(LintTest, ItemsCarryTheTextALookupReturns) {
  testutil::TempDir dir;
  const std::string messages = dir.write(
      "m.xml", "<m><g name=\"g\"><msg name=\"a\">Lien %s</msg><param name=\"p\">v</param></g></m>");
  const std::string text = dir.write("r.properties", "\xEF\xBB\xBFk = Wert %d\n");
  const std::string locale =
      dir.write("l.xml",
                "<locale name=\"c\"><desc name=\"d\"><param name=\"k\" value=\"1\"/>"
                "<param name=\"k\" value=\"2\"/></desc></locale>");

  const FileReport m = oska::ReadFile(messages, FileKind::kMessage);
  ASSERT_EQ(m.items.size(), 3u);
  EXPECT_EQ(m.items[1].name(), "message m/g/a");
  EXPECT_EQ(m.items[1].text, "Lien %s");
  EXPECT_EQ(m.items[2].name(), "param m/g/p");
  EXPECT_EQ(m.items[2].text, "v");

  // The mark is no part of the first key, as the registry reads it.
  const FileReport t = oska::ReadFile(text, FileKind::kResourceText);
  ASSERT_EQ(t.items.size(), 1u);
  EXPECT_EQ(t.items[0].name(), "key k");
  EXPECT_EQ(t.items[0].text, "Wert %d");
  EXPECT_EQ(t.items[0].line, 1u);

  // The locale table keeps the later value of a repeated key.
  const FileReport l = oska::ReadFile(locale, FileKind::kLocale);
  ASSERT_EQ(l.items.size(), 2u);
  EXPECT_EQ(l.items[1].name(), "key d/k");
  EXPECT_EQ(l.items[1].text, "2");
}

}  // namespace
