// Adding resource files: the text line rules, the choice between text and
// XML, the XML walk and its diagnostics.
#include <unistd.h>

#include <climits>

#include "registry_fixture.h"

namespace {

// Each test writes small resource files into a temporary directory, adds them through the
// registry's functions and compares the complete table and file list, read through
// oSkaResMgrTestPeer, with exact expected values. The TextCase rows drive the text reader; later
// tests choose between the readers, walk XML group trees and merge several files. The registry is
// one shared instance, so loops that reuse it empty it before each row, and the fixture destroys
// it after each test. Diagnostics are collected on the side and checked for exact texts, or for
// none.
struct TextCase {
  const char* label;
  std::string contents;
  // The complete table after the add, compared for equality, so a stray extra key fails the row as
  // well.
  Entries expected;
};

std::vector<TextCase> TextCases() {
  // 3 blanks and 297 k make a key part of 300. The line's trim leaves 297 k, and the cut to 255
  // then gives 255 k; cutting first would leave only 252.
  const std::string key300 = "   " + std::string(297, 'k');
  const std::string value800 = std::string(800, 'v');
  // The first 1023 characters end in blanks that trimming removes; read
  // whole, the line's value would keep them and the tail "z".
  const std::string overLong = "long=" + std::string(500, 'y') + std::string(600, ' ') + "z";
  // 1016 blanks and the 7 characters of "exact=1" make 1023, so the line is read whole and c=3
  // after it is still stored. overLong has 1106 characters, and the c=3 after it is lost.
  const std::string exact1023 = std::string(1016, ' ') + "exact=1";
  // The order of cut and trim differs between key and value. A key part of 250 k and 50 blanks is
  // cut to 250 k and 5 blanks, then trimmed to 250 k. A value part loses its blanks first, so the
  // 3 leading ones take nothing from the 767 characters kept.
  return {
      {"comment after trimming, even with =", "  \t# a=b\n#c=d\n", {}},
      {"= first gives the empty key", "=v\n", {{"", "v"}}},
      {"blanks before = give the empty key", "   = v\n", {{"", "v"}}},
      {"= last gives the empty value", "k=\n", {{"k", ""}}},
      {"first = splits, the value keeps the others", "a=b=c==\n", {{"a", "b=c=="}}},
      {"# inside an entry is text", "k=#v\n", {{"k", "#v"}}},
      {"blanks around key and value dropped",
       " \t key  x \t=  value y \r\n",
       {{"key  x", "value y"}}},
      // The line's own trim removes the leading blanks before the split.
      {"line with leading blanks and a key part of 300: the first 255 of the key",
       key300 + "=v\n",
       {{std::string(255, 'k'), "v"}}},
      {"key part of 300 ending in blanks: first 255, then trimmed",
       std::string(250, 'k') + std::string(50, ' ') + "=v\n",
       {{std::string(250, 'k'), "v"}}},
      {"value part of 800: trimmed, then the first 767",
       "k=   " + value800 + "   \n",
       {{"k", std::string(767, 'v')}}},
      {"line over 1023 characters is cut and ends the read",
       "a=1\n" + overLong + "\nc=3\n",
       {{"a", "1"}, {"long", std::string(500, 'y')}}},
      {"line of exactly 1023 characters is whole",
       exact1023 + "\nc=3\n",
       {{"exact", "1"}, {"c", "3"}}},
      {"duplicate key: the first line wins", "k=1\nk=2\n", {{"k", "1"}}},
      {"lines without = and empty lines skipped", "novalue\n\n   \nk=v", {{"k", "v"}}},
      {"CRLF line ends", "a=1\r\nb=2\r\n", {{"a", "1"}, {"b", "2"}}},
      {"empty file", "", {}},
      {"comments only", "# one\n  # two=2\n", {}},
      // A key that kept the mark could never be asked for by its visible name.
      {"UTF-8 byte-order mark at the start is no part of the first key",
       "\xEF\xBB\xBF"
       "first=1\nsecond=2\n",
       {{"first", "1"}, {"second", "2"}}},
      {"a byte-order mark after the start is text",
       "k=1\n\xEF\xBB\xBF"
       "k2=2\n",
       {{"k", "1"},
        {"\xEF\xBB\xBF"
         "k2",
         "2"}}},
  };
}

TEST_F(RegistryTest, TextLinesFollowTheTrimCommentAndLengthRules) {
  int n = 0;
  for (const TextCase& row : TextCases()) {
    // Adding does not overwrite existing keys, so without this the empty "k" of an earlier row
    // would hide the "#v" that a later row expects.
    oSkaRemoveAllResFile();
    const std::string path =
        dir_.write("text/case" + std::to_string(n++) + ".properties", row.contents);
    EXPECT_EQ(1, oSkaAddResFileWithAbsolute(path)) << row.label;
    EXPECT_EQ(row.expected, oSkaResMgrTestPeer::Entries()) << row.label;
    EXPECT_EQ(Files{path}, oSkaResMgrTestPeer::Files()) << row.label;
  }
  // Skipped lines, cut lines and duplicate keys are dropped silently; none of them is reported.
  EXPECT_TRUE(Diagnostics().empty());
}

// A text file that cannot be opened still enters the file list, although the add returns 0. An XML
// file that cannot be read is not listed.
TEST_F(RegistryTest, MissingTextFileGivesZeroOneDiagnosticAndStaysListed) {
  const std::string path = dir_.file("nowhere.properties");
  EXPECT_EQ(0, oSkaAddResFileWithAbsolute(path));
  EXPECT_EQ(std::vector<std::string>{"Open the res file " + path + " fail !\n"}, Diagnostics());
  EXPECT_TRUE(oSkaResMgrTestPeer::Entries().empty());
  EXPECT_EQ(Files{path}, oSkaResMgrTestPeer::Files());
}

// "Open the res file " takes 18 characters, which leaves 493 for the path. The path alone is
// longer than that, so the closing " fail !" and the line end are cut off, and the expected text
// is built without them.
TEST_F(RegistryTest, DiagnosticIsCutTo511Characters) {
  const std::string path = dir_.file(std::string(600, 'p'));
  EXPECT_EQ(0, oSkaAddResFileWithAbsolute(path));
  const std::vector<std::string> texts = Diagnostics();
  ASSERT_EQ(1u, texts.size());
  EXPECT_EQ(("Open the res file " + path).substr(0, 511), texts[0]);
}

// The same bytes give different entries in each reader, so the table shows which one ran. As XML
// they give /res/a. As text, the first and last lines have no = and are skipped, and the middle
// one splits at its first =, inside the param tag.
const char kXmlAsText[] = "<res>\n  <param name=\"a\" value=\"1\"/>\n</res>\n";

TEST_F(RegistryTest, OnlyALowerCaseXmlEndingOnFiveCharactersMeansXml) {
  // Relative paths, so that a path of five characters can name a file.
  char previous[PATH_MAX];
  ASSERT_NE(nullptr, getcwd(previous, sizeof previous));
  ASSERT_EQ(0, chdir(dir_.path().c_str()));

  const Entries asXml{{"/res/a", "1"}};
  const Entries asText{{"<param name", "\"a\" value=\"1\"/>"}};
  struct Row {
    const char* label;
    const char* path;
    // A reference to asXml or asText, which must therefore be declared before the rows and outlive
    // them.
    const Entries& expected;
  } rows[] = {
      {"five characters ending in .xml", "a.xml", asXml},
      {"longer path ending in .xml", "dir/b.xml", asXml},
      {"the suffix alone", ".xml", asText},
      {"upper-case suffix", "c.XML", asText},
      {"mixed-case suffix", "d.Xml", asText},
  };
  // The checks in this loop are EXPECT, not ASSERT, so a failing row does not return from the test
  // before the working directory is restored.
  for (const Row& row : rows) {
    oSkaRemoveAllResFile();
    dir_.write(row.path, kXmlAsText);
    EXPECT_EQ(1, oSkaAddResFileWithAbsolute(row.path)) << row.label;
    EXPECT_EQ(row.expected, oSkaResMgrTestPeer::Entries()) << row.label;
  }
  // The working directory belongs to the whole process, so it must not stay inside this test's
  // temporary directory when later tests run.
  ASSERT_EQ(0, chdir(previous));
  EXPECT_TRUE(Diagnostics().empty());
}

TEST_F(RegistryTest, NamedFileIsReadFromTheCurrentLanguageDirectory) {
  WriteLocale("strings.xml", kXmlAsText);
  WriteLocale("strings.txt", kXmlAsText);
  WriteLocale("strings.txt", "lang=de\n", "de_DE");

  EXPECT_EQ(1, oSkaAddResFile("strings.xml"));
  EXPECT_EQ(1, oSkaAddResFile("strings.txt"));
  {
    // The language is looked up on each call: the same file name now leads to the de_DE directory,
    // and the end of the block brings en_US back.
    testutil::ScopedEnv german("OSKA_LANGUAGE", "de_DE");
    EXPECT_EQ(1, oSkaAddResFile("strings.txt"));
  }
  const std::string base = dir_.path() + "/etc/conf/locale/";
  EXPECT_EQ((Entries{{"/res/a", "1"}, {"<param name", "\"a\" value=\"1\"/>"}, {"lang", "de"}}),
            oSkaResMgrTestPeer::Entries());
  EXPECT_EQ(
      (Files{base + "en_US/strings.xml", base + "en_US/strings.txt", base + "de_DE/strings.txt"}),
      oSkaResMgrTestPeer::Files());
}

// A key joins the root, the groups and the parameter with slashes. A group goes by its name
// attribute or, without one, by its tag, as sub and h do. A parameter's value is its value
// attribute, even an empty one, or else its text. The second "a" loses to the first, and the empty
// element adds nothing. A root named "/res" gives the same keys as a res tag, without a doubled
// slash.
TEST_F(RegistryTest, XmlKeysFollowTheGroupTreeDepthFirst) {
  const std::string body =
      "  <param name=\"a\" value=\"1\"/>\n"
      "  <group name=\"g\">\n"
      "    <param name=\"b\" value=\"2\"/>\n"
      "    <sub><param name=\"c\">text value</param></sub>\n"
      "  </group>\n"
      "  <param name=\"a\" value=\"second\"/>\n"
      "  <empty/>\n"
      "  <h><param name=\"d\" value=\"\"/></h>\n";
  const Entries expected{
      {"/res/a", "1"}, {"/res/g/b", "2"}, {"/res/g/sub/c", "text value"}, {"/res/h/d", ""}};
  struct Row {
    const char* label;
    std::string contents;
  } rows[] = {
      {"root named res", "<res>\n" + body + "</res>\n"},
      {"root named /res", "<root name=\"/res\">\n" + body + "</root>\n"},
  };

  int n = 0;
  for (const Row& row : rows) {
    oSkaRemoveAllResFile();
    const std::string path = dir_.write("xml/tree" + std::to_string(n++) + ".xml", row.contents);
    EXPECT_EQ(1, oSkaAddResFileWithAbsolute(path)) << row.label;
    EXPECT_EQ(expected, oSkaResMgrTestPeer::Entries()) << row.label;
    EXPECT_EQ(Files{path}, oSkaResMgrTestPeer::Files()) << row.label;
  }
  EXPECT_TRUE(Diagnostics().empty());
}

TEST_F(RegistryTest, XmlFileThatCannotBeReadChangesNothing) {
  const std::string missing = dir_.file("missing.xml");
  // The closing tag of res is missing. The parameter before the error is complete, yet it must not
  // reach the table.
  const std::string broken = dir_.write("broken.xml", "<res><param name=\"a\" value=\"1\"/>");
  struct Row {
    const char* label;
    const std::string& path;
  } rows[] = {{"missing file", missing}, {"not well-formed", broken}};
  for (const Row& row : rows) {
    // The collector gathers over the whole test, so it is cleared to compare one row's diagnostic
    // alone.
    output_.clear();
    EXPECT_EQ(0, oSkaAddResFileWithAbsolute(row.path)) << row.label;
    EXPECT_EQ(std::vector<std::string>{"Failed to initialize file " + row.path + " fail !\n"},
              Diagnostics())
        << row.label;
    EXPECT_TRUE(oSkaResMgrTestPeer::Entries().empty()) << row.label;
    EXPECT_TRUE(oSkaResMgrTestPeer::Files().empty()) << row.label;
  }
}

// A sub-group named "x/y" has a group path that the reader cannot resolve.
const char kFailsInNestedGroup[] =
    "<res>\n"
    "  <param name=\"a\" value=\"1\"/>\n"
    "  <group name=\"g\">\n"
    "    <param name=\"b\" value=\"2\"/>\n"
    "    <group name=\"x/y\"><param name=\"c\" value=\"3\"/></group>\n"
    "    <group name=\"later\"><param name=\"d\" value=\"4\"/></group>\n"
    "  </group>\n"
    "  <after><param name=\"e\" value=\"5\"/></after>\n"
    "</res>\n";

// A group's own parameters are merged before its sub-groups are entered, so a and b are stored
// when "x/y" fails. The failure then passes up through g and res, each adding its own line. The
// add returns 0 and the file is not listed, but its two entries stay in the table.
TEST_F(RegistryTest, NestedWalkFailureReportsOnEveryLevelAndKeepsEarlierEntries) {
  const std::string path = dir_.write("nested.xml", kFailsInNestedGroup);
  EXPECT_EQ(0, oSkaAddResFileWithAbsolute(path));
  EXPECT_EQ((std::vector<std::string>{
                "Failed to getAllSysParam! The path is :res/g/x/y\n",
                "Failed to recursionFindSubGroup! The path is :res/g/x/y\n",
                "Failed to recursionFindSubGroup! The path is :res/g\n",
                "Failed to recursionFindSubGroup! The path is :res\n",
            }),
            Diagnostics());
  // Merged before the failure; the remaining groups are not visited.
  EXPECT_EQ((Entries{{"/res/a", "1"}, {"/res/g/b", "2"}}), oSkaResMgrTestPeer::Entries());
  EXPECT_TRUE(oSkaResMgrTestPeer::Files().empty());
}

// Regression: sub-groups repeating an earlier sibling's name were walked
// again, each repeat re-walking the whole first subtree, so 40 bytes a level
// doubled the work per level (a 258-byte file took 20 s to add).
TEST_F(RegistryTest, RepeatedSiblingGroupsAreWalkedOnce) {
  // If each repeat walked the first subtree again, 40 levels would mean 2 to the power of 40
  // walks, about a million million, and the test would not finish.
  constexpr int kLevels = 40;
  std::string inner = "<param name=\"p\" value=\"deep\"/>";
  // Builds from the inside out: each pass wraps the text so far in a group "a" and puts an empty
  // group of the same name after it.
  for (int i = 0; i < kLevels; ++i) inner = "<g name=\"a\">" + inner + "</g><g name=\"a\"/>";
  const std::string path = WriteLocale("repeats.xml", "<res>" + inner + "</res>");
  std::string key = "/res/";
  for (int i = 0; i < kLevels; ++i) key += "a/";
  key += "p";

  ASSERT_EQ(1, oSkaAddResFileWithAbsolute(path));
  EXPECT_EQ(Entries({{key, "deep"}}), oSkaResMgrTestPeer::Entries());
  EXPECT_EQ(Files{path}, oSkaResMgrTestPeer::Files());
  // Removal walks the same tree, so it too must visit repeated groups only once to finish.
  ASSERT_EQ(1, oSkaRemoveResFileWithAbsolute(path));
  EXPECT_TRUE(oSkaResMgrTestPeer::Entries().empty());
  EXPECT_TRUE(Diagnostics().empty());
}

TEST_F(RegistryTest, AddingMergesWithoutOverwriting) {
  const std::string first = dir_.write("first.properties", "shared=first\nonly1=a\n");
  const std::string second = dir_.write("second.properties", "shared=second\nonly2=b\n");
  const std::string xml = dir_.write("third.xml", "<res><param name=\"x\" value=\"xml\"/></res>");
  dir_.write("override.xml", "<res><param name=\"x\" value=\"other\"/></res>");

  EXPECT_EQ(1, oSkaAddResFileWithAbsolute(first));
  EXPECT_EQ(1, oSkaAddResFileWithAbsolute(second));
  EXPECT_EQ(1, oSkaAddResFileWithAbsolute(xml));
  EXPECT_EQ(1, oSkaAddResFileWithAbsolute(dir_.file("override.xml")));
  EXPECT_EQ((Entries{{"shared", "first"}, {"only1", "a"}, {"only2", "b"}, {"/res/x", "xml"}}),
            oSkaResMgrTestPeer::Entries());

  // Adding a file again puts back its erased entries and lists it twice.
  oSkaResMgr::Instance()->RemoveResFileWithAbsolute(second);
  // Removing the second file also erased "shared", whose value came from the first. This add
  // brings it back as "first"; only1 was still there and is unchanged.
  EXPECT_EQ(1, oSkaAddResFileWithAbsolute(first));
  EXPECT_EQ((Entries{{"shared", "first"}, {"only1", "a"}, {"/res/x", "xml"}}),
            oSkaResMgrTestPeer::Entries());
  // The list keeps the order of adding, and override.xml is in it although its only key was
  // already taken.
  EXPECT_EQ((Files{first, xml, dir_.file("override.xml"), first}), oSkaResMgrTestPeer::Files());
  EXPECT_TRUE(Diagnostics().empty());
}

}  // namespace
