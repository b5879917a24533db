// The parts of the check's readers (lint.h) that more than one of them
// uses; for tools/lint*.cpp only.
#ifndef COMMON_CLIENT_TOOLS_LINT_INTERNAL_H_
#define COMMON_CLIENT_TOOLS_LINT_INTERNAL_H_

#include <string>

#include <xercesc/util/XercesDefs.hpp>

#include "lint.h"
#include "xmlsource.h"

#include "platform/xmlplatform.h"
#include "platform/xmlutil.h"

namespace oska {
namespace internal {

bool EndsWith(const std::string& text, const std::string& suffix);
std::string Lower(std::string text);
bool HasXmlEndingAnyCase(const std::string& path);

// A key or value in a message: long ones by their beginning only.
std::string Quote(const std::string& text);

// Text of the DOM in the local code page, as the library transcodes it.
std::string Narrow(const XMLCh* text);

// Appends a finding to `report`.
void Add(FileReport& report, Severity severity, const char* code, const std::string& item,
         const std::string& message, unsigned long line = 0, unsigned long column = 0);

Item MakeItem(ItemKind kind, const std::string& path, const std::string& text = std::string());

// An XML file parsed as the library parses it.
struct ParsedXml {
  oSKAcommon::DOM_Document document;
  oSKAcommon::XmlParseError error;
};

// The reader's default settings are the catalogue's.
ParsedXml ParseXml(const std::string& path,
                   const oSKAcommon::XmlReadSettings& settings = oSKAcommon::XmlReadSettings());

// What the tool reads of an XML file's own bytes.
struct Source {
  XmlSourceMap map;
  EncodingCheck encoding;
  bool hasDoctype = false;
};

Source ReadSource(const std::string& path);

// "0xHH".
std::string Hex(unsigned char byte);

// The encoding findings that hold whether or not the file parses.
void AddEncodingFindings(const Source& source, FileReport& report);

// A file the parser refused, with the real cause.
void AddParseFailure(const std::string& path, const oSKAcommon::XmlParseError& error,
                     const Source& source, FileReport& report);

// Reads `path` and its root group's name into `root`; false with a finding
// (`failure` when the root group is missing) when either cannot be read.
bool OpenRootGroup(oSKAcommon::ConfigAdapter& adapter, const std::string& path,
                   const Source& source, const char* failure, std::string& root,
                   FileReport& report);

// Places the last finding or item at the element `index` of the file's
// bytes (nowhere for -1).
void PlaceLastFinding(FileReport& report, const Source& source, int index);
void PlaceLastItem(FileReport& report, const Source& source, int index);

// The readers, one per kind of file.
FileReport ReadMessageFile(const std::string& path);
FileReport ReadTextResource(const std::string& path);
FileReport ReadXmlResource(const std::string& path);
FileReport ReadLocaleFile(const std::string& path);

}  // namespace internal
}  // namespace oska

#endif  // COMMON_CLIENT_TOOLS_LINT_INTERNAL_H_
