// The tool's one directory walker, and check, diff and refs on the trees that
// used to make two of them walk without end.
#include "dirwalk.h"

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testutil/testutil.h"
#include "toolrun.h"

namespace {

bool Any(const std::string& /*name*/) { return true; }

// A tree with a link to itself, a link to its parent, a link to a sibling
// reached also directly, a pipe, a dangling link and hidden entries.
class DirWalkTest : public ::testing::Test {
 protected:
  DirWalkTest() {
    dir_.write("a/m.xml", "<m><g name=\"g\"><x name=\"x\">1</x></g></m>");
    dir_.write("b/n.xml", "<m><g name=\"g\"><x name=\"y\">2</x></g></m>");
    dir_.write(".hidden/h.xml", "<m/>");
    dir_.write("b/.h.xml", "<m/>");
    EXPECT_EQ(0, symlink(".", dir_.file("self").c_str()));
    EXPECT_EQ(0, symlink("..", dir_.file("a/up").c_str()));
    EXPECT_EQ(0, symlink("../b", dir_.file("a/to_b").c_str()));
    EXPECT_EQ(0, symlink("nowhere", dir_.file("dangling.xml").c_str()));
    EXPECT_EQ(0, mkfifo(dir_.file("a/pipe.xml").c_str(), 0600));
  }

  testutil::TempDir dir_;
};

TEST_F(DirWalkTest, FollowsLinksButNotIntoLoopsAndNeverOpensAPipe) {
  std::vector<std::string> files;
  std::vector<oska::WalkError> errors;
  oska::ListTree(dir_.path(), Any, files, errors);
  // b is listed once, through the first name that leads to it.
  const std::vector<std::string> expected = {"a/m.xml", "a/to_b/n.xml"};
  EXPECT_EQ(expected, files);
  EXPECT_TRUE(errors.empty());
}

TEST_F(DirWalkTest, ReportsADirectoryItCannotListAndListsTheRest) {
  if (geteuid() == 0) GTEST_SKIP() << "root reads every directory";
  dir_.write("c/locked/l.xml", "<m/>");
  ASSERT_EQ(0, chmod(dir_.file("c/locked").c_str(), 0));
  std::vector<std::string> files;
  std::vector<oska::WalkError> errors;
  oska::ListTree(dir_.path(), Any, files, errors);
  chmod(dir_.file("c/locked").c_str(), 0700);
  ASSERT_EQ(1u, errors.size());
  EXPECT_EQ(dir_.file("c/locked"), errors[0].path);
  EXPECT_EQ("Permission denied", errors[0].message);
  EXPECT_EQ(2u, files.size());
}

// Symptom: check and diff walked a directory holding a link to itself or to
// its parent without end.
TEST_F(DirWalkTest, CheckDiffAndRefsEndOnATreeWithLoops) {
  const toolrun::ToolRun check = toolrun::Oska({"check", dir_.path()});
  EXPECT_EQ(0, check.exitCode) << check.err;
  EXPECT_EQ("total: 2 files checked, 0 errors, 0 warnings, 0 info, 0 ignored\n", check.out);
  const toolrun::ToolRun diff = toolrun::Oska({"diff", dir_.path(), dir_.path()});
  EXPECT_EQ(0, diff.exitCode) << diff.err;
  EXPECT_NE(std::string::npos, diff.out.find("total: 2 of 2 texts")) << diff.out;
  dir_.write("a/s.cc", "void f() { getMsg(\"m/g\", \"x\"); }");
  const toolrun::ToolRun refs =
      toolrun::Oska({"refs", "--catalogue", dir_.file("a/m.xml"), dir_.path()});
  EXPECT_EQ(0, refs.exitCode) << refs.err;
  EXPECT_NE(std::string::npos,
            refs.out.find("1 file scanned, 1 reference found, 1 checked, 0 undefined"))
      << refs.out;
}

}  // namespace
