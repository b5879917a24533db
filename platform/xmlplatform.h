// One-time Xerces-C initialisation and the hardened DOM parser that every
// XML read of the library goes through.
//
// Xerces-C is initialised once per process, serialised, and never
// terminated: XMLPlatformUtils::Initialize/Terminate keep an unguarded count,
// and a Terminate that reaches zero would crash every live document.
//
// GuardedDOMParser wraps a XercesDOMParser with the defences that no caller
// may forget: an entity-expansion limit (a SecurityManager), a memory budget
// for the parse (a document that grows past it fails with an
// OutOfMemoryException), and an entity resolver that reads external DTDs and
// entities from local files only and refuses any network address. Callers
// apply their own parser settings (validation, namespaces, error handler...)
// on parser() before parsing.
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
