/*
 * Validates, decodes and encodes single UTF-8 sequences, with DecodeUtf8 relying on
 * Utf8SequenceLength to judge a sequence before it combines the bytes.
 */
#include "utf8.h"

namespace oska {

std::size_t Utf8SequenceLength(const std::string& text, std::size_t i) {
  // `i` must be below text.size(); at the size itself the terminating zero would count as a
  // sequence of length 1.
  const unsigned char lead = static_cast<unsigned char>(text[i]);
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  char32_t point = 0;
  // C0 and C1 could only start overlong forms and are left out, which is why the overlong test
  // below needs no case for length 2.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    point = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    point = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    point = lead & 0x07;
  } else {
    return 0;
  }
  if (i + length > text.size()) return 0;
  for (std::size_t k = 1; k < length; ++k) {
    const unsigned char next = static_cast<unsigned char>(text[i + k]);
    if ((next & 0xC0) != 0x80) return 0;
    point = (point << 6) | (next & 0x3F);
  }
  // Examples: E0 80 80 gives 0 and is overlong, ED A0 80 gives the surrogate D800, and F4 90 80 80
  // gives 110000, above the last point.
  const bool overlong = (length == 3 && point < 0x800) || (length == 4 && point < 0x10000);
  const bool surrogate = point >= 0xD800 && point <= 0xDFFF;
  if (overlong || surrogate || point > 0x10FFFF) return 0;
  return length;
}

char32_t DecodeUtf8(const std::string& text, std::size_t& i) {
  const std::size_t length = Utf8SequenceLength(text, i);
  const unsigned char lead = static_cast<unsigned char>(text[i]);
  // Both an ASCII byte and an invalid one advance `i` by one, so a loop over a text always ends.
  if (length <= 1) {
    ++i;
    return lead;
  }
  // The shift yields the payload mask of the lead byte: 0x1F, 0x0F or 0x07 for lengths 2, 3 and 4.
  char32_t point = lead & (0x7F >> length);
  for (std::size_t k = 1; k < length; ++k) {
    point = (point << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
  }
  i += length;
  return point;
}

void AppendHex(unsigned char byte, std::string& out) {
  static const char kDigits[] = "0123456789ABCDEF";
  out += kDigits[byte >> 4];
  out += kDigits[byte & 0xF];
}

void AppendUtf8(char32_t point, std::string& out) {
  if (point < 0x80) {
    out += static_cast<char>(point);
  } else if (point < 0x800) {
    out += static_cast<char>(0xC0 | (point >> 6));
    out += static_cast<char>(0x80 | (point & 0x3F));
  } else if (point < 0x10000) {
    // For example, U+20AC becomes E2 82 AC.
    out += static_cast<char>(0xE0 | (point >> 12));
    out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (point & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | ((point >> 18) & 0x07));
    out += static_cast<char>(0x80 | ((point >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (point & 0x3F));
  }
}

}  // namespace oska
