// Names and paths as they are written into traces and diagnostics: every
// control character (the bytes below 0x20, and 0x7F) is escaped, as "\n",
// "\t" or "\xHH" (two upper-case hex digits); every other byte, a backslash
// and the bytes of non-ASCII text included, stays as it is. A name or path
// with a line feed in it therefore cannot start a line of its own in a log.
#ifndef COMMON_CLIENT_PLATFORM_ESCAPE_H_
#define COMMON_CLIENT_PLATFORM_ESCAPE_H_

#include <cstddef>
#include <string>

namespace oSKAcommon {

// `text` escaped as above, cut to at most `limit` bytes of output (an
// escape is never cut in two): a caller whose text is cut anyway need not
// escape a whole long path.
inline std::string EscapeControls(const std::string& text, std::size_t limit = std::string::npos) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size() < limit ? text.size() : limit);
  for (const char c : text) {
    const unsigned char byte = static_cast<unsigned char>(c);
    const bool control = byte < 0x20 || byte == 0x7F;
    const std::size_t width = !control ? 1 : (c == '\n' || c == '\t') ? 2 : 4;
    if (out.size() + width > limit) break;
    if (!control) {
      out.push_back(c);
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else {
      out += "\\x";
      out.push_back(kHex[byte >> 4]);
      out.push_back(kHex[byte & 0x0F]);
    }
  }
  return out;
}

}  // namespace oSKAcommon

#endif  // COMMON_CLIENT_PLATFORM_ESCAPE_H_
