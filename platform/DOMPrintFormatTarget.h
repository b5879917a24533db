// An XMLFormatTarget that collects serialised DOM output as narrow text.
// No code in this library creates one; it is part of the XML configuration
// library's interface.
#ifndef COMMON_CLIENT_PLATFORM_DOMPRINTFORMATTARGET_H_
#define COMMON_CLIENT_PLATFORM_DOMPRINTFORMATTARGET_H_

#include <string>

#include <xercesc/framework/XMLFormatter.hpp>

#include "platform/export.h"
#include "platform/xmlutil.h"

class OSKA_SHARED_TYPE DOMPrintFormatTarget : public xercesc::XMLFormatTarget {
 public:
  COMMON_CLIENT_API DOMPrintFormatTarget();
  COMMON_CLIENT_API ~DOMPrintFormatTarget() override;

  // Appends the bytes to the collected text.
  OSKA_PLATFORM_API void writeChars(const XMLByte* toWrite, XMLSize_t count,
                                    xercesc::XMLFormatter* formatter) override;

  const std::string& text() const { return m_Text; }

 private:
  oSKAcommon::DOM_Node m_Target;
  std::string m_Text;
};

#endif  // COMMON_CLIENT_PLATFORM_DOMPRINTFORMATTARGET_H_
