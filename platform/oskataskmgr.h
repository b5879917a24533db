// The platform's task-manager output function.
//
// oSkaOutputString() hands a diagnostic text and two integers to the output
// sink; by default the text goes to standard error unchanged. The two
// integers are passed through to the sink and have no meaning here.
//
// Thread safety: both functions may be called from several threads at once;
// a replaced sink is used by every later call.
#ifndef COMMON_CLIENT_PLATFORM_OSKATASKMGR_H_
#define COMMON_CLIENT_PLATFORM_OSKATASKMGR_H_

#include <functional>
#include <string>

#include "platform/export.h"

using oSkaOutputSink = std::function<void(const std::string& text, int a, int b)>;

// Writes text (a null text is ignored) through the current sink.
OSKA_PLATFORM_API void oSkaOutputString(const char* text, int a, int b);

// Replaces the sink; an empty function restores the default (stderr).
OSKA_PLATFORM_API void oSkaSetOutputSink(oSkaOutputSink sink);

#endif  // COMMON_CLIENT_PLATFORM_OSKATASKMGR_H_
