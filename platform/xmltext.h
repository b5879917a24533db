// Transcoding of DOM text shared by the platform's XML sources and the oska
// tool. Not installed; exported only so the tool transcodes as the library
// does.
#ifndef COMMON_CLIENT_PLATFORM_XMLTEXT_H_
#define COMMON_CLIENT_PLATFORM_XMLTEXT_H_

#include <string>

#include <xercesc/util/XercesDefs.hpp>

#include "platform/export.h"

namespace oSKAcommon {
namespace xml_internal {

// `text` transcoded to the local code page; empty for a null text or text
// that does not transcode.
OSKA_PLATFORM_API std::string Narrow(const XMLCh* text);

}  // namespace xml_internal
}  // namespace oSKAcommon

#endif  // COMMON_CLIENT_PLATFORM_XMLTEXT_H_
