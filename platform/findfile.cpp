#include "platform/findfile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstring>
#include <cwchar>
#include <new>

#include "platform/findname.h"

namespace oskafind {

std::size_t NameToWide(const char* name, wchar_t* out, std::size_t capacity) {
  if (capacity == 0) return 0;
  std::mbstate_t state{};
  std::size_t left = std::strlen(name);
  std::size_t n = 0;
  while (left > 0 && n + 1 < capacity) {
    wchar_t wc = 0;
    std::size_t used = std::mbrtowc(&wc, name, left, &state);
    if (used == static_cast<std::size_t>(-1)) {
      // Not a character of this encoding: mark it and resynchronise on the
      // next byte.
      wc = 0xFFFD;
      used = 1;
      state = std::mbstate_t{};
    } else if (used == static_cast<std::size_t>(-2)) {
      // The name ends inside a character.
      wc = 0xFFFD;
      used = left;
    } else if (used == 0) {
      break;
    }
    out[n++] = wc;
    name += used;
    left -= used;
  }
  out[n] = L'\0';
  return n;
}

}  // namespace oskafind

namespace {

struct FindSearch {
  DIR* dir;
  // How many of "." and ".." are still to be delivered before readdir's
  // entries; readdir's own "." and ".." are passed over.
  int dots_left;
};

bool IsDotOrDotDot(const char* name) {
  return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

DWORD AttributesOf(DIR* dir, const struct dirent* ent) {
  if (ent->d_type == DT_DIR) return FILE_ATTRIBUTE_DIRECTORY;
  if (ent->d_type != DT_UNKNOWN && ent->d_type != DT_LNK) return 0;
  struct stat st;
  if (fstatat(dirfd(dir), ent->d_name, &st, 0) != 0) return 0;
  return S_ISDIR(st.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : 0;
}

void FillDot(int dots_left, WIN32_FIND_DATAW* data) {
  data->dwFileAttributes = FILE_ATTRIBUTE_DIRECTORY;
  const wchar_t* name = dots_left == 2 ? L"." : L"..";
  std::wcscpy(data->cFileName, name);
}

// Delivers the next entry of `search` into `data`; false at the end.
bool NextEntry(FindSearch* search, WIN32_FIND_DATAW* data) {
  if (search->dots_left > 0) {
    FillDot(search->dots_left, data);
    --search->dots_left;
    return true;
  }
  for (;;) {
    // A read error ends the listing like its end: the caller has no error
    // code to ask for.
    const struct dirent* ent = readdir(search->dir);
    if (ent == nullptr) return false;
    if (IsDotOrDotDot(ent->d_name)) continue;
    data->dwFileAttributes = AttributesOf(search->dir, ent);
    oskafind::NameToWide(ent->d_name, data->cFileName, kFindMaxPath);
    return true;
  }
}

// The directory of a "<dir>\*" pattern in the local multibyte encoding, with
// backslashes turned into slashes; a new[] array, or null when the pattern
// is refused or the directory cannot be converted.
char* DirectoryOf(const wchar_t* pattern) {
  std::size_t len = std::wcslen(pattern);
  if (len < 2 || pattern[len - 1] != L'*' || pattern[len - 2] != L'\\') return nullptr;
  // Keep the separator before the '*': "\*" alone then names the root, and
  // "dir\\*" becomes "dir//", which the system reads as "dir".
  std::size_t dir_len = len - 1;
  wchar_t* wide = new (std::nothrow) wchar_t[dir_len + 1];
  if (wide == nullptr) return nullptr;
  for (std::size_t i = 0; i < dir_len; ++i) {
    wide[i] = pattern[i] == L'\\' ? L'/' : pattern[i];
  }
  wide[dir_len] = L'\0';

  char* narrow = nullptr;
  const wchar_t* src = wide;
  std::mbstate_t state{};
  std::size_t bytes = std::wcsrtombs(nullptr, &src, 0, &state);
  if (bytes != static_cast<std::size_t>(-1)) {
    narrow = new (std::nothrow) char[bytes + 1];
    if (narrow != nullptr) {
      src = wide;
      state = std::mbstate_t{};
      std::wcsrtombs(narrow, &src, bytes + 1, &state);
      narrow[bytes] = '\0';
    }
  }
  delete[] wide;
  return narrow;
}

}  // namespace

HANDLE FindFirstFileW(const wchar_t* pattern, WIN32_FIND_DATAW* data) {
  if (pattern == nullptr || data == nullptr) return INVALID_HANDLE_VALUE;
  char* dir_name = DirectoryOf(pattern);
  if (dir_name == nullptr) return INVALID_HANDLE_VALUE;
  DIR* dir = opendir(dir_name);
  delete[] dir_name;
  if (dir == nullptr) return INVALID_HANDLE_VALUE;

  FindSearch* search = new (std::nothrow) FindSearch{dir, 2};
  if (search == nullptr) {
    closedir(dir);
    return INVALID_HANDLE_VALUE;
  }
  // Never fails: "." is always first.
  NextEntry(search, data);
  return static_cast<HANDLE>(search);
}

int FindNextFileW(HANDLE handle, WIN32_FIND_DATAW* data) {
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE || data == nullptr) return 0;
  return NextEntry(static_cast<FindSearch*>(handle), data) ? 1 : 0;
}

int FindClose(HANDLE handle) {
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return 0;
  FindSearch* search = static_cast<FindSearch*>(handle);
  int closed = closedir(search->dir);
  delete search;
  return closed == 0 ? 1 : 0;
}
