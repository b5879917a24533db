// The catalogue header brings the directory-search entry record, and none of
// the search's other stand-ins: a consumer may have its own HANDLE, DWORD and
// macros of those names.
#include "catalogue/oSKAMsg.h"

#if defined(INVALID_HANDLE_VALUE) || defined(FILE_ATTRIBUTE_DIRECTORY)
#error "catalogue/oSKAMsg.h defines the directory search's macros"
#endif

using HANDLE = int;
using DWORD = long;

int FindClose(HANDLE);

static_assert(sizeof(WIN32_FIND_DATAW::cFileName) / sizeof(wchar_t) == kFindMaxPath,
              "the entry record is complete");
