// The files behind `oska refs`: the definition files read with the check
// library's readers, and the sources scanned.
#ifndef COMMON_CLIENT_TOOLS_REFSCMD_H_
#define COMMON_CLIENT_TOOLS_REFSCMD_H_

#include <cstddef>
#include <string>
#include <vector>

#include "lint.h"
#include "refs.h"

namespace oska {

enum class DefinitionKind { kCatalogue, kResources, kLocale };

// Adds the items of every file that `paths` name (files, or directories
// searched as check searches them) to `definitions`. False at the first
// file that cannot be read or parsed: `file` names it and `failed` is its
// report (`unreadable` set, or `parsed` false with the cause first).
bool ReadDefinitions(const std::vector<std::string>& paths, DefinitionKind kind,
                     Definitions& definitions, std::string& file, FileReport& failed);

// The largest source refs reads: far above any real source, and it bounds
// the memory the scan takes (a small multiple of the source).
constexpr std::size_t kMaxSourceBytes = std::size_t{64} << 20;

// Scans every source that `paths` name. Each is opened as the library opens
// files: a regular file only (a pipe or a device named on the command line
// is refused, never read), at most kMaxSourceBytes. False with `file` and
// `why` set at the first that cannot be read.
bool ReadSources(const std::vector<std::string>& paths, std::vector<SourceFile>& sources,
                 std::string& file, std::string& why);

// A finding of the reference check as the tool prints findings.
Finding ToFinding(const RefFinding& finding);

}  // namespace oska

#endif  // COMMON_CLIENT_TOOLS_REFSCMD_H_
