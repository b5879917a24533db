// UTF-8 byte sequences and hex digits, for the tool's readers and writers.
#ifndef COMMON_CLIENT_TOOLS_UTF8_H_
#define COMMON_CLIENT_TOOLS_UTF8_H_

#include <cstddef>
#include <string>

namespace oska {

// The length of the valid UTF-8 sequence that starts at `text[i]`, or 0 for
// a stray continuation byte, a truncated or overlong sequence, a surrogate
// or a point above U+10FFFF.
std::size_t Utf8SequenceLength(const std::string& text, std::size_t i);

// The code point of the valid UTF-8 sequence at `text[i]`, moving `i` past
// it; a byte that starts none is its own value, and `i` moves past it alone.
// The tool's one UTF-8 decoder.
char32_t DecodeUtf8(const std::string& text, std::size_t& i);

// Appends the UTF-8 form of `point` (at most U+10FFFF) to `out`.
void AppendUtf8(char32_t point, std::string& out);

// Appends the two upper-case hex digits of `byte` to `out`.
void AppendHex(unsigned char byte, std::string& out);

}  // namespace oska

#endif  // COMMON_CLIENT_TOOLS_UTF8_H_
