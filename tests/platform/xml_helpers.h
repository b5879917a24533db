// Helpers shared by the XML tests of the platform layer.
#ifndef COMMON_CLIENT_TESTS_PLATFORM_XML_HELPERS_H_
#define COMMON_CLIENT_TESTS_PLATFORM_XML_HELPERS_H_

#include <string>

#include <xercesc/dom/DOMElement.hpp>
#include <xercesc/dom/DOMNode.hpp>

#include "platform/xmlplatform.h"
#include "platform/xmlutil.h"

namespace platform_test {

// Parses the file at `path` with the settings the message catalogue uses
// (the reader's defaults); null when the parse failed.
inline oSKAcommon::DOM_Document ParseMessageFile(const std::string& path,
                                                 bool* sawErrors = nullptr) {
  oSKAcommon::XmlParseError error;
  oSKAcommon::DOM_Document document =
      oSKAcommon::ReadXmlFile(path, oSKAcommon::XmlReadSettings(), error);
  if (sawErrors != nullptr) *sawErrors = error.present;
  return document;
}

inline std::string Narrow(const XMLCh* text) { return oSKAcommon::NarrowXmlText(text); }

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
