// The platform's base utilities.
#include "platform/oskabaseutil.h"

#include <cstring>

namespace {

bool IsTrimmed(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

}  // namespace

void oSkaStrTrim(char* text) {
  if (text == nullptr) return;
  std::size_t length = std::strlen(text);
  std::size_t begin = 0;
  while (begin < length && IsTrimmed(text[begin])) ++begin;
  std::size_t end = length;
  while (end > begin && IsTrimmed(text[end - 1])) --end;
  // Callers read the kept text through the pointer they passed, so it moves
  // to the front of the buffer.
  if (begin > 0) std::memmove(text, text + begin, end - begin);
  text[end - begin] = '\0';
}
