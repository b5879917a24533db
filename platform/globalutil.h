// The platform's global utilities.
//
// Thread safety: safe to call from several threads at once.
#ifndef COMMON_CLIENT_PLATFORM_GLOBALUTIL_H_
#define COMMON_CLIENT_PLATFORM_GLOBALUTIL_H_

#include <string>

#include "platform/export.h"

class OSKA_PLATFORM_API oSKAGlobalUtils {
 public:
  // The current language: the environment variable OSKA_LANGUAGE, read at
  // every call; "en_US" when it is unset or empty.
  static std::string oSKAGetLanguage();
};

#endif  // COMMON_CLIENT_PLATFORM_GLOBALUTIL_H_
