// The text line splitter on its own, where a line reaches it untrimmed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "registry/resline.h"

namespace {

using registry_internal::splitResLine;

// Feeds raw lines straight to splitResLine, without the reader's own trim, and checks the result
// code and both outputs. With 3 leading blanks and 297 k, the cut at 255 counts the blanks, so
// trimming leaves 252 k. A missing = or a null argument gives -1.
TEST(SplitResLine, CutsTheKeyPartBeforeTrimmingAndTheValueAfter) {
  struct Row {
    const char* label;
    std::string line;
    int result;
    std::string key;
    std::string value;
  } rows[] = {
      {"no =", "no equals", -1, "", ""},
      {"plain", "k=v", 1, "k", "v"},
      {"first = splits", "a= b = c ", 1, "a", "b = c"},
      {"leading blanks count towards the 255", "   " + std::string(297, 'k') + "=v", 1,
       std::string(252, 'k'), "v"},
      {"value trimmed, then cut to 767", "k=  " + std::string(800, 'v') + "  ", 1, "k",
       std::string(767, 'v')},
      {"empty key and value", " = ", 1, "", ""},
  };
  for (Row& row : rows) {
    // The splitter takes a non-const line, so each row passes a writable copy with its own end
    // mark.
    std::vector<char> line(row.line.begin(), row.line.end());
    line.push_back('\0');
    char key[1024] = "untouched";
    char value[1024] = "untouched";
    EXPECT_EQ(row.result, splitResLine(key, value, line.data())) << row.label;
    // After -1 the test makes no demand on the key and value buffers.
    if (row.result != 1) continue;
    EXPECT_EQ(row.key, key) << row.label;
    EXPECT_EQ(row.value, value) << row.label;
  }
}

TEST(SplitResLine, NullArgumentsGiveMinusOne) {
  char key[1024];
  char value[1024];
  char line[] = "k=v";
  EXPECT_EQ(-1, splitResLine(nullptr, value, line));
  EXPECT_EQ(-1, splitResLine(key, nullptr, line));
  EXPECT_EQ(-1, splitResLine(key, value, nullptr));
}

}  // namespace
