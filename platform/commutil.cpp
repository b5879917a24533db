// The platform's common utilities.
#include "platform/commutil.h"

#include <cstdlib>
#include <cstring>
#include <cwchar>

namespace {

// Widens `length` bytes of `source` into `out`, one wide character per
// converted sequence; a byte that does not start a valid sequence becomes one
// wide character of its own value, so the result never has more characters
// than the source has bytes.
template <typename Append>
void Widen(const char* source, std::size_t length, Append append) {
  std::mbstate_t state{};
  std::size_t pos = 0;
  while (pos < length) {
    wchar_t wc = 0;
    std::size_t n = std::mbrtowc(&wc, source + pos, length - pos, &state);
    if (n == static_cast<std::size_t>(-1) || n == static_cast<std::size_t>(-2)) {
      // Invalid or truncated sequence: keep the byte and start afresh.
      append(static_cast<wchar_t>(static_cast<unsigned char>(source[pos])));
      state = std::mbstate_t{};
      ++pos;
      continue;
    }
    if (n == 0) n = 1;  // an embedded NUL byte
    append(wc);
    pos += n;
  }
}

}  // namespace

void oSKACommonUtils::split(const std::string& text, const std::string& delimiter,
                            std::vector<std::string>& pieces) {
  if (text.empty()) return;
  if (delimiter.empty()) {
    pieces.push_back(text);
    return;
  }
  // Count the pieces first, so the list grows once however many there are.
  std::size_t count = 0;
  for (std::string::size_type start = 0; start <= text.size();) {
    std::string::size_type end = text.find(delimiter, start);
    if (end == std::string::npos) end = text.size();
    if (end > start) ++count;
    if (end == text.size()) break;
    start = end + delimiter.size();
  }
  pieces.reserve(pieces.size() + count);

  std::string::size_type start = 0;
  while (start <= text.size()) {
    std::string::size_type end = text.find(delimiter, start);
    if (end == std::string::npos) end = text.size();
    if (end > start) pieces.emplace_back(text, start, end - start);
    if (end == text.size()) break;
    start = end + delimiter.size();
  }
}

void oSKACommonUtils::STR2WSTR(const char* source, wchar_t* target) {
  if (target == nullptr) return;
  if (source == nullptr) {
    *target = L'\0';
    return;
  }
  wchar_t* out = target;
  Widen(source, std::strlen(source), [&out](wchar_t wc) { *out++ = wc; });
  *out = L'\0';
}

std::wstring oSKACommonUtils::STR2WSTR(const std::string& source) {
  std::wstring result;
  result.reserve(source.size());
  Widen(source.data(), source.size(), [&result](wchar_t wc) { result.push_back(wc); });
  return result;
}

std::string oSKACommonUtils::oSKAgetenv(const char* name) {
  if (name == nullptr) return std::string();
  const char* value = std::getenv(name);
  return value != nullptr ? std::string(value) : std::string();
}
