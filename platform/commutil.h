// The platform's common utilities.
//
// Thread safety: all members are static and safe to call from several
// threads at once.
#ifndef COMMON_CLIENT_PLATFORM_COMMUTIL_H_
#define COMMON_CLIENT_PLATFORM_COMMUTIL_H_

#include <string>
#include <vector>

#include "platform/export.h"

class OSKA_PLATFORM_API oSKACommonUtils {
 public:
  // Appends to `pieces` the non-empty pieces of `text` between occurrences
  // of `delimiter`, in order: empty pieces are dropped, so "/a//b/" gives
  // "a", "b" and a text of delimiters only gives no piece. An empty
  // delimiter gives the whole text as one piece (none when it is empty).
  static void split(const std::string& text, const std::string& delimiter,
                    std::vector<std::string>& pieces);

  // Widens the NUL-terminated `source` with the current locale's multibyte
  // conversion (UTF-8 under a UTF-8 locale) into `target`, terminator
  // included. Writes at most strlen(source) + 1 wide characters: a byte that
  // does not convert becomes one wide character of its own value.
  static void STR2WSTR(const char* source, wchar_t* target);

  // The same, returning a new wide string.
  static std::wstring STR2WSTR(const std::string& source);

  // The value of the environment variable `name`; empty when it is unset.
  static std::string oSKAgetenv(const char* name);
};

#endif  // COMMON_CLIENT_PLATFORM_COMMUTIL_H_
