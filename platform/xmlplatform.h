// One-time Xerces-C initialisation and the hardened DOM parser that every
// XML read of the library goes through.
//
// Xerces-C is initialised once per process, serialised, and never
// terminated: XMLPlatformUtils::Initialize/Terminate keep an unguarded count,
// and a Terminate that reaches zero would crash every live document.
//
// GuardedDOMParser wraps a XercesDOMParser with the defences that no caller
// may forget:
// - an entity-expansion limit of 100000 references (a SecurityManager): a
//   file past it fails with a fatal error through the error handler;
// - a memory budget for the parse of 256 MiB plus 64 bytes per byte of
//   input (a 50 MB file gets about 3.4 GB): a parse that grows past it
//   throws xercesc::OutOfMemoryException out of parse(), which is no
//   XMLException, so callers must catch it separately. The budget is lifted
//   once the document is adopted;
// - an entity resolver that reads external DTDs, entities and schemas from
//   local files only (relative to the referencing file, or "file:" URLs
//   without a host other than localhost) and refuses any other address
//   (http:, https:, ftp:, any other scheme, "//host"): the refusal is
//   reported to the installed error handler as an error, so the parse
//   counts as failed, and thrown, which stops the scanner. Only regular
//   files are read: a DTD or entity naming a device, a pipe or a directory
//   is refused the same way, so nothing can block the parse or feed it
//   without end. Xerces-C's own resolution is disabled, so it never opens a
//   URL itself;
// - a nesting limit of 10,000 elements: a deeper document fails through the
//   error handler, so no recursive walk of it (ours or Xerces-C's) can
//   overflow the stack.
// Callers apply their own parser settings (validation, namespaces, error
// handler...) on parser() before parsing. To read a local file whatever its
// name looks like, parse a xercesc::LocalFileInputSource rather than the
// path itself, which Xerces-C would take for a URL when it has a scheme.
//
// Thread safety: XmlPlatformInitialize() may be called from several threads
// at once. Each GuardedDOMParser is used by one thread at a time.
#ifndef COMMON_CLIENT_PLATFORM_XMLPLATFORM_H_
#define COMMON_CLIENT_PLATFORM_XMLPLATFORM_H_

#include <cstdint>
#include <memory>

#include <xercesc/util/XercesDefs.hpp>

#include "platform/export.h"
#include "platform/xmlutil.h"

XERCES_CPP_NAMESPACE_BEGIN
class XercesDOMParser;
XERCES_CPP_NAMESPACE_END

namespace oSKAcommon {

// True once Xerces-C is initialised. False when XMLPlatformUtils::Initialize
// threw an XMLException; a later call tries again.
OSKA_PLATFORM_API bool XmlPlatformInitialize();

class OSKA_PLATFORM_API GuardedDOMParser {
 public:
  // `inputSize` is the size in bytes of the file to be parsed; the memory
  // budget grows with it. Requires XmlPlatformInitialize() to have
  // succeeded.
  explicit GuardedDOMParser(std::uint64_t inputSize = 0);
  ~GuardedDOMParser();
  GuardedDOMParser(const GuardedDOMParser&) = delete;
  GuardedDOMParser& operator=(const GuardedDOMParser&) = delete;

  xercesc::XercesDOMParser& parser();

  // Takes the parsed document over from the parser. The handle keeps the
  // parse's memory manager alive for as long as the document lives. Null
  // when nothing was parsed.
  DOM_Document adoptDocument();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace oSKAcommon

#endif  // COMMON_CLIENT_PLATFORM_XMLPLATFORM_H_
