// The marks a translator leaves for oska in a file, in comments that the
// library's readers pass over, so no lookup answers otherwise:
//
//   <!-- oska: same -->               XML, right before an element
//   # oska: same                      text resource file, right before a key
//   <!-- oska: ignore CODE... -->     before an element (or a key): turns the
//   # oska: ignore CODE...            codes off for its texts
//   <!-- oska: ignore-file CODE... -->  anywhere: turns the codes off for
//   # oska: ignore-file CODE...         the whole file
//
// "same" says a text is equal to its original on purpose (a product name,
// "OK"): it counts as translated and is not reported as unchanged. A mark
// before an element holds for the element's texts and for every text
// inside it; a mark before the root element holds for the whole file. A
// mark stands right before its element or key: only blanks, line breaks
// and other comments between (in a text resource file, other comment
// lines). Codes are separated by blanks or commas.
#ifndef COMMON_CLIENT_TOOLS_MARKS_H_
#define COMMON_CLIENT_TOOLS_MARKS_H_

#include <map>
#include <set>
#include <string>
#include <vector>

#include "lint.h"
#include "xmlsource.h"

namespace oska {

struct TextMarks {
  bool same = false;
  std::set<std::string> ignored;
};

class FileMarks {
 public:
  FileMarks() = default;
  // Read from the bytes of a file of `kind`.
  FileMarks(const std::string& bytes, FileKind kind);

  // The marks of the text at `line` and `column` (its element's start tag,
  // or its key's line), the file's own included.
  TextMarks at(unsigned long line, unsigned long column) const;

  // Whether `finding` (of this file) is turned off here.
  bool ignores(const Finding& finding) const;

  // The marks that are none of the above, as written.
  const std::vector<std::string>& unknown() const { return unknown_; }

 private:
  void add(const std::string& mark, TextMarks& marks);

  bool xml_ = false;
  XmlSourceMap map_;
  std::set<std::string> fileIgnored_;
  std::map<unsigned long, TextMarks> lines_;  // text files: by key line
  std::vector<std::string> unknown_;
};

// The marks of the file at `path`; none when it cannot be read.
FileMarks ReadMarks(const std::string& path, FileKind kind);

// A "mark-unknown" warning for each mark of `marks` (of the file at
// `path`) that is none of the above.
std::vector<Finding> UnknownMarkFindings(const std::string& path, const FileMarks& marks);

}  // namespace oska

#endif  // COMMON_CLIENT_TOOLS_MARKS_H_
