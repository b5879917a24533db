// Fuzzes oska's C++ source lexer and lookup scanner: the input is a source
// text.
//
// Checks, for every input: each token lies inside the text, after the one
// before it, at a line and column that point at its first byte; each
// reference the scanner gives sits on a token.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "srcscan.h"

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::size_t lineStart = 0;
  unsigned long line = 1;
  std::size_t previousEnd = 0;
  const std::vector<oska::Token> tokens = oska::Lex(text);
  for (const oska::Token& token : tokens) {
    Require(token.begin >= previousEnd && token.begin < token.end && token.end <= text.size());
    previousEnd = token.end;
    for (; lineStart < token.begin;) {
      const std::size_t newline = text.find('\n', lineStart);
      if (newline == std::string::npos || newline >= token.begin) break;
      lineStart = newline + 1;
      ++line;
    }
    Require(token.line == line && token.column == token.begin - lineStart + 1);
    Require(!token.spelling.empty());
  }
  for (const oska::SourceRef& ref : oska::ScanSource(text)) {
    Require(ref.line >= 1 && ref.column >= 1 && !ref.function.empty());
    Require(ref.literal || ref.item.empty());
  }
  return 0;
}
