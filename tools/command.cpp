/*
 * Builds the list of commands and gives them shared help with input files. A command can test a
 * path with Readable before handing it to the library, turn standard input into a file with
 * StdinCopy, and call ParseCause after a refusal to get a more exact reason. Readable and
 * StdinCopy::read return false with the reason in why. A StdinCopy has to live as long as its file
 * is used, since the destructor removes it.
 */
#include "command.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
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
  // access accepts a readable directory, so that case needs its own test.
  if (IsDirectory(path)) {
    why = "is a directory";
    return false;
  }
  return true;
}

StdinCopy::~StdinCopy() {
  if (!path_.empty()) std::remove(path_.c_str());
}

bool StdinCopy::read(std::string& why) {
  if (!path_.empty()) {
    why = "standard input (\"-\") can be read only once";
    return false;
  }
  std::string text;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      why = std::string("cannot read standard input: ") + std::strerror(errno);
      return false;
    }
    if (n == 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  // A byte-order mark moves the start to 3, so a mark, a line feed and <a/> give at 4 and the
  // ending .xml.
  std::size_t at = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
  while (at < text.size() && std::strchr(" \t\r\n", text[at]) != nullptr) ++at;
  const bool xml = at < text.size() && text[at] == '<';
  const char* tmp = std::getenv("TMPDIR");
  std::string name = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") +
                     "/oska-stdin-XXXXXX" + (xml ? ".xml" : ".properties");
  // mkstemps needs the length of the ending after the six X: .xml has 4 characters, .properties
  // 11.
  const int suffix = xml ? 4 : 11;
  const int fd = mkstemps(&name[0], suffix);
  if (fd < 0) {
    why = std::string("cannot copy standard input to ") + name + ": " + std::strerror(errno);
    return false;
  }
  // Set before the writing, so the destructor removes the copy even when a write fails; it also
  // makes a second read fail.
  path_ = name;
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      why = std::string("cannot copy standard input: ") + std::strerror(errno);
      ::close(fd);
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  // close can report a write error that the write calls did not.
  if (::close(fd) != 0) {
    why = std::string("cannot copy standard input: ") + std::strerror(errno);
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
