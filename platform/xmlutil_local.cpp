// The members of the XML configuration library's classes that common_client
// contains itself; the rest live in the platform layer.
#include "platform/ConfigErrorHandler.h"
#include "platform/DOMPrintFormatTarget.h"
#include "platform/xmlutil.h"

namespace oSKAcommon {

XMLTagsUtil::XMLTagsUtil() : m_Depth(0), m_Status(-1), m_Node(nullptr) {}

XMLTagsUtil::XMLTagsUtil(const XMLTagsUtil& other)
    : m_TagList(other.m_TagList),
      m_Depth(other.m_Depth),
      m_Status(other.m_Status),
      m_Node(other.m_Node) {}

XMLTagsUtil& XMLTagsUtil::operator=(const XMLTagsUtil& other) {
  if (this != &other) {
    m_TagList = other.m_TagList;
    m_Depth = other.m_Depth;
    m_Status = other.m_Status;
    m_Node = other.m_Node;
  }
  return *this;
}

XMLTagsUtil::~XMLTagsUtil() {
  // The node belongs to its document; only the reference is dropped.
  m_Node = nullptr;
  m_TagList.clear();
}

ConfigAdapter& ConfigAdapter::operator=(const ConfigAdapter& other) {
  copyFrom(other);
  return *this;
}

}  // namespace oSKAcommon

DOMPrintFormatTarget::DOMPrintFormatTarget() : m_Target(nullptr), m_Text() {}

DOMPrintFormatTarget::~DOMPrintFormatTarget() = default;

bool ConfigErrorHandler::getSawErrors() const { return m_SawErrors; }
