// The readers behind `oska check` and `oska diff`.
//
// Each reader applies the rules the library applies to one kind of file and
// reports two things: the items a process would see (messages, groups,
// parameters, keys, each with its text and place) and the findings, the
// places where the library would silently ignore, cut or shadow what the
// file says, or where a text is not what a translator meant. The rules are
// the library's own: message names are compared as the catalogue compares
// them, text lines are read with the registry's line reader, configuration
// files (locale files, XML resource files) through the library's
// ConfigAdapter.
#ifndef COMMON_CLIENT_TOOLS_LINT_H_
#define COMMON_CLIENT_TOOLS_LINT_H_

#include <string>
#include <utility>
#include <vector>

#include "dirwalk.h"
#include "finding.h"

namespace oska {

enum class FileKind { kMessage, kResourceText, kResourceXml, kLocale };

const char* KindName(FileKind kind);

// "message", "resource" or "locale" (the values of --as); false otherwise.
// `resource` is refined by the path's ending.
bool ParseKindOption(const std::string& text, const std::string& path, FileKind& kind);

// The kind of the file at `path`, guessed from its ending, its root element
// and the directory it lies in.
FileKind GuessKind(const std::string& path);

// What a process would see of one file: a message, a group, a parameter or a
// key, with its text where it has one.
struct Item {
  ItemKind kind = ItemKind::kMessage;
  std::string path;  // e.g. "alarm/link/down", "/res/toolbar/zoomIn"
  std::string text;  // the text a lookup returns; empty for a group
  unsigned long line = 0;
  unsigned long column = 0;

  std::string name() const { return ItemKindName(kind) + (" " + path); }
};

struct FileReport {
  // Set when the file cannot be read at all; nothing else is then set.
  std::string unreadable;
  // False when an XML file could not be parsed; findings[0] then says why.
  bool parsed = true;
  std::vector<Finding> findings;
  std::vector<Item> items;
};

// Called with the path at the start of every ReadFile (the tool counts the
// files of its progress line with it); null, the default, calls nothing.
// Set before reading starts; not to be changed while files are read.
using ReadHook = void (*)(const std::string& path);
void SetReadHook(ReadHook hook);

FileReport ReadFile(const std::string& path, FileKind kind);

// A finding in one line for an error message: "line L, column C: TEXT", or
// the text alone where it has no place.
std::string InOneLine(const Finding& finding);

// The files below `dir` that check and diff read (every file ending in .xml,
// .properties, .res or .txt, in any letter case), as paths relative to
// `dir`, sorted, listed by the tool's one walker (dirwalk.h), which reports
// in `errors` what it could not list or would not follow.
void ListFiles(const std::string& dir, std::vector<std::string>& files,
               std::vector<WalkError>& errors);

}  // namespace oska

#endif  // COMMON_CLIENT_TOOLS_LINT_H_
