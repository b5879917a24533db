// The platform's global utilities.
#include "platform/globalutil.h"

#include <cstdlib>

std::string oSKAGlobalUtils::oSKAGetLanguage() {
  // Read at every call so that a process may switch language while it runs.
  const char* value = std::getenv("OSKA_LANGUAGE");
  if (value == nullptr || *value == '\0') return "en_US";
  return value;
}
