// The rules of the locale table's reader and formatter, for the table's own
// source, the oska tool and the tests; not installed.
#ifndef COMMON_CLIENT_LOCALE_LOCALELIMITS_H_
#define COMMON_CLIENT_LOCALE_LOCALELIMITS_H_

#include <cstddef>
#include <string>

namespace oSKAcommon {
namespace locale_internal {

// Directory of the locale files below the installation root.
constexpr char kLocaleDir[] = "platform/conf/locale";
// Sub-groups of the root group with this element name are the table's groups.
constexpr char kGroupTag[] = "desc";
// A formatted text is cut to this many bytes, terminator included.
constexpr std::size_t kFormatBufferSize = 4096;

// The path by which the root group's sub-groups, and each group of the
// table below it, are asked for: "/" + root name + "/".
inline std::string groupPrefix(const std::string& rootName) { return "/" + rootName + "/"; }

}  // namespace locale_internal
}  // namespace oSKAcommon

#endif  // COMMON_CLIENT_LOCALE_LOCALELIMITS_H_
