// Internal to the directory search (not installed): the conversion of entry
// names into the record's wide array, outside the anonymous namespace so the
// cut at the array size can be tested with names longer than any filesystem
// here allows.
#ifndef COMMON_CLIENT_PLATFORM_FINDNAME_H_
#define COMMON_CLIENT_PLATFORM_FINDNAME_H_

#include <cstddef>

namespace oskafind {

// Converts one entry name from the locale's multibyte encoding into `out`
// (room for `capacity` wide characters, terminator included) and returns the
// number of characters stored.
std::size_t NameToWide(const char* name, wchar_t* out, std::size_t capacity);

}  // namespace oskafind

#endif  // COMMON_CLIENT_PLATFORM_FINDNAME_H_
