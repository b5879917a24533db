// The commands of oska. Each command is a class in the file of its group
// (cmd_messages.cpp: get, params, groups; cmd_resources.cpp: res, locale;
// cmd_check.cpp: check, diff; cmd_refs.cpp: refs; cmd_compile.cpp: compile) that holds its typed
// options, its help and its run; main.cpp only parses and dispatches.
//
// To add a command: derive from Command in the file of its group (or a new
// cmd_*.cpp listed in tools/CMakeLists.txt), give it a name, the lines it
// shows under "commands:" in `oska --help`, its help text and its options,
// and add it to AllCommands() in command.cpp. --format, --trace, --help and
// the positional arguments are every command's and come from main.cpp; the
// command prints only through answer.h.
#ifndef COMMON_CLIENT_TOOLS_COMMAND_H_
#define COMMON_CLIENT_TOOLS_COMMAND_H_

#include <memory>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "lint.h"

namespace oska {

class Command {
 public:
  virtual ~Command() = default;

  // The word after "oska".
  virtual const char* name() const = 0;
  // Its lines under "commands:" in `oska --help`, each ending in a line feed.
  virtual const char* summary() const = 0;
  // The text of `oska NAME --help`, before the note on --format.
  virtual const char* help() const = 0;
  // Adds the command's own options to its subcommand.
  virtual void define(CLI::App& app) = 0;
  // The forms --format takes besides text and json (res: "kv").
  virtual bool takesKv() const { return false; }
  // True for a command that may read many files for long (check, diff,
  // refs): it shows a progress line on a terminal (answer.h).
  virtual bool longRunning() const { return false; }
  // Runs with the positional arguments; returns the exit code.
  virtual int run(const std::vector<std::string>& args) = 0;
};

// Every command, in the order `oska --help` lists them.
std::vector<std::unique_ptr<Command>> AllCommands();

// The factories of the command files.
std::unique_ptr<Command> NewGetCommand();
std::unique_ptr<Command> NewParamsCommand();
std::unique_ptr<Command> NewGroupsCommand();
std::unique_ptr<Command> NewResCommand();
std::unique_ptr<Command> NewLocaleCommand();
std::unique_ptr<Command> NewCheckCommand();
std::unique_ptr<Command> NewDiffCommand();
std::unique_ptr<Command> NewRefsCommand();
std::unique_ptr<Command> NewPoCommand();
std::unique_ptr<Command> NewCompileCommand();

// Helpers of more than one command.

// False with `why` set when `path` cannot be read as a file.
bool Readable(const std::string& path, std::string& why);

// What names standard input in answers and errors when "-" is given as FILE.
constexpr const char* kStdinName = "<stdin>";

// Standard input copied to a temporary file, for a command given "-" as a
// FILE (the library reads files by path); the copy is removed when this
// object goes. The copy's name ends in .xml when its first byte other than
// white space (after a UTF-8 byte-order mark) is "<", else in .properties,
// so that guessing a file's kind from its ending sees what the text is.
class StdinCopy {
 public:
  StdinCopy() = default;
  ~StdinCopy();
  StdinCopy(const StdinCopy&) = delete;
  StdinCopy& operator=(const StdinCopy&) = delete;

  // Reads all of standard input once; false with `why` set when it cannot
  // be read or copied, or was read before.
  bool read(std::string& why);
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Why a file the library refused does not parse, placed, or `fallback`.
std::string ParseCause(const std::string& path, FileKind kind, const std::string& fallback);

// Compiled message files (cmd_compile.cpp), for check: whether `path` is
// one; what init would make of one; what stands beside a message file
// (nothing when no compiled file does, or a current one).
bool IsCompiledFile(const std::string& path);
std::vector<Finding> CompiledFileFindings(const std::string& path);
std::vector<Finding> CompiledBesideFindings(const std::string& xmlPath);

}  // namespace oska

#endif  // COMMON_CLIENT_TOOLS_COMMAND_H_
