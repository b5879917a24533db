#include "toolrun.h"

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "testutil/testutil.h"

namespace toolrun {

namespace {

std::string Quote(const std::string& arg) {
  std::string quoted = "'";
  for (char c : arg) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

}  // namespace

std::string ReadAll(const std::string& path) {
  std::ifstream in(path.c_str(), std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

ToolRun Oska(const std::vector<std::string>& args) {
  testutil::TempDir capture;
  std::string command =
      "env -u OSKA_ROOT -u OSKA_LANGUAGE -u OSKA_TRACE_LEVEL " + Quote(OSKA_BINARY);
  for (const std::string& arg : args) command += " " + Quote(arg);
  command += " >" + Quote(capture.file("out")) + " 2>" + Quote(capture.file("err"));
  const int status = std::system(command.c_str());
  ToolRun run;
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.out = ReadAll(capture.file("out"));
  run.err = ReadAll(capture.file("err"));
  return run;
}

std::string Samples() { return std::string(COMMON_CLIENT_SOURCE_DIR) + "/samples"; }

std::string Sample(const std::string& relative) { return Samples() + "/" + relative; }

}  // namespace toolrun
