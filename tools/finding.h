// The one finding type of oska: what check, diff and refs report, printed
// in one place (answer.h) in every output form. The codes are in
// findingcodes.h.
#ifndef COMMON_CLIENT_TOOLS_FINDING_H_
#define COMMON_CLIENT_TOOLS_FINDING_H_

#include <string>
#include <utility>
#include <vector>

namespace oska {

enum class Severity {
  kError,    // the library ignores, cuts or shadows what the file says
  kWarning,  // the library reads it, but probably not as meant
  kInfo,     // worth knowing; not a problem
};

// "error", "warning" or "info".
inline const char* SeverityName(Severity severity) {
  switch (severity) {
    case Severity::kError:
      return "error";
    case Severity::kWarning:
      return "warning";
    case Severity::kInfo:
      return "info";
  }
  return "";
}

// What an item of a file is: a message or a group of a message file, a
// parameter of a message, or a key of a resource or locale file.
enum class ItemKind { kMessage, kGroup, kParam, kKey };

// "message", "group", "param" or "key", as the output names the kind.
inline const char* ItemKindName(ItemKind kind) {
  switch (kind) {
    case ItemKind::kMessage:
      return "message";
    case ItemKind::kGroup:
      return "group";
    case ItemKind::kParam:
      return "param";
    case ItemKind::kKey:
      return "key";
  }
  return "";
}

// One finding of check, diff or refs. Printed by the tool in one place, so every
// output format shows the same fields.
struct Finding {
  std::string file;          // the file the place is in
  unsigned long line = 0;    // 0 when unknown
  unsigned long column = 0;  // 0 when unknown
  Severity severity = Severity::kError;
  std::string code;     // a stable short name, e.g. "name-repeated"
  std::string message;  // one line of text
  std::string item;     // the tag path, group path or key concerned, if any
  // Further members of the finding in JSON, by name (diff's "was" and
  // "now" of an outdated text).
  std::vector<std::pair<std::string, std::string>> details;
};

}  // namespace oska

#endif  // COMMON_CLIENT_TOOLS_FINDING_H_
