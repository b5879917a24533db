// Directory search in the form the catalogue facade's file search expects:
// FindFirstFileW / FindNextFileW / FindClose over POSIX opendir/readdir.
//
// The pattern must be a directory followed by "\*" (backslashes are path
// separators). Entries are delivered in the order readdir gives them, "."
// and ".." included. Each name is converted from the local multibyte
// encoding (UTF-8 under a UTF-8 locale) to wide characters and cut at 259
// characters, always NUL-terminated.
//
// Thread safety: distinct handles may be used from different threads at
// once; one handle by one thread at a time.
#ifndef COMMON_CLIENT_PLATFORM_FINDFILE_H_
#define COMMON_CLIENT_PLATFORM_FINDFILE_H_

#include <cstdint>

#include "platform/export.h"

typedef void* HANDLE;
typedef std::uint32_t DWORD;

#define INVALID_HANDLE_VALUE (reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(-1)))
#ifndef FILE_ATTRIBUTE_DIRECTORY
#define FILE_ATTRIBUTE_DIRECTORY 0x00000010u
#endif

constexpr int kFindMaxPath = 260;

struct WIN32_FIND_DATAW {
  DWORD dwFileAttributes;           // FILE_ATTRIBUTE_DIRECTORY for a directory, else 0
  wchar_t cFileName[kFindMaxPath];  // NUL-terminated entry name
};

// Starts a search; fills `data` with the first entry. INVALID_HANDLE_VALUE
// when the pattern is not "<directory>\*" or the directory cannot be read.
OSKA_PLATFORM_API HANDLE FindFirstFileW(const wchar_t* pattern, WIN32_FIND_DATAW* data);

// Fills `data` with the next entry and returns non-zero; 0 when none is left.
OSKA_PLATFORM_API int FindNextFileW(HANDLE handle, WIN32_FIND_DATAW* data);

// Ends the search and releases the handle; non-zero on success.
OSKA_PLATFORM_API int FindClose(HANDLE handle);

#endif  // COMMON_CLIENT_PLATFORM_FINDFILE_H_
