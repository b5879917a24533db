// The entry record of the directory search, on its own: what a caller of
// oSKAMsg::QXFindFiles needs, without the search's handle type and macros
// (platform/findfile.h, which includes this header).
#ifndef COMMON_CLIENT_PLATFORM_FINDDATA_H_
#define COMMON_CLIENT_PLATFORM_FINDDATA_H_

#include <cstdint>

constexpr int kFindMaxPath = 260;

// dwFileAttributes of a directory (FILE_ATTRIBUTE_DIRECTORY in findfile.h).
constexpr std::uint32_t kFindAttributeDirectory = 0x00000010u;

struct WIN32_FIND_DATAW {
  std::uint32_t dwFileAttributes;   // kFindAttributeDirectory for a directory, else 0
  wchar_t cFileName[kFindMaxPath];  // NUL-terminated entry name
};

#endif  // COMMON_CLIENT_PLATFORM_FINDDATA_H_
