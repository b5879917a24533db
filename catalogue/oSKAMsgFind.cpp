// The facade's directory enumeration. It uses neither the catalogue nor its
// mutexes: one search state for the whole process, unguarded, so callers
// serialise their use of QXFindFiles/QXFindClose.
#include <cwchar>
#include <new>

#include "catalogue/msgcodes.h"
#include "catalogue/oSKAMsg.h"
#include "platform/findfile.h"

namespace oSKAcommon {

namespace {

// The open search; INVALID_HANDLE_VALUE when none is open.
HANDLE findHandle = INVALID_HANDLE_VALUE;
// Set: the next QXFindFiles call starts a new search.
int isFirstFind = 1;

bool IsDotOrDotDot(const wchar_t* name) {
  return name[0] == L'.' && (name[1] == L'\0' || (name[1] == L'.' && name[2] == L'\0'));
}

// Ends the open search after its last entry. isFirstFind stays as it is: a
// search that ends within its first call leaves the state idle, one that
// delivered entries leaves it exhausted until QXFindClose.
int EndSearch() {
  FindClose(findHandle);
  findHandle = INVALID_HANDLE_VALUE;
  return kMsgFailure;
}

// directory + "\*", a new[] array; null when it cannot be allocated.
wchar_t* SearchPattern(const wchar_t* directory) {
  std::size_t len = std::wcslen(directory);
  wchar_t* pattern = new (std::nothrow) wchar_t[len + 3];
  if (pattern == nullptr) return nullptr;
  std::wmemcpy(pattern, directory, len);
  pattern[len] = L'\\';
  pattern[len + 1] = L'*';
  pattern[len + 2] = L'\0';
  return pattern;
}

}  // namespace

int oSKAMsg::QXFindFiles(const wchar_t* directory, WIN32_FIND_DATAW& entry) {
  bool have_candidate = false;
  if (isFirstFind) {
    // A missing directory is a search that cannot start: the state stays
    // idle and the next call tries again.
    if (directory == nullptr) return kMsgFailure;
    wchar_t* pattern = SearchPattern(directory);
    if (pattern == nullptr) return kMsgFailure;
    findHandle = FindFirstFileW(pattern, &entry);
    delete[] pattern;
    have_candidate = true;
  }
  if (findHandle == INVALID_HANDLE_VALUE) return kMsgFailure;

  if (!have_candidate && !FindNextFileW(findHandle, &entry)) return EndSearch();
  while (IsDotOrDotDot(entry.cFileName)) {
    if (!FindNextFileW(findHandle, &entry)) return EndSearch();
  }
  isFirstFind = 0;
  return kMsgSuccess;
}

int oSKAMsg::QXFindClose() {
  int result = 0;
  if (findHandle != INVALID_HANDLE_VALUE) result = FindClose(findHandle);
  isFirstFind = 1;
  findHandle = INVALID_HANDLE_VALUE;
  return result;
}

}  // namespace oSKAcommon
