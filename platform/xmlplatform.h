// Reading an XML file: the one way every reader of the library (and its
// tool, benchmarks and tests) turns a file into a document, with the
// defences no caller may forget.
//
// ReadXmlFile opens the file with OSKA_OS::openRegularFile (never blocking,
// regular files only, the path's bytes as the system takes them) and parses
// it from that descriptor, so the file checked is the file read and a path
// is never taken for a URL. Every parse is bounded:
// - at most 100000 entity references are expanded;
// - the parse may use 256 MiB plus 64 bytes per byte really read (the file
//   and its external entities, not the size the file claims), never more
//   than 1 GiB: a DOM needs a few times its file's size, so a real file of
//   up to about 100 MB loads, while a small file that expands one large
//   entity many times stops after a few hundred megabytes. The bound is
//   lifted once the document is handed out;
// - external DTDs, entities and schemas are read from local regular files
//   only (relative to the file that names them, or "file:" URLs without a
//   host other than localhost), opened the same way; any other address
//   (http:, https:, ftp:, "//host", another scheme) fails the parse and is
//   never fetched;
// - elements nest at most 10,000 deep, so no recursive walk of a document
//   (ours or Xerces-C's) can overflow the stack.
//
// Xerces-C is initialised once per process, serialised, and never
// terminated: XMLPlatformUtils::Initialize/Terminate keep an unguarded count,
// and a Terminate that reaches zero would crash every live document.
//
// Thread safety: every function may be called from several threads at once;
// each GuardedDOMParser is used by one thread at a time.
#ifndef COMMON_CLIENT_PLATFORM_XMLPLATFORM_H_
#define COMMON_CLIENT_PLATFORM_XMLPLATFORM_H_

#include <memory>
#include <string>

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

// How a file is parsed. The defaults read a document as it is written:
// validated only when it names a grammar (a DTD or a schema location),
// namespaces and schemas on, entity references kept as nodes of the DOM.
struct XmlReadSettings {
  enum Validation { kValidateNever, kValidateAlways, kValidateAuto };
  Validation validation = kValidateAuto;
  bool namespaces = true;
  bool schema = true;
  // False: entity expansions become plain text in place.
  bool entityReferenceNodes = true;
};

// Parses the file at `path`. Answers the document, and `error` not present;
// or a null document, and in `error` the first failure: the line, column
// and message of the first parse error, or line and column 0 and a message
// naming the cause (the file cannot be opened or is not a regular file, the
// bounds above, the XML library cannot be initialised). An empty path fails
// like a missing file. Needs no earlier XmlPlatformInitialize().
OSKA_PLATFORM_API DOM_Document ReadXmlFile(const std::string& path, const XmlReadSettings& settings,
                                           XmlParseError& error);

// DOM text transcoded to the local code page; empty for a null text or a
// text that does not transcode.
OSKA_PLATFORM_API std::string NarrowXmlText(const XMLCh* text);

// True when the local code page maps ASCII text to its own bytes, so that
// ASCII DOM text is its own transcoding. Checked once, on the transcoder in
// use.
OSKA_PLATFORM_API bool XmlCodePageKeepsAscii();

// Whether DOM text, transcoded to the local code page, equals `narrow` byte
// for byte; a null text equals only the empty string. ASCII text is compared
// in place when the code page keeps ASCII as it is, so only text that
// reaches a non-ASCII character still equal so far is transcoded.
OSKA_PLATFORM_API bool XmlTextEquals(const XMLCh* text, const char* narrow);

// The parser behind ReadXmlFile, with its bounds in place, for a caller
// that feeds it input of its own; the memory bound is then the base one
// (256 MiB). Requires XmlPlatformInitialize() to have succeeded.
class OSKA_PLATFORM_API GuardedDOMParser {
 public:
  GuardedDOMParser();
  ~GuardedDOMParser();
  GuardedDOMParser(const GuardedDOMParser&) = delete;
  GuardedDOMParser& operator=(const GuardedDOMParser&) = delete;

  xercesc::XercesDOMParser& parser();

  // Takes the parsed document over from the parser. The handle keeps the
  // parse's memory manager alive for as long as the document lives. Null
  // when nothing was parsed.
  DOM_Document adoptDocument();

 private:
  friend DOM_Document ReadXmlFile(const std::string&, const XmlReadSettings&, XmlParseError&);

  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace oSKAcommon

#endif  // COMMON_CLIENT_PLATFORM_XMLPLATFORM_H_
