// oska refs on sources that are no ordinary files: a pipe, a device, a
// source over the size limit, and a scan that runs out of memory.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>

#include <gtest/gtest.h>

#include "srcscan.h"
#include "testutil/testutil.h"
#include "toolrun.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define REFS_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define REFS_SANITIZED 1
#endif
#endif

namespace {

using toolrun::Oska;
using toolrun::ToolRun;

// Symptom: refs on a pipe named on the command line blocked forever, and on
// /dev/zero grew without bound until it aborted.
TEST(OskaRefsRobustTest, APipeOrADeviceIsRefusedWithoutBeingRead) {
  testutil::TempDir dir;
  const std::string pipe = dir.file("pipe.cc");
  ASSERT_EQ(0, mkfifo(pipe.c_str(), 0600));
  const struct { std::string path; } rows[] = {{pipe}, {"/dev/zero"}};
  for (const auto& row : rows) {
    const ToolRun run = Oska({"refs", row.path});
    EXPECT_EQ(2, run.exitCode) << row.path;
    EXPECT_EQ("oska: " + row.path + ": cannot read: not a regular file\n", run.err) << row.path;
  }
}

TEST(OskaRefsRobustTest, ASourceOverTheLimitIsOneClearError) {
  testutil::TempDir dir;
  const std::string big = dir.file("big.cc");
  dir.write("big.cc", "");
  ASSERT_EQ(0, truncate(big.c_str(), (64l << 20) + 1));  // sparse: no disk used
  const ToolRun run = Oska({"refs", big});
  EXPECT_EQ(2, run.exitCode);
  EXPECT_EQ(
      "oska: " + big + ": cannot read: larger than 64 MiB, the most refs reads of one source\n",
      run.err);
}

// Symptom: an allocation failure aborted the tool instead of exiting with 2.
TEST(OskaRefsRobustTest, RunningOutOfMemoryExitsWithTwo) {
#ifdef REFS_SANITIZED
  GTEST_SKIP() << "the sanitizers need the address space the limit takes away";
#else
  testutil::TempDir dir;
  std::string source;
  while (source.size() < (24u << 20)) source += "int f(int a) { return a + (a * 2); }\n";
  const std::string path = dir.write("large.cc", source);
  const std::string out = dir.file("out");
  const std::string command =
      "ulimit -v 120000; exec '" OSKA_BINARY "' refs '" + path + "' >'" + out + "' 2>&1";
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(2, WEXITSTATUS(status));
  std::FILE* file = std::fopen(out.c_str(), "r");
  ASSERT_NE(nullptr, file);
  char line[256] = {};
  ASSERT_NE(nullptr, std::fgets(line, sizeof line, file));
  std::fclose(file);
  EXPECT_STREQ("oska: out of memory\n", line);
#endif
}

// The help names every lookup refs scans for (the one list that a test
// compares with the public headers).
TEST(OskaRefsRobustTest, TheHelpNamesEveryLookupScanned) {
  const ToolRun run = Oska({"refs", "--help"});
  ASSERT_EQ(0, run.exitCode);
  for (const oska::LibraryLookup& lookup : oska::LibraryLookups()) {
    EXPECT_TRUE(std::regex_search(run.out, std::regex(std::string("\\b") + lookup.name + "\\b")))
        << lookup.name;
  }
}

}  // namespace
