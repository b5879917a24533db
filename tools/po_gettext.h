// PO files read and written through libgettextpo, its problems collected
// as PoProblems; for tools/po*.cpp only.
#ifndef COMMON_CLIENT_TOOLS_PO_GETTEXT_H_
#define COMMON_CLIENT_TOOLS_PO_GETTEXT_H_

#include <gettext-po.h>

#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "po.h"

namespace oska {
namespace po_internal {

// Frees a PO file. po_file_free leaves each message's msgctxt allocated;
// setting it to null frees it.
void FreePo(po_file_t file);

// A PO file in memory, freed on every path.
using PoFile = std::unique_ptr<std::remove_pointer<po_file_t>::type, void (*)(po_file_t)>;

// An iterator over a PO file's messages, freed on every path.
using PoIterator = std::unique_ptr<std::remove_pointer<po_message_iterator_t>::type,
                                   void (*)(po_message_iterator_t)>;

// The PO file at `path`; null, with its problems appended to `problems`,
// when it cannot be read or has any error.
PoFile ReadPo(const std::string& path, std::vector<PoProblem>& problems);

// Writes `file` to `path`; false, with its problems appended, on any error.
bool WritePo(po_file_t file, const std::string& path, std::vector<PoProblem>& problems);

// The value of `field` in the PO header `header` (may be null); empty when
// it has none.
std::string HeaderField(const char* header, const char* field);

}  // namespace po_internal
}  // namespace oska

#endif  // COMMON_CLIENT_TOOLS_PO_GETTEXT_H_
