// The check library: each finding on a fixture that has exactly that fault,
// and the pieces behind them (printf conversions, encodings, places,
// placeholder comparison).
#include "lint.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "compare.h"
#include "formats.h"
#include "testutil/testutil.h"
#include "xmlsource.h"

namespace {

using oska::FileKind;
using oska::FileReport;
using oska::Finding;
using oska::Severity;

// n must not be negative: the cast would turn it into a huge size.
std::string Repeat(char c, int n) { return std::string(static_cast<std::size_t>(n), c); }

// One fixture file and the single finding it must give. Rows are aggregates in member order, so a
// row that leaves out the last member expects an error.
struct FindingCase {
  const char* label;
  const char* name;  // file name in the fixture directory
  std::string contents;
  // The one finding expected.
  const char* code;
  // 0 stands for a finding about the file as a whole, such as the one for the ".XML" ending.
  unsigned long line;
  // Counted from 1. It is 0 where the finding names a line but no column, as for repeated or
  // overlong keys in text files.
  unsigned long column;
  // For a fault in a name or in the structure this is the path of the enclosing element; for a
  // fault in a text it is the item itself. It is empty where neither applies.
  std::string item;
  std::string message;
  Severity severity = Severity::kError;
};

// Used in failure output, so that a wrong place or wording can be read without running the tool by
// hand.
std::string Show(const Finding& f) {
  return f.code + " " + std::to_string(f.line) + ":" + std::to_string(f.column) + " [" + f.item +
         "] " + f.message;
}

// Runs one row from file to finding: writes the fixture to a directory of its own, lets GuessKind
// choose the kind as no row states one, and compares each field. A failing ASSERT leaves just this
// function, so the caller's loop goes on with the next row.
void ExpectOneFinding(const FindingCase& row) {
  testutil::TempDir dir;
  const std::string file = dir.write(row.name, row.contents);
  const FileReport report = oska::ReadFile(file, oska::GuessKind(file));
  ASSERT_EQ(report.unreadable, "") << row.label;
  // Collected before the count is checked, so that a row with extra findings prints them all.
  std::string all;
  for (const Finding& f : report.findings) all += "\n  " + Show(f);
  // Must be an ASSERT: with no finding, the index below would be out of range.
  ASSERT_EQ(report.findings.size(), 1u) << row.label << ":" << all;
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
  // Each overlong fixture is one past its limit: a key of 256 against 255, a value of 768 against
  // 767, and a line of "#" plus 1023 characters, 1024 in all, against 1023. Long names are shown
  // as 37 characters and "...", 40 in total. Findings on names point at the "<" of the element,
  // while the mismatched end tags are placed at the tag's name: in <a name="x">t</b> the start tag
  // fills columns 1 to 12, t is 13, "</" is 14 and 15, and b is 16.
  const FindingCase cases[] = {
      {"message not well-formed", "m.xml", "<m>\n<a name=\"x\">t</b>\n</m>\n", "not-well-formed", 2,
       16, "", "not well-formed: expected end of tag 'a'"},
      {"message without name", "m.xml", "<m>\n <g name=\"g\">\n  <msg>t</msg>\n </g>\n</m>",
       "name-missing", 3, 3, "m/g", "element <msg> has no name attribute: it can never be found"},
      {"message shadowed", "m.xml",
       "<m>\n <g name=\"g\">\n  <msg name=\"a\">1</msg>\n  <msg name=\"a\">2</msg>\n </g>\n</m>",
       "name-repeated", 4, 3, "m/g",
       "name \"a\" repeats an earlier element: lookups always find the earlier one"},
      {"message shadowed through a character reference", "m.xml",
       "<m>\n<msg name=\"&#x61;\">1</msg>\n<msg name=\"a\">2</msg>\n</m>", "name-repeated", 3, 1,
       "m", "name \"a\" repeats an earlier element: lookups always find the earlier one"},
      {"message group with slash", "m.xml",
       "<m>\n <g name=\"a/b\"><msg name=\"x\">1</msg></g>\n</m>", "name-slash", 2, 2, "m",
       "name \"a/b\" contains \"/\": it can never be found"},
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
       "<res>\n <param name=\"a\">1</param>\n <param name=\"a\">2</param>\n</res>", "key-repeated",
       3, 2, "res", "key \"/res/a\" repeats an earlier one: the first value wins"},
      {"resource group shadowed", "ui.xml",
       "<res>\n <g name=\"g\"><param name=\"a\">1</param></g>\n <g name=\"g\"/>\n</res>",
       "group-repeated", 3, 2, "res",
       "group \"g\" repeats an earlier group: its contents can never be found"},
      {"resource group with slash", "ui.xml", "<res>\n <g name=\"a/b\"/>\n</res>", "group-slash", 2,
       2, "res", "group \"a/b\" contains \"/\": it is unreachable and adding the file fails there"},
      {"resource group with an empty name", "ui.xml",
       "<res>\n <g name=\"\"><param name=\"a\" value=\"1\"/></g>\n</res>", "group-empty", 2, 2,
       "res", "a group has an empty name: adding the file fails there"},
      {"locale group not desc", "l.xml",
       "<locale name=\"c\">\n <desc name=\"d\"/>\n <group name=\"g\"/>\n</locale>",
       "group-not-desc", 3, 2, "c",
       "group \"g\" is not a <desc> element: the locale table ignores it"},
      {"locale group shadowed", "l.xml",
       "<locale name=\"c\">\n <desc name=\"d\"/>\n <desc name=\"d\"/>\n</locale>", "group-repeated",
       3, 2, "c", "group \"d\" repeats an earlier group: it is ignored whole"},
      {"locale key shadowed", "l.xml",
       "<locale name=\"c\">\n <desc name=\"d\">\n  <param name=\"k\" value=\"1\"/>\n"
       "  <param name=\"k\" value=\"2\"/>\n </desc>\n</locale>",
       "key-repeated", 4, 3, "c/d",
       "key \"k\" repeats an earlier one: the later value \"2\" replaces \"1\""},
      {"locale group with slash", "l.xml", "<locale name=\"c\">\n <desc name=\"a/b\"/>\n</locale>",
       "group-slash", 2, 2, "c",
       "group \"a/b\" contains \"/\": it is unreachable and loading fails there"},
  };
  // Repeated keys differ by kind of file, which the rows pin down: the first value wins in
  // resource files, and the later one replaces it in the locale table.
  for (const FindingCase& row : cases) ExpectOneFinding(row);
}

TEST(LintTest, EncodingsAndRealCauses) {
  // XML columns count characters, not bytes: in the row without a declaration the start tag ends
  // at column 17, the two-byte é is 18, t is 19, and the bad byte is 20, though it is the 21st
  // byte. The wrong declaration is placed at its encoding attribute, column 21, and the DTD fault
  // just past the eight characters of <other/>, column 9. The tag path limit counts a module name
  // of one byte, a slash and 256 bytes of group name, 258 in all.
  const FindingCase cases[] = {
      {"byte-order mark of a text file", "r.properties",
       "\xEF\xBB\xBF"
       "a = 1\n",
       "byte-order-mark", 1, 1, "", "starts with a UTF-8 byte-order mark: the registry skips it",
       Severity::kInfo},
      {"text line not UTF-8: the byte column", "r.properties", "a = 1\nb = caf\xE9\n", "not-utf8",
       2, 8, "", "byte 0xE9 at byte 8 is not UTF-8: lookups return the bytes as they are",
       Severity::kWarning},
      {"message file not UTF-8 as declared", "m.xml",
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<m>\n<msg name=\"a\">caf\xE9</msg>\n</m>\n",
       "not-utf8", 3, 18, "", "not UTF-8 as declared: byte 0xE9 starts no valid UTF-8 sequence"},
      {"no declaration means UTF-8", "ui.xml",
       "<res>\n <param name=\"a\">\xC3\xA9t\xE9</param>\n</res>\n", "not-utf8", 2, 20, "",
       "not UTF-8 as declared: byte 0xE9 starts no valid UTF-8 sequence"},
      {"declared ISO-8859-1, written in UTF-8", "m.xml",
       "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<m><msg "
       "name=\"a\">caf\xC3\xA9</msg></m>\n",
       "encoding-probably-utf8", 1, 21, "",
       "declares ISO-8859-1, but every byte above 0x7F is part of a valid UTF-8 sequence: the "
       "declaration is probably wrong",
       Severity::kWarning},
      {"well-formed but not valid against its DTD", "m.xml",
       "<?xml version=\"1.0\"?>\n<!DOCTYPE m [\n<!ELEMENT m (msg)*>\n<!ELEMENT msg (#PCDATA)>\n"
       "<!ATTLIST msg name CDATA #REQUIRED>\n]>\n<m>\n<msg name=\"a\">1</msg>\n<other/>\n</m>\n",
       "not-valid", 9, 9, "",
       "not valid against its DTD: no declaration found for element 'other'"},
      {"a comment first", "m.xml", "<m>\n<msg name=\"a\"><!-- note -->Text</msg>\n</m>",
       "first-child", 2, 1, "m/a",
       "its first child is a comment: a lookup returns the comment's text, not the message",
       Severity::kWarning},
      {"a CDATA section followed by text", "m.xml",
       "<m>\n<msg name=\"a\"><![CDATA[<b>]]> bold</msg>\n</m>", "first-child", 2, 1, "m/a",
       "its first child is a CDATA section followed by more: a lookup returns the CDATA section's "
       "text only",
       Severity::kWarning},
      {"text and elements in one message", "m.xml",
       "<m>\n<msg name=\"a\">Press <b name=\"k\">OK</b></msg>\n</m>", "text-and-elements", 2, 1,
       "m/a", "holds text and elements: a lookup of it returns the text of its first child only",
       Severity::kWarning},
      {"name longer than a lookup takes", "m.xml",
       "<m>\n<msg name=\"" + Repeat('n', 257) + "\">t</msg>\n</m>", "name-too-long", 2, 1, "m",
       "name \"" + Repeat('n', 37) + "...\" has 257 bytes: a lookup takes at most 256",
       Severity::kWarning},
      {"tag path longer than a lookup takes", "m.xml",
       "<m>\n<g name=\"" + Repeat('g', 256) + "\"><msg name=\"a\">t</msg></g>\n</m>",
       "tag-path-too-long", 2, 1, "m/" + Repeat('g', 256),
       "the tag path has at least 258 bytes, even with a module name of one byte: a lookup takes "
       "at most 256, so nothing below it can be found",
       Severity::kWarning},
  };
  // Rows without a severity expect an error: here a file that is not UTF-8 as declared, or not
  // valid against its DTD. The rest are warnings, and the byte-order mark is mere information.
  for (const FindingCase& row : cases) ExpectOneFinding(row);
}

TEST(LintTest, ConversionsPrintfWouldMisread) {
  // These findings point at the element or line that holds the text, not at the conversion within
  // it. The item also depends on the kind of file: m/a includes the root of a message file, while
  // d/k leaves out the locale's name c. "%n" is the one error among the rows.
  const FindingCase cases[] = {
      {"unknown conversion", "m.xml", "<m>\n<msg name=\"a\">Fehler %v</msg>\n</m>",
       "format-unknown", 2, 1, "m/a", "unknown conversion \"%v\": printf's output is undefined",
       Severity::kWarning},
      {"a lone % at the end", "m.xml", "<m>\n<msg name=\"a\">100%</msg>\n</m>",
       "format-trailing-percent", 2, 1, "m/a",
       "\"%\" at the end is no conversion: printf's output is undefined", Severity::kWarning},
      {"%n", "r.properties", "k = %s%n\n", "format-writes-memory", 1, 0, "k",
       "\"%n\" makes printf write to memory through an argument"},
      {"numbered and unnumbered mixed", "l.xml",
       "<locale name=\"c\">\n <desc name=\"d\">\n  <param name=\"k\" value=\"%1$s %d\"/>\n"
       " </desc>\n</locale>",
       "format-mixed-numbering", 3, 3, "d/k",
       "numbered and unnumbered conversions mixed (\"%1$s %d\"): printf's output is undefined",
       Severity::kWarning},
  };
  for (const FindingCase& row : cases) ExpectOneFinding(row);
}

TEST(LintTest, CleanFilesGiveNothing) {
  // Near misses that must stay silent. "%m" takes no argument in printf here, and the date and
  // time values hold conversions that would be reported in an ordinary text. A byte-order mark
  // gives no finding in an XML file, unlike in a text file.
  const struct {
    const char* label;
    const char* name;
    std::string contents;
  } cases[] = {
      {"texts without %, %%, flags, numbered conversions, %m", "m.xml",
       "<m><msg name=\"a\">100 %% sure</msg><msg name=\"b\">%-5.2ld %'d</msg>"
       "<msg name=\"e\">%2$s %1$s</msg>"
       "<msg name=\"c\">%m</msg><msg name=\"d\">plain</msg></m>"},
      {"date formats are strftime's", "l.xml",
       "<locale name=\"c\"><desc name=\"f\"><param name=\"date\" value=\"%m/%d/%Y\"/>"
       "<param name=\"time\" value=\"%I:%M %p\"/></desc></locale>"},
      {"declared ISO-8859-1 and written so", "m.xml",
       "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><m><msg name=\"a\">caf\xE9</msg></m>"},
      {"UTF-8 with a mark", "ui.xml",
       "\xEF\xBB\xBF<res><param name=\"a\">\xC3\xA9t\xC3\xA9</param></res>"},
  };
  for (const auto& row : cases) {
    testutil::TempDir dir;
    const std::string file = dir.write(row.name, row.contents);
    const FileReport report = oska::ReadFile(file, oska::GuessKind(file));
    std::string all;
    for (const Finding& f : report.findings) all += "\n  " + Show(f);
    EXPECT_TRUE(report.findings.empty()) << row.label << ":" << all;
    // An empty list of findings alone would not show that the file was parsed.
    EXPECT_TRUE(report.parsed) << row.label;
  }
}

// The parser places a bad byte far from where it is; the scanner does not.
TEST(LintTest, BadByteDeepInALargeFileIsPlacedOnItsLine) {
  std::string contents = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<m>\n";
  for (int i = 3; i < 2003; ++i) {
    contents +=
        "  <msg name=\"m" + std::to_string(i) + "\">Texte numéro " + std::to_string(i) + "</msg>\n";
  }
  contents += "  <msg name=\"bad\">D\xE9part</msg>\n</m>\n";
  testutil::TempDir dir;
  const std::string file = dir.write("m.xml", contents);
  const FileReport report = oska::ReadFile(file, FileKind::kMessage);
  ASSERT_EQ(report.findings.size(), 1u);
  EXPECT_EQ(report.findings[0].code, "not-utf8");
  EXPECT_EQ(report.findings[0].line, 2003u);
  // Two spaces and the 16 characters of <msg name="bad"> fill columns 1 to 18, D is 19 and the bad
  // byte is 20.
  EXPECT_EQ(report.findings[0].column, 20u);
}

TEST(LintTest, ItemsCarryTheTextALookupReturnsAndTheirPlace) {
  testutil::TempDir dir;
  // The param shares a line with the message, so its column shows that places are kept per
  // element: 2 spaces, 14 characters of start tag, 7 of text and 6 of end tag put it at column 30.
  const std::string messages = dir.write("m.xml",
                                         "<m>\n<g name=\"g\">\n  <msg name=\"a\">Lien "
                                         "%s</msg><param name=\"p\">v</param>\n</g>\n</m>");
  const std::string text = dir.write("r.properties", "\xEF\xBB\xBFk = Wert %d\n");
  const std::string locale =
      dir.write("l.xml",
                "<locale name=\"c\"><desc name=\"d\"><param name=\"k\" value=\"1\"/>"
                "<param name=\"k\" value=\"2\"/></desc></locale>");

  const FileReport m = oska::ReadFile(messages, FileKind::kMessage);
  // Three items are expected, and the two that carry text come last. The count is asserted first
  // because the checks below use fixed indexes.
  ASSERT_EQ(m.items.size(), 3u);
  EXPECT_EQ(m.items[1].name(), "message m/g/a");
  EXPECT_EQ(m.items[1].text, "Lien %s");
  EXPECT_EQ(m.items[1].line, 3u);
  EXPECT_EQ(m.items[1].column, 3u);
  EXPECT_EQ(m.items[2].name(), "param m/g/p");
  EXPECT_EQ(m.items[2].text, "v");
  EXPECT_EQ(m.items[2].column, 30u);

  // The mark is no part of the first key, as the registry reads it.
  const FileReport t = oska::ReadFile(text, FileKind::kResourceText);
  ASSERT_EQ(t.items.size(), 1u);
  EXPECT_EQ(t.items[0].name(), "key k");
  EXPECT_EQ(t.items[0].text, "Wert %d");
  EXPECT_EQ(t.items[0].line, 1u);

  // The locale table keeps the later value of a repeated key.
  const FileReport l = oska::ReadFile(locale, FileKind::kLocale);
  // The repeated key adds no item of its own; the one for d/k takes over the later value.
  ASSERT_EQ(l.items.size(), 2u);
  EXPECT_EQ(l.items[1].name(), "key d/k");
  EXPECT_EQ(l.items[1].text, "2");
}

// ---------------------------------------------------------------------------
// printf conversions

TEST(FormatsTest, ArgumentsAsPrintfReadsThem) {
  // The argument types stand in the order the caller passes them, not in the order of the text:
  // "%2$s %1$d" gives int, then char*. A "*" takes an int of its own before the value it formats,
  // so "%*d %.*f" needs four arguments. Types narrower than int are listed as int, since variadic
  // arguments are promoted. "%m" is written in the list of conversions but takes no argument.
  const struct {
    const char* text;
    std::vector<std::string> arguments;
    std::string written;
  } cases[] = {
      {"no conversion", {}, ""},
      {"100%% sure", {}, ""},
      {"%s %d", {"char*", "int"}, "%s %d"},
      {"%-+ #05.3ld", {"long"}, "%-+ #05.3ld"},
      {"%hhx %hd %c", {"int", "int", "int"}, "%hhx %hd %c"},
      {"%lld %Lf %zu %jd %td",
       {"long long", "long double", "size_t", "intmax_t", "ptrdiff_t"},
       "%lld %Lf %zu %jd %td"},
      {"%ls %lc %S %p", {"wchar_t*", "wint_t", "wchar_t*", "void*"}, "%ls %lc %S %p"},
      {"%*d %.*f", {"int", "int", "int", "double"}, "%*d %.*f"},
      {"%2$s %1$d", {"int", "char*"}, "%2$s %1$d"},
      {"%1$*2$d", {"int", "int"}, "%1$*2$d"},
      // Holes are kept in the types (and reported as a problem).
      {"%3$s", {"(unused)", "(unused)", "char*"}, "%3$s"},
      {"%m: %s", {"char*"}, "%m %s"},
  };
  for (const auto& row : cases) {
    const oska::FormatScan scan = oska::ScanFormat(row.text);
    // "%3$s" is the one row with a problem: nothing in it tells the types of arguments 1 and 2.
    EXPECT_EQ(scan.problems.empty(), std::string(row.text) != "%3$s") << row.text;
    EXPECT_EQ(oska::ArgumentTypes(scan), row.arguments) << row.text;
    EXPECT_EQ(oska::ConversionList(scan), row.written) << row.text;
  }
}

TEST(FormatsTest, ProblemsAndDateFormats) {
  using Kind = oska::FormatProblem::Kind;
  // Problems are listed in text order, one for each occurrence, so "%H:%M" gives kUnknown twice.
  // "%l" and "%q" at the end count as a trailing percent because a length modifier without a
  // conversion is incomplete. A gap means a position below the highest is unused: "%1$*3$d" leaves
  // out 2, while "%3$*4$d" after "%2$s %1$s" uses 1 to 4 and is fine. Position 4096 is still
  // accepted and gives just the gap; 4097 is too large, as is 2147483648, which does not fit a
  // 32-bit int.
  const struct {
    const char* text;
    std::vector<Kind> problems;
    bool date;
  } cases[] = {
      {"50%", {Kind::kTrailingPercent}, false},
      {"50%l", {Kind::kTrailingPercent}, false},
      {"%v", {Kind::kUnknown}, false},
      {"%y", {Kind::kUnknown}, false},
      {"%s%n", {Kind::kWritesMemory}, false},
      {"%n", {Kind::kWritesMemory}, false},
      {"%1$s %s", {Kind::kMixedNumbering}, false},
      {"%d.%m.%Y", {Kind::kUnknown}, true},
      {"%H:%M", {Kind::kUnknown, Kind::kUnknown}, true},
      {"%Y %q", {Kind::kUnknown, Kind::kTrailingPercent}, false},
      {"%1$s %3$s", {Kind::kPositionGap}, false},
      {"%1$*3$d", {Kind::kPositionGap}, false},
      {"%2$s %1$s %3$*4$d", {}, false},
      {"%2147483648$d", {Kind::kPositionTooLarge}, false},
      {"%1$s %4097$d", {Kind::kPositionTooLarge}, false},
      {"%1$s %4096$d", {Kind::kPositionGap}, false},
  };
  for (const auto& row : cases) {
    const oska::FormatScan scan = oska::ScanFormat(row.text);
    // The kinds are compared as a list, so a wrong order or a missing duplicate fails too.
    std::vector<Kind> kinds;
    for (const auto& problem : scan.problems) kinds.push_back(problem.kind);
    EXPECT_EQ(kinds, row.problems) << row.text;
    EXPECT_EQ(scan.dateFormat, row.date) << row.text;
  }
}

TEST(CompareTest, PlaceholdersBetweenLanguages) {
  // An empty result means that the same arguments suit both texts. What counts is the type at each
  // position: a width may differ ("%d" and "%5d"), and a translation may reorder its words if it
  // numbers its conversions. Swapping "%s" and "%d" without numbers is a difference, and so is
  // "%ld" for "%d". In "100% s" the space is a printf flag, so "% s" is read as a conversion.
  const struct {
    const char* a;
    const char* b;
    std::string result;
  } cases[] = {
      {"Link %s is down", "Le lien %s est coupé", ""},
      {"Link %s is down", "Le lien %d est coupé",
       "placeholders differ: en has \"%s\", fr has \"%d\""},
      {"Power supply %s failed", "Panne d'alimentation",
       "placeholders differ: en has \"%s\", fr has \"\""},
      {"%s is %d degrees", "%2$d degrés pour %1$s", ""},
      {"%s is %d degrees", "%d degrés pour %s",
       "placeholders differ: en has \"%s %d\", fr has \"%d %s\""},
      {"%d objects", "%5d objets", ""},
      {"%d objects", "%ld objets", "placeholders differ: en has \"%d\", fr has \"%ld\""},
      // A conversion added where the original has none is read too.
      {"Not a format", "Pas un format à 100% s",
       "placeholders differ: en has \"\", fr has \"% s\""},
      {"Done", "Fait %s", "placeholders differ: en has \"\", fr has \"%s\""},
      {"Done", "Fait à 100%%", ""},
      {"%m/%d/%Y", "%d.%m.%Y", ""},
  };
  for (const auto& row : cases) {
    EXPECT_EQ(oska::ComparePlaceholders(row.a, row.b, "en", "fr"), row.result) << row.a;
  }
}

TEST(CompareTest, CompletenessPerFileAndInTotal) {
  testutil::TempDir a;
  testutil::TempDir b;
  // Both files have x, with different placeholders; y is in the first alone and z in the second
  // alone.
  a.write("m.xml", "<m><g name=\"g\"><msg name=\"x\">%s</msg><msg name=\"y\">2</msg></g></m>");
  b.write("m.xml", "<m><g name=\"g\"><msg name=\"x\">%d</msg><msg name=\"z\">3</msg></g></m>");
  // This file has no counterpart in the second directory, so both of its keys must count as
  // missing.
  a.write("only.properties", "k = v\nl = w\n");
  const oska::DiffReport diff = oska::CompareDirectories(a.path(), b.path());
  ASSERT_EQ(diff.files.size(), 2u);
  EXPECT_EQ(diff.files[0].file, "m.xml");
  // The total counts the texts of the first directory, x and y. The extra z is counted apart and
  // does not raise it.
  EXPECT_EQ(diff.files[0].total, 2u);
  // x counts as present although its placeholders differ; that fault shows up as a finding and
  // does not lower the share.
  EXPECT_EQ(diff.files[0].present, 1u);
  EXPECT_EQ(diff.files[0].missing, 1u);
  EXPECT_EQ(diff.files[0].extra, 1u);
  EXPECT_EQ(diff.files[1].total, 2u);
  EXPECT_EQ(diff.files[1].missing, 2u);
  EXPECT_EQ(diff.total.total, 4u);
  EXPECT_EQ(diff.total.present, 1u);
  // One text present out of 2 + 2 makes 25 percent.
  EXPECT_DOUBLE_EQ(diff.total.translated(), 25.0);
  std::vector<std::string> codes;
  for (const Finding& f : diff.findings) codes.push_back(f.code);
  // The order is part of the check: y is reported as missing ahead of x, which comes first in the
  // file. The absent file gives one finding, not one for each of its two keys.
  EXPECT_EQ(codes,
            (std::vector<std::string>{"missing", "placeholders-differ", "extra", "file-missing"}));
}

}  // namespace
