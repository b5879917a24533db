#include "command.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace oska {

std::vector<std::unique_ptr<Command>> AllCommands() {
  std::vector<std::unique_ptr<Command>> commands;
  commands.push_back(NewGetCommand());
  commands.push_back(NewParamsCommand());
  commands.push_back(NewGroupsCommand());
  commands.push_back(NewResCommand());
  commands.push_back(NewLocaleCommand());
  commands.push_back(NewCheckCommand());
  commands.push_back(NewDiffCommand());
  commands.push_back(NewRefsCommand());
  commands.push_back(NewCompileCommand());
  commands.push_back(NewPoCommand());
  return commands;
}

bool Readable(const std::string& path, std::string& why) {
  if (access(path.c_str(), R_OK) != 0) {
    why = std::strerror(errno);
    return false;
  }
  if (IsDirectory(path)) {
    why = "is a directory";
    return false;
  }
  return true;
}

std::string ParseCause(const std::string& path, FileKind kind, const std::string& fallback) {
  const FileReport report = ReadFile(path, kind);
  if (!report.unreadable.empty() || report.parsed || report.findings.empty()) return fallback;
  for (const Finding& finding : report.findings) {
    if (finding.severity == Severity::kError) return InOneLine(finding);
  }
  return fallback;
}

}  // namespace oska
