// How the catalogue reads a message's text, for the catalogue's own sources
// and the oska tool; not installed, not exported. Names are compared with
// the platform's XmlTextEquals.
#ifndef COMMON_CLIENT_CATALOGUE_MSGRULES_H_
#define COMMON_CLIENT_CATALOGUE_MSGRULES_H_

#include <xercesc/dom/DOMNode.hpp>
#include <xercesc/util/XercesDefs.hpp>

namespace oSKAcommon {
namespace catalogue_internal {

// The text a lookup returns for `element`: the node value of its first
// child only (null for an element or entity-reference child, or no child).
const XMLCh* ValueOf(const xercesc::DOMNode* element);

}  // namespace catalogue_internal
}  // namespace oSKAcommon

#endif  // COMMON_CLIENT_CATALOGUE_MSGRULES_H_
