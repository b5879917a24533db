// oska po export and import, run as a translator runs them: the samples and
// a generated tree round trip byte for byte, msgfmt accepts every export, an
// edited or added text is what a lookup answers, and a bad PO file writes
// nothing.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testutil/testutil.h"
#include "toolrun.h"

namespace {

using toolrun::Oska;
using toolrun::Quote;
using toolrun::ReadAll;
using toolrun::Sample;
using toolrun::ToolRun;

// The "/." copies what is in `from`, hidden files included, rather than `from` itself, and -a
// keeps the file modes. A failed ASSERT leaves only this function, so the caller goes on.
void Copy(const std::string& from, const std::string& to) {
  ASSERT_EQ(std::system(
                ("mkdir -p " + Quote(to) + " && cp -a " + Quote(from) + "/. " + Quote(to)).c_str()),
            0);
}

// Every file below `dir` with its bytes.
std::map<std::string, std::string> Tree(const std::string& dir) {
  std::map<std::string, std::string> tree;
  // The list stands beside `dir`, not in it, or find would report it as one of the files. The
  // redirection runs after cd, so `dir` has to be an absolute path.
  const std::string list = dir + "/../.list";
  EXPECT_EQ(
      std::system(("cd " + Quote(dir) + " && find . -type f | sort > " + Quote(list)).c_str()), 0);
  std::ifstream in(list);
  // The keys are relative, as in "./alarm.xml", so two trees in different places can be compared.
  // Only the bytes are kept, not the modes.
  for (std::string rel; std::getline(in, rel);) tree[rel] = ReadAll(dir + "/" + rel);
  std::remove(list.c_str());
  return tree;
}

// Gives the PO files below `dir`, sorted, each with `dir` in front, so the paths can go straight
// to the tool. The temporary list is named after `dir` and stands next to it.
std::vector<std::string> PoFiles(const std::string& dir) {
  std::vector<std::string> files;
  const std::string list = dir + ".list";
  EXPECT_EQ(std::system(("find " + Quote(dir) + " -name '*.po' | sort > " + Quote(list)).c_str()),
            0);
  std::ifstream in(list);
  for (std::string path; std::getline(in, path);) files.push_back(path);
  std::remove(list.c_str());
  return files;
}

// Without msgfmt the tests skip its verdict and keep their other checks.
bool HaveMsgfmt() { return std::system("command -v msgfmt >/dev/null 2>&1") == 0; }

// msgfmt -c --check-format's verdict on `po`, with its complaint.
std::string MsgfmtRefuses(const std::string& po) {
  const std::string out = po + ".msgfmt";
  const int status = std::system(
      ("msgfmt -c --check-format -o /dev/null " + Quote(po) + " 2>" + Quote(out)).c_str());
  // An accepted file gives an empty string even when msgfmt printed something. A refusal without
  // any output gives "refused", so that it is not taken for acceptance.
  std::string said = ReadAll(out);
  std::remove(out.c_str());
  return status == 0 ? std::string() : said.empty() ? "refused" : said;
}

// Exports ORIGINAL against a copy of TRANSLATION, checks the PO files with
// msgfmt and imports them unchanged: no byte of the copy changes.
void RoundTrip(const std::string& original, const std::string& translation,
               const testutil::TempDir& work, const std::string& label, int texts = -1) {
  // Each label has to be new within `work`: Copy merges into a directory that is already there,
  // and PO files left from an earlier run would be picked up again.
  const std::string copy = work.file(label + "/lang");
  const std::string po = work.file(label + "/po");
  Copy(translation, copy);
  // Taken before the export, so a byte changed by either the export or the import shows at the
  // end.
  const auto before = Tree(copy);
  const ToolRun exported = Oska({"po", "export", "--output", po, original, copy});
  ASSERT_EQ(exported.exitCode, 0) << label << ": " << exported.err;
  // The default of -1 leaves the number of texts unchecked.
  if (texts >= 0) {
    EXPECT_NE(exported.out.find("total: " + std::to_string(texts) + " texts"), std::string::npos)
        << exported.out;
  }
  const std::vector<std::string> files = PoFiles(po);
  // An empty export ends the round trip here: the msgfmt loop would check nothing and the import
  // would get no PO file.
  ASSERT_FALSE(files.empty()) << label;
  if (HaveMsgfmt()) {
    for (const std::string& file : files) EXPECT_EQ(MsgfmtRefuses(file), "") << file;
  }
  // import takes the PO files first and the translation directory last, so `copy` is added after
  // the whole list.
  std::vector<std::string> args{"po", "import", "--original", original};
  args.insert(args.end(), files.begin(), files.end());
  args.push_back(copy);
  const ToolRun imported = Oska(args);
  EXPECT_EQ(imported.exitCode, 0) << label << ": " << imported.err;
  // A file rewritten with equal bytes would pass the tree comparison, so the tool's own counts
  // have to be zero as well.
  EXPECT_NE(imported.out.find("total: 0 files written, 0 texts changed, 0 added"),
            std::string::npos)
      << label << ": " << imported.out;
  // Comparing the maps also catches a file that was added or removed, as its name is a key.
  EXPECT_EQ(Tree(copy), before) << label;
}

TEST(OskaPoTest, TheSamplesRoundTripByteForByte) {
  testutil::TempDir work;
  for (const char* dir : {"msg", "etc/conf/locale", "platform/conf/locale"}) {
    for (const char* language : {"fr_FR", "de_DE"}) {
      const std::string translation = Sample(std::string(dir) + "/" + language);
      struct stat info;
      // A language that a sample directory lacks is skipped, not failed.
      if (::stat(translation.c_str(), &info) != 0) continue;
      std::string label = std::string(dir) + "-" + language;
      // "etc/conf/locale-de_DE" becomes "etc-conf-locale-de_DE", one directory right below `work`
      // for each round trip.
      for (char& c : label) c = c == '/' ? '-' : c;
      RoundTrip(Sample(std::string(dir) + "/en_US"), translation, work, label);
    }
  }
}

TEST(OskaPoTest, ExportFillsTheEntries) {
  testutil::TempDir dir;
  // a was "Open %s" in the old tree and is "Open %s now" in the new one, so its French text is
  // behind: the export marks it fuzzy and gives the old text as the previous msgid.
  dir.write("old/m.xml", "<m><g name=\"g\"><msg name=\"a\">Open %s</msg></g></m>\n");
  dir.write("en/m.xml",
            "<m>\n<g name=\"g\">\n<!-- Shown in the title bar. -->\n"
            "<msg name=\"a\">Open %s now</msg>\n<msg name=\"b\">Close</msg>\n"
            "<msg name=\"c\">Exit</msg>\n</g></m>\n");
  // The three messages stand for three states: a is translated, b repeats the original and c is
  // missing. The last two both come out with an empty msgstr.
  dir.write("fr/m.xml",
            "<m>\n<g name=\"g\">\n<msg name=\"a\">Ouvrir %s</msg>\n<msg name=\"b\">Close</msg>\n"
            "</g></m>\n");
  const ToolRun run = Oska({"po", "export", "--since", dir.file("old"), "--output", dir.file("po"),
                            dir.file("en"), dir.file("fr")});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const std::string po = ReadAll(dir.file("po/m.xml.po"));
  for (const char* expected : {
           "\"Language: fr\\n\"",
           "\"Content-Type: text/plain; charset=UTF-8\\n\"",
           "\"X-Oska-File: m.xml\\n\"",
           "#. Shown in the title bar.\n#: m.xml:4\n#, fuzzy, c-format\n#| msgid \"Open %s\"\n"
           "msgctxt \"m/g/a\"\nmsgid \"Open %s now\"\nmsgstr \"Ouvrir %s\"\n",
           // Left equal to its original: not translated.
           "#: m.xml:5\nmsgctxt \"m/g/b\"\nmsgid \"Close\"\nmsgstr \"\"\n",
           "#: m.xml:6\nmsgctxt \"m/g/c\"\nmsgid \"Exit\"\nmsgstr \"\"\n",
       }) {
    EXPECT_NE(po.find(expected), std::string::npos) << expected << "\nin:\n" << po;
  }
  if (HaveMsgfmt()) {
    EXPECT_EQ(MsgfmtRefuses(dir.file("po/m.xml.po")), "");
  }
}

// Sets the msgstr of the entry with `context` in the PO file at `path`.
void SetMsgstr(const std::string& path, const std::string& context, const std::string& msgstr) {
  std::string po = ReadAll(path);
  // The closing quote is part of the search, so "m/a" does not find an entry for "m/ab".
  const std::size_t entry = po.find("msgctxt \"" + context + "\"");
  ASSERT_NE(entry, std::string::npos) << context;
  const std::size_t start = po.find("msgstr ", entry);
  // The text runs to the blank line behind the entry, or to the end of the file for the last one,
  // so a msgstr over several lines is replaced as a whole. The new value is PO source and brings
  // its own quotes and escapes.
  const std::size_t end = po.find("\n\n", start);
  po.replace(start, (end == std::string::npos ? po.size() : end) - start, "msgstr " + msgstr);
  testutil::WriteFile(path, po);
}

TEST(OskaPoTest, EditedAndAddedTextsAreWhatLookupsAnswer) {
  testutil::TempDir dir;
  Copy(Sample("msg/en_US"), dir.file("en"));
  Copy(Sample("msg/fr_FR"), dir.file("fr"));
  Copy(Sample("etc/conf/locale/en_US"), dir.file("res/en_US"));
  Copy(Sample("etc/conf/locale/de_DE"), dir.file("res/de_DE"));
  Copy(Sample("platform/conf/locale/en_US"), dir.file("loc/en_US"));
  Copy(Sample("platform/conf/locale/de_DE"), dir.file("loc/de_DE"));
  // The file gets a mode of its own, so that the check further down can tell whether the import
  // kept it.
  ASSERT_EQ(::chmod(dir.file("fr/alarm.xml").c_str(), 0640), 0);
  const std::string before = ReadAll(dir.file("fr/alarm.xml"));
  for (const auto& pair : {std::make_pair("en", "fr"), std::make_pair("res/en_US", "res/de_DE"),
                           std::make_pair("loc/en_US", "loc/de_DE")}) {
    ASSERT_EQ(Oska({"po", "export", "--output", dir.file(std::string("po/") + pair.second),
                    dir.file(pair.first), dir.file(pair.second)})
                  .exitCode,
              0);
  }
  // The msgstr holds the bare characters; the import has to escape them for an XML file, as the
  // bytes compared further down show.
  SetMsgstr(dir.file("po/fr/alarm.xml.po"), "alarm/link/up", "\"Le lien %s <b>revient</b> & va\"");
  SetMsgstr(dir.file("po/fr/topology.xml.po"), "topology/map/empty",
            "\"Aucun équipement découvert\"");
  SetMsgstr(dir.file("po/res/de_DE/ui.properties.po"), "status.disconnected",
            "\"Nicht verbunden\"");
  SetMsgstr(dir.file("po/res/de_DE/ui.properties.po"), "menu.file", "\"Datei & Ordner\"");
  // There are three layers of quoting: three backslashes and a quote in C++ are an escaped quote
  // in the PO file and a bare quote in the text.
  SetMsgstr(dir.file("po/res/de_DE/ui.xml.po"), "/res/toolbar/zoomIn", "\"Größer \\\"zoomen\\\"\"");
  SetMsgstr(dir.file("po/loc/de_DE/common.xml.po"), "buttons/apply",
            "\"Anwenden \\\"<jetzt>\\\"\"");
  for (const auto& pair : {std::make_pair("en", "fr"), std::make_pair("res/en_US", "res/de_DE"),
                           std::make_pair("loc/en_US", "loc/de_DE")}) {
    std::vector<std::string> args{"po", "import", "--original", dir.file(pair.first)};
    for (const std::string& po : PoFiles(dir.file(std::string("po/") + pair.second))) {
      args.push_back(po);
    }
    args.push_back(dir.file(pair.second));
    const ToolRun run = Oska(args);
    EXPECT_EQ(run.exitCode, 0) << pair.second << ": " << run.err;
  }
  // Besides the edited texts, "down" checks a neighbour of an edited message, which must keep its
  // text.
  const struct {
    std::vector<std::string> args;
    std::string answer;
  } lookups[] = {
      {{"get", dir.file("fr/alarm.xml"), "alarm/link", "up"}, "Le lien %s <b>revient</b> & va\n"},
      {{"get", dir.file("fr/alarm.xml"), "alarm/link", "down"}, "Le lien %d est coupé\n"},
      {{"get", dir.file("fr/topology.xml"), "topology/map", "empty"},
       "Aucun équipement découvert\n"},
      {{"res", dir.file("res/de_DE/ui.properties"), "--key", "status.disconnected"},
       "Nicht verbunden\n"},
      {{"res", dir.file("res/de_DE/ui.properties"), "--key", "menu.file"}, "Datei & Ordner\n"},
      {{"res", dir.file("res/de_DE/ui.xml"), "--key", "/res/toolbar/zoomIn"},
       "Größer \"zoomen\"\n"},
  };
  for (const auto& row : lookups) {
    const ToolRun run = Oska(row.args);
    EXPECT_EQ(run.out, row.answer) << row.args[1] << " " << row.args.back() << ": " << run.err;
  }
  // The locale file: through check's reader, as the table reads it.
  const ToolRun check = Oska({"check", dir.file("loc/de_DE/common.xml")});
  EXPECT_EQ(check.exitCode, 0) << check.out;
  // In an attribute the quotes and the opening bracket are escaped while the closing bracket stays
  // as it is; in the element text below both brackets are escaped.
  EXPECT_NE(
      ReadAll(dir.file("loc/de_DE/common.xml")).find("value=\"Anwenden &quot;&lt;jetzt>&quot;\""),
      std::string::npos)
      << ReadAll(dir.file("loc/de_DE/common.xml"));
  // Nothing but the text changed, and the mode stayed.
  std::string expected = before;
  // The old text has to be in the sample: otherwise find gives npos and replace throws.
  const std::string old = "Le lien %s est rétabli";
  expected.replace(expected.find(old), old.size(),
                   "Le lien %s &lt;b&gt;revient&lt;/b&gt; &amp; va");
  EXPECT_EQ(ReadAll(dir.file("fr/alarm.xml")), expected);
  struct stat info;
  ASSERT_EQ(::stat(dir.file("fr/alarm.xml").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0640u);
  // A text whose group the translation lacks cannot be placed.
  SetMsgstr(dir.file("po/res/de_DE/ui.xml.po"), "/res/tooltips/node/router",
            "\"Ein Router; Doppelklick für Details\"");
  // Taken after the earlier import, because the refused one has to leave the file in that state,
  // edits included.
  const std::string xmlBefore = ReadAll(dir.file("res/de_DE/ui.xml"));
  const ToolRun refused = Oska({"po", "import", "--original", dir.file("res/en_US"),
                                dir.file("po/res/de_DE/ui.xml.po"), dir.file("res/de_DE")});
  EXPECT_EQ(refused.exitCode, 2);
  EXPECT_NE(refused.err.find("/res/tooltips/node/router: cannot be added: the element around it "
                             "is missing"),
            std::string::npos)
      << refused.err;
  EXPECT_EQ(ReadAll(dir.file("res/de_DE/ui.xml")), xmlBefore);
  // The added message stands where it stands in the original.
  EXPECT_NE(ReadAll(dir.file("fr/topology.xml"))
                .find("<msg name=\"title\">Carte du réseau</msg>\n"
                      "    <msg name=\"empty\">Aucun équipement découvert</msg>\n  </view>"),
            std::string::npos)
      << ReadAll(dir.file("fr/topology.xml"));
}

TEST(OskaPoTest, TextsAreEncodedInTheFilesDeclaredEncoding) {
  testutil::TempDir dir;
  dir.write("en/m.xml",
            "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
            "<m><msg name=\"a\">Summer</msg><msg name=\"b\">Price</msg></m>\n");
  // The é is a single byte here, as the declared encoding has it, while the properties files carry
  // no declaration and are written in UTF-8.
  dir.write("fr/m.xml",
            "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
            "<m><msg name=\"a\">Et\xE9</msg><msg name=\"b\">Prix</msg></m>\n");
  dir.write("fr/u.properties", "k = Clé\n");
  dir.write("en/u.properties", "k = Key\n");
  ASSERT_EQ(
      Oska({"po", "export", "--output", dir.file("po"), dir.file("en"), dir.file("fr")}).exitCode,
      0);
  // Exported as UTF-8.
  EXPECT_NE(ReadAll(dir.file("po/m.xml.po")).find("msgstr \"Eté\""), std::string::npos);
  SetMsgstr(dir.file("po/m.xml.po"), "m/a", "\"Été\"");
  SetMsgstr(dir.file("po/u.properties.po"), "k", "\"Clef\"");
  const std::string po = dir.file("po/m.xml.po");
  const std::string text = dir.file("po/u.properties.po");
  ToolRun run = Oska({"po", "import", po, text, dir.file("fr")});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  // É goes back as the one byte C9, not as the two bytes of UTF-8, and the lookup below still
  // answers in UTF-8.
  EXPECT_EQ(ReadAll(dir.file("fr/m.xml")),
            "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
            "<m><msg name=\"a\">\xC9t\xE9</msg><msg name=\"b\">Prix</msg></m>\n");
  EXPECT_EQ(Oska({"get", dir.file("fr/m.xml"), "m", "a"}).out, "Été\n");

  // A text Latin-1 cannot hold: nothing at all is written.
  const std::string xmlBefore = ReadAll(dir.file("fr/m.xml"));
  const std::string textBefore = ReadAll(dir.file("fr/u.properties"));
  SetMsgstr(po, "m/b", "\"Prix en €\"");
  SetMsgstr(text, "k", "\"Schlüssel\"");
  // The PO file that could be imported comes first, so an import that wrote file by file would
  // have changed u.properties before it reached the text that fails.
  run = Oska({"po", "import", text, po, dir.file("fr")});
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_NE(run.err.find("m/b: the text cannot be encoded in ISO-8859-1"), std::string::npos)
      << run.err;
  EXPECT_EQ(ReadAll(dir.file("fr/m.xml")), xmlBefore);
  EXPECT_EQ(ReadAll(dir.file("fr/u.properties")), textBefore);
}

TEST(OskaPoTest, ABadPoFileWritesNothing) {
  testutil::TempDir dir;
  dir.write("en/u.properties", "a = One\nb = Two\n");
  dir.write("fr/u.properties", "a = Un\nb = Deux\n");
  dir.write("fr/v.properties", "c = Trois\n");
  // Without an X-Oska-File header the PO file's own name, v.properties.po, leads to v.properties.
  // It is valid and passed ahead of each bad file, so v.properties would change if anything were
  // written before all PO files are checked.
  const std::string good = dir.write("po/v.properties.po",
                                     "msgid \"\"\nmsgstr \"Content-Type: text/plain; "
                                     "charset=UTF-8\\n\"\n\nmsgctxt \"c\"\nmsgid \"Three\"\n"
                                     "msgstr \"TROIS\"\n");
  const std::string before = ReadAll(dir.file("fr/v.properties"));
  const struct {
    const char* label;
    std::string po;
    std::string name;
    std::string error;
  } cases[] = {
      {"syntax", "msgctxt \"a\"\nmsgid \"One\"\nmsgstr \"Un\" junk\n", "u.properties.po",
       "u.properties.po:3:"},
      {"unknown file",
       "msgid \"\"\nmsgstr \"X-Oska-File: ../../etc/passwd\\n\"\n\nmsgctxt \"a\"\nmsgid \"One\"\n"
       "msgstr \"x\"\n",
       "u.properties.po", "names no file of"},
      {"unknown text", "msgctxt \"zz\"\nmsgid \"One\"\nmsgstr \"x\"\n", "u.properties.po",
       "msgctxt \"zz\" names no text"},
      {"no context", "msgid \"One\"\nmsgstr \"x\"\n", "u.properties.po", "without msgctxt"},
      {"a value with a line break", "msgctxt \"a\"\nmsgid \"One\"\nmsgstr \"x\\ny\"\n",
       "u.properties.po", "a line break cannot stand"},
  };
  for (const auto& row : cases) {
    // The rows share one file name, so each write replaces the bad file of the row before.
    const std::string bad = dir.write("bad/" + row.name, row.po);
    const ToolRun run = Oska({"po", "import", good, bad, dir.file("fr")});
    EXPECT_EQ(run.exitCode, 2) << row.label;
    EXPECT_NE(run.err.find(row.error), std::string::npos) << row.label << ": " << run.err;
    EXPECT_EQ(ReadAll(dir.file("fr/v.properties")), before) << row.label;
  }
  // A file of the translation that the original lacks translates nothing.
  const ToolRun notInOriginal =
      Oska({"po", "import", "--original", dir.file("en"), good, dir.file("fr")});
  EXPECT_EQ(notInOriginal.exitCode, 2);
  EXPECT_NE(notInOriginal.err.find("names no file of " + dir.file("en") + ": \"v.properties\""),
            std::string::npos)
      << notInOriginal.err;
  EXPECT_EQ(ReadAll(dir.file("fr/v.properties")), before);
  // The same PO file is accepted on its own, which shows that the refusals above came from the bad
  // file beside it or from the original given.
  EXPECT_EQ(Oska({"po", "import", good, dir.file("fr")}).exitCode, 0);
  EXPECT_EQ(ReadAll(dir.file("fr/v.properties")), "c = TROIS\n");
}

// A file the translation lacks is made from the original's, with the
// translated texts in it, when the original is given.
TEST(OskaPoTest, AFileTheTranslationLacksIsMadeFromTheOriginal) {
  testutil::TempDir dir;
  dir.write("en/m.xml", "<m><msg name=\"a\">One</msg></m>\n");
  dir.write("fr/m.xml", "<m><msg name=\"a\">Un</msg></m>\n");
  dir.write("en/sub/n.properties", "# Numbers.\ntwo = Two\nthree = Three\n");
  // An unusual mode on the original, which the new file has to take over.
  ASSERT_EQ(::chmod(dir.file("en/sub/n.properties").c_str(), 0604), 0);
  ASSERT_EQ(
      Oska({"po", "export", "--output", dir.file("po"), dir.file("en"), dir.file("fr")}).exitCode,
      0);
  const std::string po = dir.file("po/sub/n.properties.po");
  EXPECT_NE(ReadAll(po).find("msgctxt \"two\"\nmsgid \"Two\"\nmsgstr \"\""), std::string::npos);
  SetMsgstr(po, "two", "\"Deux\"");
  // Without --original there is nothing to make the file from, so the import is refused, and the
  // directory fr/sub must not be left behind either.
  const ToolRun refused = Oska({"po", "import", po, dir.file("fr")});
  EXPECT_EQ(refused.exitCode, 2);
  EXPECT_NE(refused.err.find("names no file of"), std::string::npos) << refused.err;
  struct stat info;
  EXPECT_NE(::stat(dir.file("fr/sub").c_str(), &info), 0);
  const ToolRun made = Oska({"po", "import", "--original", dir.file("en"), po, dir.file("fr")});
  EXPECT_EQ(made.exitCode, 0) << made.err;
  // The comment and the layout come from the original, and "three", whose msgstr stayed empty,
  // keeps the original's text.
  EXPECT_EQ(ReadAll(dir.file("fr/sub/n.properties")), "# Numbers.\ntwo = Deux\nthree = Three\n");
  ASSERT_EQ(::stat(dir.file("fr/sub/n.properties").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0604u);
  EXPECT_EQ(Oska({"res", dir.file("fr/sub/n.properties"), "--key", "two"}).out, "Deux\n");
}

// A tree of 10,000 texts in three languages, of every kind of file, mostly
// non-ASCII, with comments, attributes and indentation of its own.
void Generate(const testutil::TempDir& dir) {
  const char* const languages[] = {"en_US", "fr_FR", "ja_JP"};
  const char* const words[][4] = {{"Link", "down", "restored", "map"},
                                  {"Lien", "coupé", "rétabli", "carte"},
                                  {"リンク", "切断", "復旧", "地図"}};
  // Each language gets 10,000 texts under the same names: 4 files of 25 groups with 20 messages
  // and 1 parameter make 2,100, the properties file adds 6,950, and the resource file adds 50
  // groups of 19, which is 950.
  for (int l = 0; l < 3; ++l) {
    const std::string lang = languages[l];
    int text = 0;
    for (int f = 0; f < 4; ++f) {
      std::ostringstream xml;
      xml << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- Module " << f << ". -->\n<mod" << f
          << ">\n";
      for (int g = 0; g < 25; ++g) {
        xml << "  <group name=\"g" << g << "\" kind=\"x\">\n";
        for (int m = 0; m < 20; ++m, ++text) {
          if (m % 7 == 0) xml << "    <!-- note " << m << " -->\n";
          xml << "    <msg name=\"m" << m << "\">" << words[l][m % 4] << " %s " << words[l][1]
              << " " << text << (l == 2 ? "。" : ".") << "</msg>\n";
        }
        // The remainder plus 1 picks words 1 to 3 and passes over word 0. The parameter is a text
        // too, hence the extra count after the inner loop.
        xml << "    <param name=\"severity\">" << words[l][(g % 3) + 1] << "</param>\n  </group>\n";
        ++text;
      }
      xml << "</mod" << f << ">\n";
      dir.write(lang + "/msg" + std::to_string(f) + ".xml", xml.str());
    }
    std::ostringstream props;
    props << "# Texts of the client.\n";
    for (int k = 0; k < 6950; ++k, ++text) {
      props << "key." << k << " = " << words[l][k % 4] << " " << k << "\n";
    }
    dir.write(lang + "/ui.properties", props.str());
    std::ostringstream res;
    res << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<res>\n";
    for (int g = 0; g < 50; ++g) {
      res << "  <group name=\"r" << g << "\">\n";
      for (int k = 0; k < 19; ++k, ++text) {
        // Even keys put the text in the element with an escaped ampersand, odd ones in a value
        // attribute with escaped quotes, so both forms have to survive the round trip.
        if (k % 2 == 0) {
          res << "    <param name=\"k" << k << "\">" << words[l][k % 4] << " &amp; " << k
              << "</param>\n";
        } else {
          res << "    <param name=\"k" << k << "\" value=\"" << words[l][k % 4] << " &quot;" << k
              << "&quot;\"/>\n";
        }
      }
      res << "  </group>\n";
    }
    res << "</res>\n";
    dir.write(lang + "/etc/conf/locale/ui.xml", res.str());
    // The caller tells RoundTrip to expect 10,000, so a change to the loops has to keep this sum
    // or change the number there too.
    ASSERT_EQ(text, 10000);
  }
}

TEST(OskaPoTest, AGeneratedTreeOfTenThousandTextsRoundTrips) {
  testutil::TempDir dir;
  Generate(dir);
  for (const char* language : {"fr_FR", "ja_JP"}) {
    // `dir` is both the source and the work directory; the "trip-" label keeps the copies apart
    // from the language directories.
    RoundTrip(dir.file("en_US"), dir.file(language), dir, std::string("trip-") + language, 10000);
  }
}

}  // namespace
