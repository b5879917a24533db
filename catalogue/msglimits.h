// The limits of the message catalogue's lookups, for the catalogue's own
// sources, the oska tool and the tests; not installed.
#ifndef COMMON_CLIENT_CATALOGUE_MSGLIMITS_H_
#define COMMON_CLIENT_CATALOGUE_MSGLIMITS_H_

#include <cstddef>

namespace oSKAcommon {

// Longest tag path or message name the narrow forms accept, in bytes.
constexpr std::size_t kMaxArgBytes = 256;
// Longest wide argument wgetMsg accepts, in characters.
constexpr std::size_t kMaxWideChars = 255;

}  // namespace oSKAcommon

#endif  // COMMON_CLIENT_CATALOGUE_MSGLIMITS_H_
