// oska compile end to end, and what check says of compiled files: the real
// executable on copies of the samples.
#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testutil/testutil.h"
#include "toolrun.h"

namespace {

using toolrun::Oska;
using toolrun::Sample;
using toolrun::ToolRun;

// Binary mode keeps the bytes as they lie on disk, which the compiled images need; a path that
// cannot be opened gives an empty string, not a failure.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

bool Exists(const std::string& path) {
  struct stat status;
  return ::stat(path.c_str(), &status) == 0;
}

TEST(OskaCompileTest, CompiledFilesAnswerAsTheirXml) {
  testutil::TempDir dir;
  // compile puts its output beside the input, so the samples are copied into a temporary folder
  // first.
  const std::string alarm = dir.write("alarm.xml", ReadAll(Sample("msg/de_DE/alarm.xml")));
  const std::string topology = dir.write("topology.xml", ReadAll(Sample("msg/de_DE/topology.xml")));
  const ToolRun run = Oska({"compile", alarm, topology});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, alarm + " -> " + dir.file("alarm.msgc") + "\n" + topology + " -> " +
                         dir.file("topology.msgc") + "\n");

  // The compiled file by its own path, and the XML with it beside.
  for (const std::string& path : {dir.file("alarm.msgc"), alarm}) {
    const ToolRun get = Oska({"get", path, "alarm/power", "restored"});
    EXPECT_EQ(get.exitCode, 0) << get.err;
    EXPECT_EQ(get.out, "Netzteil %s läuft wieder\n");
  }
  // Four files lie in the folder now, two XML and two .msgc, yet the total is 2: a compiled file
  // beside its XML is not counted again.
  EXPECT_EQ(Oska({"check", dir.path()}).out,
            "total: 2 files checked, 0 errors, 0 warnings, 0 info, 0 ignored\n");

  // This name ends in neither .xml nor .msgc, so get cannot tell the compiled form by the ending.
  const std::string named = dir.file("elsewhere.bin");
  const ToolRun one = Oska({"compile", "--output", named, alarm});
  EXPECT_EQ(one.exitCode, 0) << one.err;
  EXPECT_EQ(Oska({"get", named, "alarm/power", "restored"}).out, "Netzteil %s läuft wieder\n");
  const ToolRun json = Oska({"compile", "--format=json", alarm});
  EXPECT_NE(json.out.find("\"output\": \"" + dir.file("alarm.msgc") + "\""), std::string::npos)
      << json.out;
}

TEST(OskaCompileTest, UsageAndFilesThatDoNotCompile) {
  testutil::TempDir dir;
  const std::string alarm = dir.write("alarm.xml", ReadAll(Sample("msg/en_US/alarm.xml")));
  const std::string broken = dir.write("broken.xml", "<catalogue>");
  struct Case {
    const char* label;
    std::vector<std::string> args;
    int exitCode;
    const char* err;
  };
  const std::vector<Case> cases = {
      {"no file", {"compile"}, 2, "expected at least one FILE.xml"},
      {"--output with two files",
       {"compile", "--output", "x", alarm, alarm},
       2,
       "one message file"},
      {"does not parse", {"compile", broken}, 2, "not compiled: line 1"},
      {"missing", {"compile", dir.file("absent.xml")}, 2, "cannot read the message file"},
      {"onto itself", {"compile", "--output", alarm, alarm}, 2, "would replace the message file"},
  };
  for (const Case& c : cases) {
    const ToolRun run = Oska(c.args);
    EXPECT_EQ(run.exitCode, c.exitCode) << c.label;
    EXPECT_NE(run.err.find(c.err), std::string::npos) << c.label << ": " << run.err;
  }
  // A failed compile leaves no output behind, here under the name that success would have given
  // it.
  EXPECT_FALSE(Exists(dir.file("broken.msgc")));
  // The "onto itself" case named this XML as its own output; its bytes must still equal the
  // sample's.
  EXPECT_EQ(ReadAll(alarm), ReadAll(Sample("msg/en_US/alarm.xml")));
}

TEST(OskaCompileTest, CheckReportsCompiledFilesInitWouldNotUse) {
  testutil::TempDir dir;
  const std::string original = ReadAll(Sample("msg/en_US/alarm.xml"));
  const std::string alarm = dir.write("alarm.xml", original);
  ASSERT_EQ(Oska({"compile", alarm}).exitCode, 0);
  const std::string compiled = dir.file("alarm.msgc");
  const std::string image = ReadAll(compiled);

  EXPECT_EQ(Oska({"check", compiled}).out,
            compiled + ": info: compiled message file, code set UTF-8\n" +
                "total: 1 file checked, 0 errors, 0 warnings, 1 info, 0 ignored\n");

  std::string foreign = image;
  // "ISO-8859-15" has 11 characters, and the explicit length 12 keeps one NUL after it. Replacing
  // 12 bytes with 12 leaves what follows in place. Offset 48 is where the compiled image holds its
  // code set, so a change of that layout has to be followed here.
  foreign.replace(48, 12, std::string("ISO-8859-15\0", 12));
  struct Case {
    const char* label;
    std::string xml;
    std::string compiled;
    std::string said;
  };
  // The appended comment changes the XML's bytes but no message, and that is enough for "stale".
  const std::vector<Case> cases = {
      {"stale", original + "<!-- edited -->\n", image,
       alarm + ": warning: the compiled file " + compiled + " is stale"},
      {"truncated", original, image.substr(0, image.size() - 4),
       alarm + ": error: the compiled file " + compiled +
           " is refused (the compiled file is truncated)"},
      {"foreign", original, foreign,
       alarm + ": warning: the compiled file " + compiled +
           " is not used here: it was compiled under code set ISO-8859-15"},
  };
  for (const Case& c : cases) {
    // Both files are written anew, so "truncated" gets back the original XML after "stale" had
    // changed it.
    dir.write("alarm.xml", c.xml);
    dir.write("alarm.msgc", c.compiled);
    const ToolRun run = Oska({"check", alarm});
    EXPECT_EQ(run.exitCode, 1) << c.label;
    EXPECT_NE(run.out.find(c.said), std::string::npos) << c.label << ": " << run.out;
  }
  // Relies on "foreign" being the last case: its image still lies at this path, and checked by
  // itself it draws a warning where the untouched image drew an info.
  EXPECT_NE(Oska({"check", compiled}).out.find(compiled + ": warning: compiled under code set"),
            std::string::npos);
}

}  // namespace
