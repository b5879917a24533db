// Helpers shared by the XML tests of the platform layer.
#ifndef COMMON_CLIENT_TESTS_PLATFORM_XML_HELPERS_H_
#define COMMON_CLIENT_TESTS_PLATFORM_XML_HELPERS_H_

#include <string>

#include <xercesc/dom/DOMElement.hpp>
#include <xercesc/dom/DOMNode.hpp>
#include <xercesc/parsers/XercesDOMParser.hpp>
#include <xercesc/util/XMLString.hpp>

#include "platform/ConfigErrorHandler.h"
#include "platform/xmlplatform.h"
#include "platform/xmlutil.h"

namespace platform_test {

// Parses the file at `path` with the settings the message catalogue uses;
// null when the parse failed.
inline oSKAcommon::DOM_Document ParseMessageFile(const std::string& path,
                                                 bool* sawErrors = nullptr) {
  if (!oSKAcommon::XmlPlatformInitialize()) return oSKAcommon::DOM_Document();
  ConfigErrorHandler handler;
  oSKAcommon::GuardedDOMParser guarded(0);
  xercesc::XercesDOMParser& parser = guarded.parser();
  parser.setValidationScheme(xercesc::XercesDOMParser::Val_Auto);
  parser.setDoNamespaces(true);
  parser.setDoSchema(true);
  parser.setErrorHandler(&handler);
  parser.setCreateEntityReferenceNodes(true);
  bool failed = false;
  try {
    parser.parse(path.c_str());
  } catch (...) {
    failed = true;
  }
  failed = failed || handler.firstError().present;
  if (sawErrors != nullptr) *sawErrors = failed;
  if (failed) return oSKAcommon::DOM_Document();
  return guarded.adoptDocument();
}

inline std::string Narrow(const XMLCh* text) {
  char* narrow = xercesc::XMLString::transcode(text);
  std::string result(narrow != nullptr ? narrow : "");
  xercesc::XMLString::release(&narrow);
  return result;
}

// "element-name[@name]" of an element node, for readable expectations.
inline std::string Describe(oSKAcommon::DOM_Node node) {
  if (node == nullptr) return "(null)";
  if (node->getNodeType() != xercesc::DOMNode::ELEMENT_NODE) return "(not an element)";
  auto* element = static_cast<xercesc::DOMElement*>(node);
  std::string text = Narrow(element->getTagName());
  const XMLCh kName[] = u"name";
  if (element->getAttributeNode(kName) != nullptr) {
    text += "[" + Narrow(element->getAttribute(kName)) + "]";
  }
  const XMLCh kId[] = u"id";
  if (element->getAttributeNode(kId) != nullptr) {
    text += "#" + Narrow(element->getAttribute(kId));
  }
  return text;
}

}  // namespace platform_test

#endif  // COMMON_CLIENT_TESTS_PLATFORM_XML_HELPERS_H_
