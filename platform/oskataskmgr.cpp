// The platform's task-manager output function.
#include "platform/oskataskmgr.h"

#include <cstdio>
#include <mutex>
#include <utility>

namespace {

// The sink mutex guards g_sink. The sink is copied under it and called
// outside it, so a slow or re-entrant sink never blocks other writers.
std::mutex& SinkMutex() {
  static std::mutex* mutex = new std::mutex;  // never destroyed: callable at exit
  return *mutex;
}

oSkaOutputSink& Sink() {
  static oSkaOutputSink* sink = new oSkaOutputSink;
  return *sink;
}

}  // namespace

void oSkaOutputString(const char* text, int a, int b) {
  if (text == nullptr) return;
  oSkaOutputSink sink;
  {
    std::lock_guard<std::mutex> lock(SinkMutex());
    sink = Sink();
  }
  if (sink) {
    sink(std::string(text), a, b);
  } else {
    std::fputs(text, stderr);
  }
}

void oSkaSetOutputSink(oSkaOutputSink sink) {
  std::lock_guard<std::mutex> lock(SinkMutex());
  Sink() = std::move(sink);
}
