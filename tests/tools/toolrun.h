// Runs the real oska executable and captures what it prints.
#ifndef COMMON_CLIENT_TESTS_TOOLS_TOOLRUN_H_
#define COMMON_CLIENT_TESTS_TOOLS_TOOLRUN_H_

#include <string>
#include <vector>

namespace toolrun {

struct ToolRun {
  int exitCode = -1;
  std::string out;
  std::string err;
};

// Runs oska with `args`, with OSKA_ROOT, OSKA_LANGUAGE and OSKA_TRACE_LEVEL
// cleared so that only the arguments decide.
ToolRun Oska(const std::vector<std::string>& args);

// The bytes of the file at `path`; empty when it cannot be read.
std::string ReadAll(const std::string& path);

// The samples/ directory of the source tree, and a path below it.
std::string Samples();
std::string Sample(const std::string& relative);

}  // namespace toolrun

#endif  // COMMON_CLIENT_TESTS_TOOLS_TOOLRUN_H_
