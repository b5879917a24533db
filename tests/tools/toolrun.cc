/*
 * Builds shell command lines for oska and runs them through std::system, with output and error
 * redirected to files in a temporary directory. Oska, OskaWithInput and OnTerminal differ in the
 * command they build and meet in Shell, which reads the two files back before the directory goes
 * out of scope.
 */
#include "toolrun.h"

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "testutil/testutil.h"

namespace toolrun {

std::string Quote(const std::string& arg) {
  std::string quoted = "'";
  for (char c : arg) {
    if (c == '\'') {
      // A single quote cannot stand inside single quotes, so the string is closed, an escaped
      // quote added and the string reopened: it's becomes 'it'\''s'.
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path.c_str(), std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string OskaCommand(const std::vector<std::string>& args, const std::string& env) {
  std::string command = "env -u OSKA_ROOT -u OSKA_LANGUAGE -u OSKA_TRACE_LEVEL " + env +
                        (env.empty() ? "" : " ") + Quote(OSKA_BINARY);
  for (const std::string& arg : args) command += " " + Quote(arg);
  return command;
}

ToolRun Shell(const std::string& command) {
  testutil::TempDir capture;
  // The braces make the redirections cover a whole list or pipeline, not just its last command.
  const std::string line =
      "{ " + command + "; } >" + Quote(capture.file("out")) + " 2>" + Quote(capture.file("err"));
  const int status = std::system(line.c_str());
  ToolRun run;
  // -1 stands for a shell that did not exit normally.
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.out = ReadAll(capture.file("out"));
  run.err = ReadAll(capture.file("err"));
  return run;
}

ToolRun OnTerminal(const std::string& command) {
  // script -e: its exit status is the command's; -q: no banner.
  return Shell("script -qec " + Quote(command) + " /dev/null </dev/null");
}

ToolRun Oska(const std::vector<std::string>& args) { return Shell(OskaCommand(args)); }

ToolRun OskaWithInput(const std::vector<std::string>& args, const std::string& input) {
  testutil::TempDir dir;
  const std::string file = dir.write("stdin", input);
  return Shell(OskaCommand(args) + " <" + Quote(file));
}

std::string Samples() { return std::string(COMMON_CLIENT_SOURCE_DIR) + "/samples"; }

std::string Sample(const std::string& relative) { return Samples() + "/" + relative; }

}  // namespace toolrun
