// The catalogue's traces and its report of a file that does not load.
// Internal to the catalogue: not installed.
#ifndef COMMON_CLIENT_CATALOGUE_MSGTRACE_H_
#define COMMON_CLIENT_CATALOGUE_MSGTRACE_H_

#include <iostream>
#include <string>

#include "platform/TraceClient.h"
#include "platform/escape.h"

namespace oSKAcommon {
namespace catalogue_internal {

// The selector of every trace the catalogue writes.
constexpr int kTraceSelector = 2;

// Nothing is formatted unless the level is enabled.
template <typename... Args>
void Trace(_ETraceLevel level, const char* format, Args... args) {
  TraceClient* client = TraceClient::Instance();
  if (!client->checkValid(level, kTraceSelector)) return;
  ACE_Message_Block* block = client->setBody(format, args...);
  client->trace(level, kTraceSelector, block);
}

// What a message file that does not parse, or a compiled file that is
// refused, reports.
inline void ReportParseFailure(const std::string& path) {
  std::cout << ("\nFailed to load XML. File: " + EscapeControls(path) + "\n") << std::flush;
}

}  // namespace catalogue_internal
}  // namespace oSKAcommon

#endif  // COMMON_CLIENT_CATALOGUE_MSGTRACE_H_
