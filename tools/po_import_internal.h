// oska po import's plan of one translation file, made from one PO file
// (po_plan.cpp) and written by ImportPo (po_import.cpp).
#ifndef COMMON_CLIENT_TOOLS_PO_IMPORT_INTERNAL_H_
#define COMMON_CLIENT_TOOLS_PO_IMPORT_INTERNAL_H_

#include <gettext-po.h>

#include <map>
#include <string>
#include <vector>

#include "lint.h"
#include "po.h"
#include "po_splice.h"

namespace oska {
namespace po_internal {

// A translation file being rewritten: its new bytes, and what they must
// read back as.
struct Plan {
  std::string rel;
  std::string path;
  // The file the new bytes are made from: `path`, or the original's file
  // for a file the translation lacks (`create`).
  std::string source;
  bool create = false;
  FileKind kind = FileKind::kMessage;
  std::string bytes;
  std::vector<Edit> edits;
  std::map<std::string, std::string> expected;  // item path -> text
  std::string temporary;
};

struct Importer {
  const PoImportOptions& options;
  PoImportResult& result;

  void error(const std::string& file, const std::string& message, unsigned long line = 0) {
    result.errors.push_back({file, line, 0, message});
  }

  // The texts of one PO file, planned into `plan`.
  void planFile(po_file_t po, const std::string& poPath, const std::string& charset, Plan& plan);
  bool encode(const Plan& plan, const std::string& encoding, const std::string& utf8,
              std::string& out, const std::string& what);
};

}  // namespace po_internal
}  // namespace oska

#endif  // COMMON_CLIENT_TOOLS_PO_IMPORT_INTERNAL_H_
