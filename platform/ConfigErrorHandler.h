// The parser error handler of the XML configuration library.
//
// It prints nothing. It records that the parser reported an error (a
// warning is not one) and keeps the first error's line, column and message
// for callers that want to show them.
#ifndef COMMON_CLIENT_PLATFORM_CONFIGERRORHANDLER_H_
#define COMMON_CLIENT_PLATFORM_CONFIGERRORHANDLER_H_

#include <xercesc/sax/ErrorHandler.hpp>

#include "platform/export.h"
#include "platform/xmlutil.h"

class OSKA_SHARED_TYPE ConfigErrorHandler : public xercesc::ErrorHandler {
 public:
  OSKA_PLATFORM_API ConfigErrorHandler();
  OSKA_PLATFORM_API ~ConfigErrorHandler() override;

  // True when the parser reported an error or a fatal error.
  COMMON_CLIENT_API bool getSawErrors() const;

  // The first error reported since construction or resetErrors().
  OSKA_PLATFORM_API const oSKAcommon::XmlParseError& firstError() const;

  OSKA_PLATFORM_API void warning(const xercesc::SAXParseException& exc) override;
  OSKA_PLATFORM_API void error(const xercesc::SAXParseException& exc) override;
  OSKA_PLATFORM_API void fatalError(const xercesc::SAXParseException& exc) override;
  OSKA_PLATFORM_API void resetErrors() override;

 private:
  bool m_SawErrors;
  oSKAcommon::XmlParseError m_FirstError;
};

#endif  // COMMON_CLIENT_PLATFORM_CONFIGERRORHANDLER_H_
