// `oska refs` end to end: the sample client against the sample files, and
// small trees of its own.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testutil/testutil.h"
#include "toolrun.h"

namespace {

using toolrun::Oska;
using toolrun::Sample;

// The sample client's sources against every sample file.
std::vector<std::string> SampleArgs(std::vector<std::string> extra) {
  // The caller's options go in after the definition sources and ahead of the source directory, so
  // "src" stays the last argument whichever options a test adds. With {"--unused"} the list ends
  // in "--unused", then the path of src.
  std::vector<std::string> args = {"refs",
                                   "--catalogue",
                                   Sample("msg"),
                                   "--resources",
                                   Sample("etc/conf/locale"),
                                   "--locale",
                                   Sample("platform/conf/locale")};
  args.insert(args.end(), extra.begin(), extra.end());
  args.push_back(Sample("src"));
  return args;
}

// These three constants hold the tail of an output line. They begin with a colon because the tests
// put a sample path, which depends on the machine, in front. Here 42 is the line and 45 the
// column.
const char kUndefined[] =
    ":42:45: error: alarm/fan/stopped: undefined message: no given file defines it (getMsg)\n";
// A finding in a properties file carries a line number but no column, unlike the finding in a
// source above.
const char kUnused[] = ":6: warning: menu.help: unused resource key: no reference reaches it\n";
const char kNotChecked[] = ": not checked: an argument is not a literal\n";

TEST(OskaRefsTest, TheSampleClientHasExactlyItsPlantedMistakes) {
  // The counts must add up: 38 checked and 4 not checked make the 42 references found, and the
  // undefined one is among the 38. A new reference in the sample client changes this summary in
  // all three runs.
  const toolrun::ToolRun plain = Oska(SampleArgs({}));
  EXPECT_EQ(plain.exitCode, 1) << plain.err;
  EXPECT_EQ(plain.err, "");
  EXPECT_EQ(plain.out, Sample("src/alarm_view.cpp") + kUndefined +
                           "refs: 5 files scanned, 42 references found, 38 checked, 1 undefined, "
                           "4 not checked\n");

  // With --unused the summary gains a last field, and the definition file gets a subtotal line of
  // its own. The undefined message is still there, so the exit code of 1 says nothing about what
  // an unused key alone would give.
  const toolrun::ToolRun unused = Oska(SampleArgs({"--unused"}));
  EXPECT_EQ(unused.exitCode, 1) << unused.err;
  EXPECT_EQ(unused.out, Sample("src/alarm_view.cpp") + kUndefined +
                            Sample("etc/conf/locale/de_DE/ui.properties") + kUnused +
                            Sample("etc/conf/locale/de_DE/ui.properties") + ": 1 unused\n" +
                            "refs: 5 files scanned, 42 references found, 38 checked, 1 undefined, "
                            "4 not checked, 1 unused\n");

  // The four info lines are the "4 not checked" of the summary. They quote the call as the source
  // writes it, and they do not change the exit code or the counts of the plain run.
  const toolrun::ToolRun verbose = Oska(SampleArgs({"--verbose"}));
  EXPECT_EQ(verbose.exitCode, 1) << verbose.err;
  EXPECT_EQ(verbose.out,
            Sample("src/alarm_view.cpp") + kUndefined + Sample("src/alarm_view.cpp") +
                ":49:18: info: getMsgSeq(group, list)" + kNotChecked + Sample("src/map_view.cpp") +
                ":47:38: info: getMsgSeq(path, icon)" + kNotChecked + Sample("src/map_view.cpp") +
                ":55:36: info: getMsg(\"topology/map\", empty ? \"empty\" : \"title\", text)" +
                kNotChecked + Sample("src/texts.h") +
                ":18:11: info: oSkaGetResString(key, fallback)" + kNotChecked +
                "refs: 5 files scanned, 42 references found, 38 checked, 1 undefined, "
                "4 not checked\n");
}

TEST(OskaRefsTest, ExitCodesAndErrors) {
  testutil::TempDir dir;
  const std::string messages = dir.write("msg/alarm.xml",
                                         "<alarm><group name=\"link\">"
                                         "<msg name=\"down\">Link %s is down</msg>"
                                         "</group></alarm>");
  // The expected column 24 follows from this text: the first two tags fill columns 1 to 21, "</"
  // takes 22 and 23, and the mismatched name starts at 24.
  const std::string broken = dir.write("broken/alarm.xml", "<alarm><msg name=\"x\"></alarm>");
  // The file lies two directories below src, so a run on src finds it only by walking down the
  // tree. If notes.txt were scanned too, the first row would count two references and exit with 1.
  const std::string clean = dir.write("src/a/b/clean.cc", "m->getMsg(\"alarm/link\", \"down\");");
  dir.write("src/notes.txt", "getMsg(\"alarm/link\", \"gone\");");  // not a source
  const std::string source = dir.file("src");

  struct Case {
    const char* label;
    std::vector<std::string> args;
    int exitCode;
    std::string out;
    std::string err;
  };
  const Case cases[] = {
      {"everything defined and used",
       {"refs", "--unused", "--catalogue", messages, source},
       0,
       "refs: 1 file scanned, 1 reference found, 1 checked, 0 undefined, 0 not checked, "
       "0 unused\n",
       ""},
      {"no definitions: every literal reference is undefined",
       {"refs", clean},
       1,
       clean + ":1:4: error: alarm/link/down: undefined message: no given file defines it "
               "(getMsg)\n"
               "refs: 1 file scanned, 1 reference found, 1 checked, 1 undefined, 0 not "
               "checked\n",
       ""},
      {"a source that is not there",
       {"refs", "--catalogue", messages, dir.file("nothing.cpp")},
       2,
       "",
       "oska: " + dir.file("nothing.cpp") + ": cannot read: No such file or directory\n"},
      {"a definition file that does not parse",
       {"refs", "--catalogue", broken, source},
       2,
       "",
       "oska: " + broken +
           ": cannot read its items: line 1, column 24: not well-formed: "
           "expected end of tag 'msg'\n"},
  };
  // Both streams are compared whole, so the rows with exit code 2 also prove that no partial
  // summary reaches standard output.
  for (const Case& c : cases) {
    const toolrun::ToolRun run = Oska(c.args);
    EXPECT_EQ(run.exitCode, c.exitCode) << c.label << ": " << run.err;
    EXPECT_EQ(run.out, c.out) << c.label;
    EXPECT_EQ(run.err, c.err) << c.label;
  }
  // Definitions without a source to scan are a usage error. Only the start of the message is
  // compared, which leaves its wording free to change.
  const toolrun::ToolRun usage = Oska({"refs", "--catalogue", messages});
  EXPECT_EQ(usage.exitCode, 2);
  EXPECT_EQ(usage.out, "");
  EXPECT_NE(usage.err.find("oska: refs: "), std::string::npos) << usage.err;
}

}  // namespace
