// The platform's trace client.
//
// A caller traces in three steps: checkValid(level, selector); only when that
// answers true, setBody(format, ...) to format the text into a new message
// block; then trace(level, selector, block), which takes the block over.
// Nothing is formatted while a level is disabled.
//
// Levels at or above the minimum level are enabled. The minimum starts from
// the environment variable OSKA_TRACE_LEVEL (a number, read once at the first
// Instance()) and defaults to 5 (TRACE_LEVEL_ERROR): out of the box the
// client writes failures only, nothing below them; OSKA_TRACE_LEVEL=3 adds
// progress, 1 everything. An unset, empty or malformed value keeps 5.
// By default each trace becomes one line on standard error,
// "[trace <level>/<selector>] <text>"; setSink() redirects them (tests and
// tools use that). The sink is called outside the client's lock, possibly
// from several threads at once.
//
// Thread safety: every member may be called from several threads at once.
// The client never calls back into the libraries that use it.
#ifndef COMMON_CLIENT_PLATFORM_TRACECLIENT_H_
#define COMMON_CLIENT_PLATFORM_TRACECLIENT_H_

#include <functional>
#include <string>

#include "platform/export.h"

class ACE_Message_Block;

namespace oSKAcommon {

enum _ETraceLevel {
  TRACE_LEVEL_DEBUG = 1,
  TRACE_LEVEL_DETAIL = 2,
  TRACE_LEVEL_INFO = 3,  // progress
  TRACE_LEVEL_WARNING = 4,
  TRACE_LEVEL_ERROR = 5,  // failures
};

class OSKA_PLATFORM_API TraceClient {
 public:
  // Receives the formatted text exactly (no prefix, no line end).
  using Sink = std::function<void(int level, int selector, const std::string& text)>;

  // The process-wide client; never null, never destroyed.
  static TraceClient* Instance();

  // True when a trace of this level is to be written.
  bool checkValid(const _ETraceLevel& level, const int& selector);

  // Formats printf-style into a new block that trace() takes over.
  ACE_Message_Block* setBody(const char* format, ...)
#if defined(__GNUC__)
      __attribute__((format(printf, 2, 3)))
#endif
      ;

  // Writes the block's text to the sink and releases the block. A null
  // block is ignored.
  void trace(_ETraceLevel level, int selector, ACE_Message_Block* block);

  // Replaces the sink; an empty function restores the default (stderr).
  void setSink(Sink sink);

  // Sets the lowest enabled level.
  void setMinLevel(int level);
  int minLevel() const;

  TraceClient(const TraceClient&) = delete;
  TraceClient& operator=(const TraceClient&) = delete;

 private:
  TraceClient();
  ~TraceClient();

  struct State;
  State* state_;
};

}  // namespace oSKAcommon

#endif  // COMMON_CLIENT_PLATFORM_TRACECLIENT_H_
