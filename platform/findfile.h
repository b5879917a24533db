// Directory search in the form the catalogue facade's file search expects:
// FindFirstFileW / FindNextFileW / FindClose over POSIX opendir/readdir.
//
//   WIN32_FIND_DATAW entry;
//   HANDLE h = FindFirstFileW(L"/var/oska/msg\\*", &entry);
//   if (h != INVALID_HANDLE_VALUE) {
//     do { /* entry.cFileName */ } while (FindNextFileW(h, &entry));
//     FindClose(h);
//   }
//
// Pattern: the whole pattern must be a directory followed by "\*"; nothing
// else is accepted (no other wildcard, no "*" alone). Backslashes are path
// separators, as are forward slashes; repeated separators count as one, so
// "dir\\*" lists "dir". "\*" alone lists the root directory. The directory is
// converted to the local multibyte encoding (UTF-8 under a UTF-8 locale); a
// directory that cannot be converted is refused. '*' and '?' inside the
// directory part are ordinary characters of a name.
//
// Entries: "." and then ".." come first, as on the systems whose directory
// search this stands in for (an empty directory still delivers both); the
// other entries follow in the order readdir gives them, files and
// subdirectories alike. Each name is converted to wide characters with the
// locale's multibyte conversion; a byte that does not start a valid character
// there becomes U+FFFD. Names are cut at 259 wide characters and always
// NUL-terminated. dwFileAttributes is FILE_ATTRIBUTE_DIRECTORY for a
// directory (a symbolic link counts as what it points to), else 0.
//
// Failure: FindFirstFileW returns INVALID_HANDLE_VALUE for a refused pattern,
// a null argument, or a directory that cannot be opened; `data` is then
// unspecified. FindNextFileW returns 0 at the end (and on every later call);
// `data` keeps the last entry. A read error ends the listing like its end.
//
// Ownership: every handle from FindFirstFileW is released by one FindClose;
// a closed handle must not be used again.
//
// Thread safety: any number of handles may be open at once, and distinct
// handles may be used from different threads at once; one handle by one
// thread at a time.
#ifndef COMMON_CLIENT_PLATFORM_FINDFILE_H_
#define COMMON_CLIENT_PLATFORM_FINDFILE_H_

#include <cstdint>

#include "platform/export.h"
#include "platform/finddata.h"

typedef void* HANDLE;
typedef std::uint32_t DWORD;

#define INVALID_HANDLE_VALUE (reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(-1)))
#ifndef FILE_ATTRIBUTE_DIRECTORY
#define FILE_ATTRIBUTE_DIRECTORY kFindAttributeDirectory
#endif

// Starts a search; fills `data` with the first entry. INVALID_HANDLE_VALUE
// when the pattern is not "<directory>\*" or the directory cannot be read.
OSKA_PLATFORM_API HANDLE FindFirstFileW(const wchar_t* pattern, WIN32_FIND_DATAW* data);

// Fills `data` with the next entry and returns non-zero; 0 when none is left
// (or `handle` is null or INVALID_HANDLE_VALUE).
OSKA_PLATFORM_API int FindNextFileW(HANDLE handle, WIN32_FIND_DATAW* data);

// Ends the search and releases the handle; non-zero on success, 0 for a null
// or invalid handle or when closing the directory failed (the handle is
// released all the same).
OSKA_PLATFORM_API int FindClose(HANDLE handle);

#endif  // COMMON_CLIENT_PLATFORM_FINDFILE_H_
