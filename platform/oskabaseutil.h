// The platform's base utilities.
#ifndef COMMON_CLIENT_PLATFORM_OSKABASEUTIL_H_
#define COMMON_CLIENT_PLATFORM_OSKABASEUTIL_H_

#include "platform/export.h"

// Removes blanks, tabs, line feeds, vertical tabs, form feeds and carriage
// returns at both ends of the NUL-terminated `text`, in place: the kept text
// starts at `text` itself. A null text is ignored. Thread-safe.
OSKA_PLATFORM_API void oSkaStrTrim(char* text);

#endif  // COMMON_CLIENT_PLATFORM_OSKABASEUTIL_H_
