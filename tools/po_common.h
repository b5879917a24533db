// What `oska po`'s export and import share: bytes, encodings, names and
// files; for tools/po*.cpp only.
#ifndef COMMON_CLIENT_TOOLS_PO_COMMON_H_
#define COMMON_CLIENT_TOOLS_PO_COMMON_H_

#include <string>

#include "lint.h"

namespace oska {
namespace po_internal {

// The bytes of the regular file at `path`; false when it cannot be read.
bool ReadBytes(const std::string& path, std::string& bytes);

std::string Upper(std::string text);

// Converts `in` from `from` to `to` with iconv; false on a character `to`
// cannot hold or a sequence that is not `from`.
bool Convert(const std::string& in, const std::string& from, const std::string& to,
             std::string& out);

// The encoding an XML file's bytes are in: its declaration's, UTF-8 by
// default. Empty for a file in UTF-16 or UTF-32, whose bytes this editor
// does not place.
std::string XmlEncoding(const std::string& bytes);

inline bool IsText(const Item& item) { return item.kind != ItemKind::kGroup; }

std::string Basename(const std::string& path);
std::string Trimmed(const std::string& text);

// Makes `path` and the directories above it that are not there yet.
bool MakeDirectories(const std::string& path);

// Writes `bytes` to a new file in `dir` whose name ends in `name`, with the
// permissions of the file `modeOf`, and syncs it. `temporary` names the new
// file as soon as it exists, failure or not, for the caller to rename or
// remove. False with errno set when it could not be made or written.
bool WriteBeside(const std::string& dir, const std::string& name, const std::string& bytes,
                 const std::string& modeOf, std::string& temporary);

}  // namespace po_internal
}  // namespace oska

#endif  // COMMON_CLIENT_TOOLS_PO_COMMON_H_
