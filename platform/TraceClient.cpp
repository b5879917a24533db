// The platform's trace client.
#include "platform/TraceClient.h"

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <utility>

#include <ace/Message_Block.h>

namespace oSKAcommon {

namespace {

// Quiet by default: a library embedded in an application writes only its
// failures to the application's standard error unless asked for more.
constexpr int kDefaultMinLevel = TRACE_LEVEL_ERROR;

int MinLevelFromEnvironment() {
  const char* value = std::getenv("OSKA_TRACE_LEVEL");
  if (value == nullptr || *value == '\0') return kDefaultMinLevel;
  char* end = nullptr;
  errno = 0;
  long level = std::strtol(value, &end, 10);
  if (errno != 0 || end == value || *end != '\0' || level < -1000 || level > 1000) {
    return kDefaultMinLevel;
  }
  return static_cast<int>(level);
}

void WriteToStderr(int level, int selector, const std::string& text) {
  // One fprintf per trace: stdio locks the stream, so concurrent lines
  // never interleave.
  std::fprintf(stderr, "[trace %d/%d] %s\n", level, selector, text.c_str());
}

// Releases a message block however trace() leaves.
struct BlockReleaser {
  void operator()(ACE_Message_Block* block) const { block->release(); }
};

}  // namespace

struct TraceClient::State {
  // The level is read on every checkValid, so it is atomic instead of
  // sharing the sink mutex.
  std::atomic<int> minLevel{kDefaultMinLevel};
  // sinkMutex guards sink. trace() copies the sink under it and calls the
  // copy outside, so a slow sink never holds up setSink or other threads.
  std::mutex sinkMutex;
  Sink sink;
};

TraceClient::TraceClient() : state_(new State) {
  state_->minLevel.store(MinLevelFromEnvironment(), std::memory_order_relaxed);
}

TraceClient::~TraceClient() { delete state_; }

TraceClient* TraceClient::Instance() {
  // Created on first use and deliberately never destroyed, so that traces
  // issued from static destructors still find a client.
  static TraceClient* client = new TraceClient();
  return client;
}

bool TraceClient::checkValid(const _ETraceLevel& level, const int& /*selector*/) {
  return static_cast<int>(level) >= state_->minLevel.load(std::memory_order_relaxed);
}

ACE_Message_Block* TraceClient::setBody(const char* format, ...) {
  if (format == nullptr) format = "";
  va_list args;
  va_start(args, format);
  va_list sizing;
  va_copy(sizing, args);
  int needed = std::vsnprintf(nullptr, 0, format, sizing);
  va_end(sizing);
  if (needed < 0) needed = 0;  // an encoding error leaves an empty text

  auto* block = new ACE_Message_Block(static_cast<size_t>(needed) + 1);
  if (block->size() < static_cast<size_t>(needed) + 1) {
    // The data allocation failed: hand back an empty block rather than a
    // truncated text.
    va_end(args);
    return block;
  }
  int written = std::vsnprintf(block->wr_ptr(), block->space(), format, args);
  va_end(args);
  if (written > 0) block->wr_ptr(static_cast<size_t>(written));
  return block;
}

void TraceClient::trace(_ETraceLevel level, int selector, ACE_Message_Block* block) {
  if (block == nullptr) return;
  std::unique_ptr<ACE_Message_Block, BlockReleaser> owned(block);
  std::string text(owned->rd_ptr(), owned->length());
  owned.reset();

  Sink sink;
  {
    std::lock_guard<std::mutex> lock(state_->sinkMutex);
    sink = state_->sink;
  }
  if (sink) {
    sink(static_cast<int>(level), selector, text);
  } else {
    WriteToStderr(static_cast<int>(level), selector, text);
  }
}

void TraceClient::setSink(Sink sink) {
  std::lock_guard<std::mutex> lock(state_->sinkMutex);
  state_->sink = std::move(sink);
}

void TraceClient::setMinLevel(int level) {
  state_->minLevel.store(level, std::memory_order_relaxed);
}

int TraceClient::minLevel() const { return state_->minLevel.load(std::memory_order_relaxed); }

}  // namespace oSKAcommon
