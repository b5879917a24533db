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

// The same, with `input` as its standard input.
ToolRun OskaWithInput(const std::vector<std::string>& args, const std::string& input);

// The shell command that runs oska as Oska() does (without redirections),
// for tests that build a pipeline around it; `env` ("NAME=VALUE ...") is
// set for oska alone.
std::string OskaCommand(const std::vector<std::string>& args, const std::string& env = "");

// Runs a shell command line; its standard output and error are captured.
ToolRun Shell(const std::string& command);

// Runs a shell command line with its standard output and error on a
// terminal (a pseudo-terminal through script(1)); what the terminal showed,
// both streams together, is in `out`, with line ends as "\r\n".
ToolRun OnTerminal(const std::string& command);

// Quotes an argument for the shell.
std::string Quote(const std::string& arg);

// The bytes of the file at `path`; empty when it cannot be read.
std::string ReadAll(const std::string& path);

// The samples/ directory of the source tree, and a path below it.
std::string Samples();
std::string Sample(const std::string& relative);

}  // namespace toolrun

#endif  // COMMON_CLIENT_TESTS_TOOLS_TOOLRUN_H_
