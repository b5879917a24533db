// How the catalogue matches a message name and reads a message's text, for
// the catalogue's own sources and the oska tool; not installed, not
// exported.
#ifndef COMMON_CLIENT_CATALOGUE_MSGRULES_H_
#define COMMON_CLIENT_CATALOGUE_MSGRULES_H_

#include <xercesc/dom/DOMNode.hpp>
#include <xercesc/util/XercesDefs.hpp>

namespace oSKAcommon {
namespace catalogue_internal {

// Whether the `name` attribute value `name`, transcoded to the local code
// page, equals `msgName` byte for byte. A null name equals only "".
bool NameEquals(const XMLCh* name, const char* msgName);

// The text a lookup returns for `element`: the node value of its first
// child only (null for an element or entity-reference child, or no child).
const XMLCh* ValueOf(const xercesc::DOMNode* element);

}  // namespace catalogue_internal
}  // namespace oSKAcommon

#endif  // COMMON_CLIENT_CATALOGUE_MSGRULES_H_
