// Loading one message file into an index: a compiled file mapped as it is,
// a message file through the compiled file beside it when that is current,
// else parsed. Internal to the catalogue: not installed.
#ifndef COMMON_CLIENT_CATALOGUE_MSGLOAD_H_
#define COMMON_CLIENT_CATALOGUE_MSGLOAD_H_

#include <memory>
#include <string>

#include "catalogue/msgindex.h"
#include "platform/xmlutil.h"

namespace oSKAcommon {
namespace catalogue_internal {

// Parses a message file: 0, or 5002 with its traces written.
using XmlLoader = int (*)(const std::string& path, DOM_Document& document);

// The index of the file at `path`: 0 and `index`, or 5002.
// - A file that starts with the compiled form's magic number is mapped and
//   checked; no XML is read. One that fails a check, or was compiled under
//   another code set than this process's, answers 5002 with the report of a
//   message file that does not parse, and a trace at level 3 of the cause.
// - Any other file is a message file. When a compiled file stands beside it
//   (msgcompiled.h, CompiledPathFor) that was compiled from the same bytes
//   under this process's code set, that one is mapped; otherwise a trace at
//   level 3 says why not, and the message file is parsed with `loadXml` and
//   indexed. The document is released once the index is built.
int LoadIndex(const std::string& path, XmlLoader loadXml, std::shared_ptr<const MsgIndex>& index);

// Compiles the message file at `xmlPath` into a compiled file at `outPath`
// (WriteCompiled): parsed as init parses it, indexed as init indexes it,
// under this process's code set. False, with the cause in `why`, when the
// file does not parse, changes while it is compiled, or cannot be written.
bool CompileMessageFile(const std::string& xmlPath, const std::string& outPath, std::string& why);

}  // namespace catalogue_internal
}  // namespace oSKAcommon

#endif  // COMMON_CLIENT_CATALOGUE_MSGLOAD_H_
