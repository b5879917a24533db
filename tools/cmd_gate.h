// The options check and diff share (--fail-on, --ignore) and the count of
// the findings they print; for tools/cmd_check.cpp and tools/cmd_diff.cpp.
#ifndef COMMON_CLIENT_TOOLS_CMD_GATE_H_
#define COMMON_CLIENT_TOOLS_CMD_GATE_H_

#include <set>
#include <string>
#include <vector>

#include "answer.h"
#include "command.h"

namespace oska {
namespace cmd_internal {

// What makes check or diff exit with 1 (--fail-on): errors and warnings
// (the default), errors only, or nothing.
enum class FailOn { kError, kWarning, kNever };

// The options of check and diff beside their own: --fail-on and --ignore.
struct Gate {
  std::string failOn = "warning";
  CLI::Option* failOnOption = nullptr;
  std::vector<std::string> ignore;
  FailOn level = FailOn::kWarning;
  std::set<std::string> ignored;

  void define(CLI::App& app) {
    failOnOption = app.add_option("--fail-on", failOn,
                                  "the least severity that makes the exit status 1 (warning)")
                       ->type_name("error|warning|never");
    app.add_option("--ignore", ignore, "leave out the findings of this code (or codes, a,b)")
        ->allow_extra_args(false)
        ->delimiter(',')
        ->type_name("CODE");
  }

  // False after a usage error.
  bool read(const char* command) {
    if (failOn == "error") {
      level = FailOn::kError;
    } else if (failOn == "warning") {
      level = FailOn::kWarning;
    } else if (failOn == "never") {
      level = FailOn::kNever;
    } else {
      UsageError(command, "--fail-on takes error, warning or never, not \"" + failOn + "\"");
      return false;
    }
    for (const std::string& code : ignore) {
      if (!code.empty()) ignored.insert(code);
    }
    return true;
  }

  bool fails(const Finding& finding) const {
    switch (level) {
      case FailOn::kError:
        return finding.severity == Severity::kError;
      case FailOn::kWarning:
        return finding.severity != Severity::kInfo;
      case FailOn::kNever:
        return false;
    }
    return false;
  }
};

// How many findings of each severity were printed.
struct Tally {
  unsigned long errors = 0;
  unsigned long warnings = 0;
  unsigned long info = 0;
  unsigned long ignored = 0;
  bool failed = false;

  void count(const Finding& finding, const Gate& gate) {
    (finding.severity == Severity::kError     ? errors
     : finding.severity == Severity::kWarning ? warnings
                                              : info)++;
    failed = failed || gate.fails(finding);
  }

  std::string line() const {
    return std::to_string(errors) + (errors == 1 ? " error, " : " errors, ") +
           std::to_string(warnings) + (warnings == 1 ? " warning, " : " warnings, ") +
           std::to_string(info) + " info, " + std::to_string(ignored) + " ignored";
  }

  Json json(const Gate& gate) const {
    Json json = Json::object();
    json["errors"] = errors;
    json["warnings"] = warnings;
    json["info"] = info;
    json["ignored"] = ignored;
    json["failOn"] = gate.failOn;
    json["failed"] = failed;
    return json;
  }
};

inline constexpr char kGateHelp[] =
    "\n"
    "--fail-on=error exits with 1 only for errors, --fail-on=never never exits\n"
    "with 1 (the default, warning, exits with 1 for errors and warnings); an\n"
    "unreadable input still exits with 2. --ignore CODE (repeated, or codes\n"
    "separated by commas) leaves out every finding of that code; a comment\n"
    "\"oska: ignore CODE...\" right before an element or key leaves them out for\n"
    "its texts, \"oska: ignore-file CODE...\" for its file (docs/translating.md).\n";

}  // namespace cmd_internal
}  // namespace oska

#endif  // COMMON_CLIENT_TOOLS_CMD_GATE_H_
