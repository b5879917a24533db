// The readers behind `oska check` and `oska diff`.
//
// Each reader applies the rules the library applies to one kind of file and
// reports two things: the items a process would see (messages, groups,
// parameters, keys) and the findings, the places where the library would
// silently ignore, cut or shadow what the file says. Message files are walked
// in the DOM (parsed with the catalogue's own parser settings); configuration
// files (locale files, XML resource files) through the library's
// ConfigAdapter; text resource files line by line with the registry's rules.
#ifndef COMMON_CLIENT_TOOLS_LINT_H_
#define COMMON_CLIENT_TOOLS_LINT_H_

#include <string>
#include <vector>

namespace oska {

enum class FileKind { kMessage, kResourceText, kResourceXml, kLocale };

const char* KindName(FileKind kind);

// "message", "resource" or "locale" (the values of --as); false otherwise.
// `resource` is refined by the path's ending.
bool ParseKindOption(const std::string& text, const std::string& path, FileKind& kind);

// The kind of the file at `path`, guessed from its ending, its root element
// and the directory it lies in.
FileKind GuessKind(const std::string& path);

struct Finding {
  unsigned long line = 0;    // a line number where there is one
  unsigned long column = 0;  // with the line, for parse errors
  std::string where;         // else the element's or group's path
  std::string text;
};

struct FileReport {
  // Set when the file cannot be read at all; nothing else is then set.
  std::string unreadable;
  // False when an XML file could not be parsed; findings[0] then says why.
  bool parsed = true;
  std::vector<Finding> findings;
  // One line per item, "<kind> <path>", e.g. "message alarm/link/down".
  std::vector<std::string> items;
};

FileReport ReadFile(const std::string& path, FileKind kind);

// One line per finding, "FILE:LINE: text", "FILE:LINE:COLUMN: text" or
// "FILE: PATH: text".
std::string FormatFinding(const std::string& path, const Finding& finding);

// The files below `dir` that check and diff read (every file ending in .xml,
// .properties, .res or .txt, in any letter case), as paths relative to
// `dir`, sorted. The directory is listed with the catalogue's QXFindFiles.
// False when `dir` cannot be listed.
bool ListFiles(const std::string& dir, std::vector<std::string>& files);

bool IsDirectory(const std::string& path);

}  // namespace oska

#endif  // COMMON_CLIENT_TOOLS_LINT_H_
