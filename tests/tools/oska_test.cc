// Runs the real oska executable on the samples and on small fixtures.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testutil/testutil.h"
#include "toolrun.h"

namespace {

// This is initialized dynamically, normally before main, so Samples() must not count on globals of
// other source files being ready.
const std::string kSamples = toolrun::Samples();

using toolrun::Oska;
using toolrun::Sample;
using toolrun::ToolRun;

// Counts newline characters, not pieces of text: a last line without its newline adds nothing, so
// "oska: x" gives 0. A test that expects 1 therefore also demands that the line is ended.
int CountLines(const std::string& text) {
  int lines = 0;
  for (char c : text) lines += c == '\n';
  return lines;
}

// ---------------------------------------------------------------------------
// Happy paths on the samples.

struct HappyCase {
  const char* label;
  std::vector<std::string> args;
  std::string out;  // the whole of standard output
};

// The percentages of the diff row leave out unchanged texts: alarm.xml has 11 - 6 = 5 of 11, or
// 45.5%, topology.xml 2 of 8, or 25.0%, and the total 7 of 19, or 36.8%. That row needs
// --fail-on=never, because unchanged texts are warnings and would make the exit code 1.
TEST(OskaTest, SubcommandsAnswerFromTheSamples) {
  const std::string alarmEn = Sample("msg/en_US/alarm.xml");
  const std::string alarmDe = Sample("msg/de_DE/alarm.xml");
  const HappyCase cases[] = {
      {"get", {"get", alarmEn, "alarm/link", "down"}, "Link %s is down\n"},
      {"get non-ASCII", {"get", alarmDe, "alarm/power", "restored"}, "Netzteil %s läuft wieder\n"},
      {"get --wide",
       {"get", "--wide", alarmDe, "alarm/temperature", "high"},
       "Temperatur von %s beträgt %d °C und liegt über dem Schwellwert\n"},
      {"params", {"params", alarmEn, "alarm/link"}, "severity=major\nprobableCause=lossOfSignal\n"},
      {"groups", {"groups", alarmEn, "alarm"}, "link\npower\ntemperature\n"},
      {"res by name",
       {"res", "--root", kSamples, "--lang", "de_DE", "ui.properties", "ui.xml", "--key",
        "/res/toolbar/zoomIn"},
       "Vergrößern\n"},
      {"res by path",
       {"res", Sample("etc/conf/locale/en_US/ui.properties"), "--key", "menu.file.open"},
       "Open map...\n"},
      {"locale",
       {"locale", "--root", kSamples, "--lang", "de_DE", "common.xml", "buttons", "apply"},
       "Übernehmen\n"},
      {"locale default language",
       {"locale", "--root", kSamples, "common.xml", "formats", "date"},
       "%m/%d/%Y\n"},
      {"check clean samples",
       {"check", Sample("msg"), Sample("etc"), Sample("platform")},
       "total: 14 files checked, 0 errors, 0 warnings, 0 info, 0 ignored\n"},
      // A copy of the original is not a translation: only the texts marked
      // "same" count as translated.
      {"diff same directory",
       {"diff", "--stat", "--fail-on=never", Sample("msg/en_US"), Sample("msg/en_US")},
       "file           texts present unchanged outdated missing  unread   extra translated\n"
       "alarm.xml         11      11         6        0       0       0       0      45.5%\n"
       "topology.xml       8       8         6        0       0       0       0      25.0%\n"
       "total             19      19        12        0       0       0       0      36.8%\n"},
      {"options with =, and -- before a path",
       {"res", "--root=" + kSamples, "--lang=de_DE", "--key=menu.file", "--", "ui.properties"},
       "Datei\n"},
  };
  // Standard error must be empty as well, so a stray diagnostic fails a row even when its answer
  // is right.
  for (const HappyCase& row : cases) {
    const ToolRun run = Oska(row.args);
    EXPECT_EQ(run.exitCode, 0) << row.label << ": " << run.err;
    EXPECT_EQ(run.out, row.out) << row.label;
    EXPECT_EQ(run.err, "") << row.label;
  }
}

TEST(OskaTest, ResDumpPrintsTheRegistryInKeyOrder) {
  testutil::TempDir dir;
  // The file order differs from the key order on purpose. Keys sort by byte value, so "B" comes
  // before "a" and "b", and keys that differ only in case stay two entries.
  const std::string file = dir.write("dump.properties", "b = 2\nB = upper\na = 1\n");
  const ToolRun run = Oska({"res", file, "--dump"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out,
            "The content of the map key is B, the value is upper \n"
            "The content of the map key is a, the value is 1 \n"
            "The content of the map key is b, the value is 2 \n");
}

TEST(OskaTest, HelpAndVersion) {
  // A command given --help must succeed without its usual arguments. A new subcommand has to be
  // added to this list by hand to be covered.
  for (const char* command :
       {"get", "params", "groups", "res", "locale", "check", "diff", "refs"}) {
    const ToolRun run = Oska({command, "--help"});
    EXPECT_EQ(run.exitCode, 0) << command;
    // Searching backwards from position 0 can match only at the very start, so a result of 0 means
    // that the output begins with this text.
    EXPECT_EQ(run.out.rfind(std::string("usage: oska ") + command, 0), 0u) << command << run.out;
  }
  const ToolRun help = Oska({"--help"});
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_NE(help.out.find("commands:"), std::string::npos);
  const ToolRun version = Oska({"--version"});
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_EQ(version.out.rfind("oska ", 0), 0u);
}

TEST(OskaTest, TraceShowsTheLibraryTracesOnlyWhenAsked) {
  const std::string file = Sample("msg/en_US/alarm.xml");
  // The lookup itself is the same in both runs; only the option differs, so the extra text on
  // standard error can come from nothing else.
  const ToolRun quiet = Oska({"get", file, "alarm/link", "up"});
  EXPECT_EQ(quiet.err, "");
  // The option stands before the command name here, as an option of the tool and not of "get".
  const ToolRun traced = Oska({"--trace", "get", file, "alarm/link", "up"});
  EXPECT_EQ(traced.exitCode, 0);
  EXPECT_NE(traced.err.find("oSKAMsgImpl::init(): moduleName = alarm, path = " + file),
            std::string::npos)
      << traced.err;
}

// ---------------------------------------------------------------------------
// Misses (exit 1) and usage or input errors (exit 2): one line on stderr.

struct ErrorCase {
  const char* label;
  std::vector<std::string> args;
  int exitCode;
  // Matched anywhere in the line, so a row can leave out the temporary directory in front of a
  // file name.
  std::string err;  // a piece of the one error line
};

TEST(OskaTest, MissesAndErrorsGiveOneLineAndTheirExitCode) {
  testutil::TempDir dir;
  const std::string alarm = Sample("msg/en_US/alarm.xml");
  // The column in the expected error is counted from 1 and includes the indent: two spaces, twelve
  // characters of start tag, four of text and "</" make 20, so the wrong name "b" is at column 21.
  const std::string broken = dir.write("broken.xml", "<m>\n  <a name=\"x\">text</b>\n</m>\n");
  // This file is well-formed, so it gets past the parser. Loading fails later, on the slash in the
  // name, which is also the separator of tag paths. It covers the load error that is no parse
  // error.
  dir.write("platform/conf/locale/en_US/slash.xml",
            "<locale name=\"c\"><desc name=\"a/b\"/></locale>");
  // The left side parses and the right side differs only in its end tag, so the error has to name
  // the right file: 3 + 12 + 1 + 2 characters come before the wrong name, which puts it at column
  // 19.
  dir.write("lang_a/m.xml", "<m><a name=\"x\">1</a></m>");
  dir.write("lang_b/m.xml", "<m><a name=\"x\">1</b></m>");
  // Exit code 1 means that the input was read but the item is not in it; 2 means that the command
  // line or a file could not be used. The rows for missing resource and locale files give no
  // --lang, so their expected paths also pin en_US as the default language.
  const ErrorCase cases[] = {
      {"missing message",
       {"get", alarm, "alarm/link", "nosuch"},
       1,
       ": not found: no message \"nosuch\" under \"alarm/link\" (status 5022)"},
      {"missing message, wide",
       {"get", "--wide", alarm, "alarm/link", "nosuch"},
       1,
       ": not found: no message \"nosuch\" under \"alarm/link\" (status 5022)"},
      {"missing tag path",
       {"get", alarm, "alarm/nolink", "down"},
       1,
       "the tag path \"alarm/nolink\" is not in the file (status 5022)"},
      {"name with slash", {"get", alarm, "alarm/link", "do/wn"}, 1, "cannot contain \"/\""},
      {"params of a missing node", {"params", alarm, "alarm/x"}, 1, "(status 5003)"},
      {"groups of a missing node", {"groups", alarm, "alarm/x"}, 1, "(status 5003)"},
      {"missing key",
       {"res", Sample("etc/conf/locale/en_US/ui.properties"), "--key", "nokey"},
       1,
       "not found: no key \"nokey\""},
      {"missing locale key",
       {"locale", "--root", kSamples, "common.xml", "buttons", "nokey"},
       1,
       "platform/conf/locale/en_US/common.xml: not found"},
      {"no command", {}, 2, "no command given"},
      {"unknown command", {"frob"}, 2, "unknown command \"frob\""},
      {"unknown option",
       {"get", "--frob", alarm, "alarm/link", "down"},
       2,
       "unknown option --frob"},
      {"too few arguments", {"get", alarm, "alarm/link"}, 2, "expected FILE TAGPATH NAME"},
      {"key and dump", {"res", "x", "--key", "k", "--dump"}, 2, "not both"},
      {"bad --as", {"check", "--as", "poem", alarm}, 2, "--as takes message, resource or locale"},
      {"missing message file",
       {"get", dir.file("none.xml"), "m/a", "x"},
       2,
       "none.xml: cannot read the message file: No such file or directory"},
      {"malformed message file",
       {"get", broken, "m", "x"},
       2,
       "broken.xml: line 2, column 21: not well-formed: expected end of tag 'a' (status 5002)"},
      {"missing resource file",
       {"res", "--root", dir.path(), "none.properties"},
       2,
       "etc/conf/locale/en_US/none.properties: cannot read the resource file"},
      {"missing locale file",
       {"locale", "--root", dir.path(), "none.xml", "g", "k"},
       2,
       "platform/conf/locale/en_US/none.xml: cannot read the locale file"},
      {"locale file that fails to load",
       {"locale", "--root", dir.path(), "slash.xml", "a/b", "k"},
       2,
       "slash.xml: not loaded: oSKAResMgr::initialize getAllSysParam failed(a/b,"},
      {"diff of a malformed file",
       {"diff", dir.file("lang_a"), dir.file("lang_b")},
       2,
       "lang_b/m.xml: cannot compare: line 1, column 19: not well-formed"},
      {"missing check path", {"check", dir.file("none.properties")}, 2, "cannot read"},
      {"diff of a missing directory", {"diff", dir.file("a"), dir.path()}, 2, "not a directory"},
  };
  // The checks work together: the piece may sit anywhere, but the line must be the only one and
  // must start with "oska: ". A library diagnostic that leaked onto standard error would raise the
  // count to 2.
  for (const ErrorCase& row : cases) {
    const ToolRun run = Oska(row.args);
    EXPECT_EQ(run.exitCode, row.exitCode) << row.label;
    EXPECT_EQ(CountLines(run.err), 1) << row.label << ": " << run.err;
    EXPECT_NE(run.err.find(row.err), std::string::npos) << row.label << ": " << run.err;
    // This is a test for a prefix: from position 0, rfind can return only 0 or npos.
    EXPECT_EQ(run.err.rfind("oska: ", 0), 0u) << row.label << ": " << run.err;
  }
}

// Standard output carries answers only: the catalogue's own line on a file
// that fails to load is shown with --trace, on standard error.
TEST(OskaTest, TheCataloguesOutputLineOnlyWithTrace) {
  testutil::TempDir dir;
  const std::string broken = dir.write("broken.xml", "<m><a name=\"x\">text</b></m>\n");
  // Standard output stays empty on failure, so a script that captures it never takes a diagnostic
  // for a message text.
  const ToolRun run = Oska({"get", broken, "m", "x"});
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(CountLines(run.err), 1) << run.err;
  // With --trace the captured line moves to standard error behind the label "stdout: ", and
  // standard output is still empty. The exit code must not depend on tracing.
  const ToolRun traced = Oska({"--trace", "get", broken, "m", "x"});
  EXPECT_EQ(traced.exitCode, 2);
  EXPECT_EQ(traced.out, "");
  EXPECT_NE(traced.err.find("stdout: Failed to load XML. File: " + broken + "\n"),
            std::string::npos)
      << traced.err;
}

TEST(OskaTest, ResAndLocaleGiveTheLineAndColumnOfAParseFailure) {
  testutil::TempDir dir;
  dir.write("etc/conf/locale/en_US/ui.xml", "<res>\n<param name=\"a\">1</b>\n</res>\n");
  dir.write("platform/conf/locale/en_US/common.xml",
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<locale name=\"c\">\n"
            "<desc name=\"d\"><param name=\"k\" value=\"caf\xE9\"/></desc>\n</locale>\n");
  // Both runs share one root, but "res" looks under etc and "locale" under platform, so each meets
  // only its own faulty file. The wording differs too: a resource file is "not added", a locale
  // file "not loaded".
  const ToolRun res = Oska({"res", "--root", dir.path(), "ui.xml", "--dump"});
  EXPECT_EQ(res.exitCode, 2);
  EXPECT_NE(res.err.find("ui.xml: not added: line 2, column 20: not well-formed"),
            std::string::npos)
      << res.err;
  const ToolRun locale = Oska({"locale", "--root", dir.path(), "common.xml", "d", "k"});
  EXPECT_EQ(locale.exitCode, 2);
  EXPECT_NE(locale.err.find("common.xml: not loaded: line 3, column 42: not UTF-8 as declared"),
            std::string::npos)
      << locale.err;
}

TEST(OskaTest, ResReportsTheRegistrysDiagnosticsWhenAnAddFails) {
  // The XML is well-formed, so there is no line or column to give. The failure comes from the
  // registry, which cannot take a group name with a slash, and its own diagnostic has to appear in
  // the one error line.
  testutil::TempDir dir;
  const std::string file =
      dir.write("bad.xml", "<res><group name=\"a/b\"><param name=\"k\">v</param></group></res>\n");
  const ToolRun run = Oska({"res", file, "--dump"});
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_EQ(CountLines(run.err), 1) << run.err;
  EXPECT_NE(run.err.find("not added: Failed to getAllSysParam! The path is :res/a/b"),
            std::string::npos)
      << run.err;
}

// ---------------------------------------------------------------------------
// check: one line per finding, with its place, severity and item. Each
// finding itself is tested on the check library.

std::string Repeat(char c, int n) { return std::string(static_cast<std::size_t>(n), c); }

// The three files cover three ways to give a place: line and column of the wrong end tag, a line
// alone for a text file, and for a repeated name the start of the later element, here column 37.
// Findings come in the order of the arguments and go to standard output, since they are the answer
// of this command.
TEST(OskaTest, CheckPrintsOneLocatedLinePerFinding) {
  testutil::TempDir dir;
  const std::string broken = dir.write("m.xml", "<m>\n<a name=\"x\">t</b>\n</m>\n");
  const std::string text = dir.write("r.properties", "a = 1\njust words\n");
  const std::string shadow =
      dir.write("n.xml", "<m><g name=\"g\"><msg name=\"a\">1</msg><msg name=\"a\">2</msg></g></m>");
  const ToolRun run = Oska({"check", broken, text, shadow});
  EXPECT_EQ(run.exitCode, 1) << run.err;
  EXPECT_EQ(run.out, broken + ":2:16: error: not well-formed: expected end of tag 'a'\n" + text +
                         ":2: error: no \"=\": the line is ignored\n" + shadow +
                         ":1:37: error: m/g: name \"a\" repeats an earlier element: lookups always "
                         "find the earlier one\n"
                         "total: 3 files checked, 3 errors, 0 warnings, 0 info, 0 ignored\n");
}

// A mark that stayed part of the first key could never be asked for.
TEST(OskaTest, TheFirstKeyOfATextFileWithAByteOrderMarkIsFound) {
  testutil::TempDir dir;
  // The literal is split after the mark because "f" is a hexadecimal digit: joined, the last
  // escape would run on into "first" and no longer be the byte BF.
  const std::string file = dir.write("bom.properties",
                                     "\xEF\xBB\xBF"
                                     "first = Premier\nsecond = Second\n");
  const ToolRun run = Oska({"res", file, "--key", "first"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, "Premier\n");
}

TEST(OskaTest, CheckExitsCleanOnInformationOnly) {
  testutil::TempDir dir;
  // Here too the split keeps the "a" of the key out of the hexadecimal escape before it.
  const std::string file = dir.write("r.properties",
                                     "\xEF\xBB\xBF"
                                     "a = 1\n");
  // An info finding is printed and counted, yet it leaves the exit code at 0. Only the severities
  // above it can make check fail.
  const ToolRun run = Oska({"check", file});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out,
            file + ":1:1: info: starts with a UTF-8 byte-order mark: the registry skips it\n" +
                "total: 1 file checked, 0 errors, 0 warnings, 1 info, 0 ignored\n");
}

TEST(OskaTest, CheckAcceptsWhatTheLibraryReadsWhole) {
  // The limits themselves: nothing is cut, ignored or shadowed.
  testutil::TempDir dir;
  dir.write("limits.properties", Repeat('k', 255) + "=" + Repeat('v', 767) + "\n" + "# " +
                                     Repeat('c', 1021) + "\n" + "last = 1\n");
  // The name "b" occurs twice but under different parents, once inside g and once directly under
  // m, so neither hides the other and no repeated name is reported.
  dir.write("sub/m.xml",
            "<m><g><msg name=\"a\">1</msg><param name=\"b\">p</param></g><n name=\"b\"/></m>");
  dir.write("notes.md", "no = lines here\nignored\n");  // not a file check reads
  // The total of 2 shows that the walk went down into sub and passed over notes.md, whose second
  // line would otherwise be an error.
  const ToolRun run = Oska({"check", dir.path()});
  EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
  EXPECT_EQ(run.out, "total: 2 files checked, 0 errors, 0 warnings, 0 info, 0 ignored\n");
}

TEST(OskaTest, CheckAsOverridesTheGuess) {
  testutil::TempDir dir;
  // The group x is no desc element, which matters only to a locale file. It starts at column 22,
  // after 5 characters of cfg tag and 16 of desc tag.
  const std::string file = dir.write("c.xml", "<cfg><desc name=\"d\"/><g name=\"x\"/></cfg>");
  EXPECT_EQ(Oska({"check", file}).exitCode, 0);  // a message file: nothing wrong
  // The file is unchanged between the two runs, so the error comes from the kind that --as forces.
  const ToolRun run = Oska({"check", "--as", "locale", file});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.out, file +
                         ":1:22: error: cfg: group \"x\" is not a <desc> element: the locale table "
                         "ignores it\n"
                         "total: 1 file checked, 1 error, 0 warnings, 0 info, 0 ignored\n");
}

TEST(OskaTest, CheckWalksTheFaultySamples) {
  // Only the presence of a line for a file is checked, not what it says, so findings may change
  // without touching this test. The list includes ui.XML, so an extension in capitals must be
  // recognized as well.
  const ToolRun run = Oska({"check", Sample("faulty")});
  EXPECT_EQ(run.exitCode, 1);
  for (const char* file : {"alarm.xml", "topology.xml", "ui.properties", "ui.XML", "res.xml",
                           "common.xml", "bytes.properties", "formats.xml", "invalid.xml",
                           "latin1.xml", "notutf8.xml", "texts.xml"}) {
    EXPECT_NE(run.out.find(Sample("faulty/") + file + ":"), std::string::npos) << file;
  }
}

// ---------------------------------------------------------------------------
// diff: two directories that differ in each kind of file.

TEST(OskaTest, DiffListsWhatOneSideLacks) {
  // The first directory is the reference and the second the one measured against it: what only a
  // has is "missing", what only b has is "not in" the other.
  testutil::TempDir a;
  testutil::TempDir b;
  // The seven texts of a are x and y here, two keys in ui.properties and one each in sub/ui.xml,
  // common.xml and extra.properties. Three have a partner in b, which gives 42.9%.
  a.write("m.xml", "<m><g name=\"g\"><msg name=\"x\">1</msg><msg name=\"y\">2</msg></g></m>");
  b.write("m.xml",
          "<m><g name=\"g\"><msg name=\"x\">1</msg><param name=\"p\">v</param></g>"
          "<h name=\"h\"><msg name=\"z\">3</msg></h></m>");
  a.write("ui.properties", "same = 1\nonly.a = 2\n");
  b.write("ui.properties", "same = eins\n");
  a.write("sub/ui.xml", "<res><param name=\"k\">1</param></res>");
  b.write("sub/ui.xml",
          "<res><param name=\"k\">1</param><g name=\"g\"><param name=\"n\">2</param></g></res>");
  a.write("common.xml",
          "<locale name=\"c\"><desc name=\"d\"><param name=\"k\" value=\"1\"/></desc></locale>");
  b.write("common.xml", "<locale name=\"c\"><desc name=\"d\"/><desc name=\"e\"/></locale>");
  // The other side has no such file. That gives one line for the file, not one for its key, but
  // the key still counts as one of the 4 missing texts.
  a.write("extra.properties", "k = v\n");

  const ToolRun run = Oska({"diff", a.path(), b.path()});
  EXPECT_EQ(run.exitCode, 1) << run.err;
  // The same relative name exists on both sides, so the expected lines have to say which directory
  // they mean.
  auto in = [](const testutil::TempDir& dir, const std::string& rel) {
    return dir.path() + "/" + rel;
  };
  // Files come in order of their relative paths, and within a file what is missing comes before
  // what is extra. The groups e and h have lines of their own but are not texts, so "3 extra"
  // counts only p, z and n. The value "1" is the same on both sides for x and k, yet both count as
  // translated and not as unchanged.
  EXPECT_EQ(
      run.out,
      in(a, "common.xml") + ":1:33: warning: d/k: key missing in " + in(b, "common.xml") + "\n" +
          in(b, "common.xml") + ":1:34: warning: e: group not in " + in(a, "common.xml") + "\n" +
          in(a, "extra.properties") + ": warning: file missing in " + b.path() + "\n" +
          in(a, "m.xml") + ":1:37: warning: m/g/y: message missing in " + in(b, "m.xml") + "\n" +
          in(b, "m.xml") + ":1:37: warning: m/g/p: param not in " + in(a, "m.xml") + "\n" +
          in(b, "m.xml") + ":1:66: warning: m/h: group not in " + in(a, "m.xml") + "\n" +
          in(b, "m.xml") + ":1:78: warning: m/h/z: message not in " + in(a, "m.xml") + "\n" +
          in(b, "sub/ui.xml") + ":1:43: warning: /res/g/n: key not in " + in(a, "sub/ui.xml") +
          "\n" + in(a, "ui.properties") + ":2: warning: only.a: key missing in " +
          in(b, "ui.properties") + "\n" + "total: 3 of 7 texts of " + a.path() + " present in " +
          b.path() +
          ", 3 translated (42.9%), 0 unchanged, 0 outdated, 4 missing, 0 in files not compared, 3 "
          "extra\n");
}

TEST(OskaTest, DiffReportsPlaceholdersAndCompleteness) {
  const std::string en = Sample("msg/en_US");
  const std::string fr = Sample("msg/fr_FR");
  // A placeholder error does not lower the completeness: both faulty texts are among the 18
  // translated, and only the missing one is left out, so 18 of 19 gives 94.7%.
  const ToolRun run = Oska({"diff", en, fr});
  EXPECT_EQ(run.exitCode, 1) << run.err;
  EXPECT_EQ(run.out, fr + "/alarm.xml:5:5: error: alarm/link/down: placeholders differ: " + en +
                         " has \"%s\", " + fr + " has \"%d\"\n" + fr +
                         "/alarm.xml:12:5: error: alarm/power/fail: placeholders differ: " + en +
                         " has \"%s\", " + fr + " has \"\"\n" + en +
                         "/topology.xml:16:5: warning: topology/map/empty: message missing in " +
                         fr + "/topology.xml\n" + "total: 18 of 19 texts of " + en +
                         " present in " + fr +
                         ", 18 translated (94.7%), 0 unchanged, 0 outdated, 1 missing, 0 in files "
                         "not compared, 0 extra\n");

  // The table takes the place of the finding lines, but the findings still decide the exit code,
  // so it stays 1 even though no error is shown.
  const ToolRun stat = Oska({"diff", "--stat", en, fr});
  EXPECT_EQ(stat.exitCode, 1) << stat.err;
  EXPECT_EQ(stat.out,
            "file           texts present unchanged outdated missing  unread   extra translated\n"
            "alarm.xml         11      11         0        0       0       0       0     100.0%\n"
            "topology.xml       8       7         0        0       1       0       0      87.5%\n"
            "total             19      18         0        0       1       0       0      94.7%\n");
}

TEST(OskaTest, DiffOfTheSampleLanguages) {
  // Only one line of the output is pinned, so other differences between the two sample languages
  // can change without breaking this test.
  const ToolRun run = Oska({"diff", Sample("msg/en_US"), Sample("msg/de_DE")});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.out.find(Sample("msg/en_US/alarm.xml") +
                         ":7:5: warning: alarm/link/flapping: message missing in " +
                         Sample("msg/de_DE/alarm.xml")),
            std::string::npos)
      << run.out;
}

// --fail-on gates the exit status on the severity; --ignore and the marks
// leave findings out.
TEST(OskaTest, FailOnAndIgnore) {
  testutil::TempDir a;
  testutil::TempDir b;
  // Against b this gives exactly two warnings: l is unchanged and m is missing, while k is
  // translated. That is why ignoring one kind still exits with 1 and ignoring both, in one list or
  // in two options, exits with 0.
  a.write("ui.properties", "k = Open\nl = Close\nm = %d files\n");
  b.write("ui.properties", "k = Ouvrir\nl = Close\n");
  const struct {
    std::vector<std::string> options;
    int exitCode;
  } cases[] = {
      {{}, 1},
      {{"--fail-on=warning"}, 1},
      {{"--fail-on=error"}, 0},
      {{"--fail-on", "never"}, 0},
      {{"--ignore", "unchanged,missing"}, 0},
      {{"--ignore", "unchanged", "--ignore", "missing"}, 0},
      {{"--ignore", "unchanged"}, 1},
  };
  // The options come before the two directories, and the reference directory must come first. In
  // the row without options, args[1] in the failure message is the path of a.
  for (const auto& row : cases) {
    std::vector<std::string> args{"diff"};
    args.insert(args.end(), row.options.begin(), row.options.end());
    args.push_back(a.path());
    args.push_back(b.path());
    const ToolRun run = Oska(args);
    EXPECT_EQ(run.exitCode, row.exitCode) << args[1] << ": " << run.out << run.err;
  }
  // An error fails even --fail-on=error.
  b.write("ui.properties", "k = Ouvrir\nl = Fermer\nm = %s fichiers\n");
  // The rewritten file translates l and supplies m, so no warning is left. What remains is the
  // error on m, whose "%s" does not match "%d".
  EXPECT_EQ(Oska({"diff", "--fail-on=error", a.path(), b.path()}).exitCode, 1);
  EXPECT_EQ(Oska({"diff", "--fail-on=never", a.path(), b.path()}).exitCode, 0);
  // An unknown value is a usage error with exit code 2, which a caller can tell apart from the 1
  // that stands for findings.
  const ToolRun bad = Oska({"diff", "--fail-on=sometimes", a.path(), b.path()});
  EXPECT_EQ(bad.exitCode, 2);
  EXPECT_NE(bad.err.find("--fail-on takes error, warning or never"), std::string::npos);

  testutil::TempDir dir;
  const std::string file =
      dir.write("r.properties", "# oska: ignore-file key-repeated\na = 1\na = 2\nwords\n");
  const ToolRun check = Oska({"check", "--fail-on=never", file});
  // Here --fail-on=never changes the exit code and nothing else: the error is still printed and
  // counted.
  EXPECT_EQ(check.exitCode, 0);
  EXPECT_EQ(check.out, file + ":4: error: no \"=\": the line is ignored\n" +
                           "total: 1 file checked, 1 error, 0 warnings, 0 info, 1 ignored\n");
  // A misspelt mark is said, not silently dropped.
  const std::string typo = dir.write("t.properties", "# oska: ignroe key-repeated\na = 1\n");
  // The exit code of 1 shows that a warning is enough to fail check when --fail-on is not given.
  const ToolRun misspelt = Oska({"check", typo});
  EXPECT_EQ(misspelt.exitCode, 1);
  EXPECT_NE(misspelt.out.find(typo + ": warning: \"oska: ignroe key-repeated\" is no mark oska "
                                     "knows: it is not applied\n"),
            std::string::npos)
      << misspelt.out;
}

// A conversion added to a text whose original has none, and a copy of the
// original left untranslated.
TEST(OskaTest, DiffChecksEveryTextAgainstItsOriginal) {
  testutil::TempDir a;
  testutil::TempDir b;
  // One key for each outcome: "done" gains a conversion and is an error, "ask" is properly
  // translated, and "name" is a plain copy and a warning.
  a.write("ui.properties", "done = Done\nask = Delete it?\nname = Network Manager\n");
  b.write("ui.properties", "done = Fait %s\nask = Supprimer ?\nname = Network Manager\n");
  const ToolRun run = Oska({"diff", a.path(), b.path()});
  EXPECT_EQ(run.exitCode, 1);
  const std::string fb = b.path() + "/ui.properties";
  // Here "done" counts as translated in spite of its error, and only the copied "name" does not,
  // so 2 of 3 gives 66.7%. The messages name the directories after "has" and "same as in"; the
  // file and line stand only at the front.
  EXPECT_EQ(run.out, fb + ":1: error: done: placeholders differ: " + a.path() + " has \"\", " +
                         b.path() + " has \"%s\"\n" + fb +
                         ":3: warning: name: key the same as in " + a.path() +
                         ": not translated\n" + "total: 3 of 3 texts of " + a.path() +
                         " present in " + b.path() +
                         ", 2 translated (66.7%), 1 unchanged, 0 outdated, 0 missing, 0 in files "
                         "not compared, 0 extra\n");
}

}  // namespace
