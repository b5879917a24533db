/*
 * Scans XML bytes once to record where each element, its content and its value attribute lie,
 * which a DOM does not keep. ScanXmlSource drives a Cursor over the bytes, keeps the open elements
 * on a stack of indices and hands pending comments and marks to the next start tag. Lookups then
 * work on the finished map: by line and column, or through XmlChildren by name and occurrence.
 * CheckXmlEncoding is a separate pass that compares the declared encoding with the bytes. The scan
 * does not validate: it stops at an unfinished tag or a second root and returns what it has.
 */
#include "xmlsource.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include <cstdlib>
#include "utf8.h"

namespace oska {

namespace {

// Walks the bytes keeping the line and the column in characters.
class Cursor {
 public:
  // Keeps a reference, so the bytes must outlive the cursor.
  explicit Cursor(const std::string& bytes) : bytes_(bytes) {}
  bool done() const { return i_ >= bytes_.size(); }
  std::size_t offset() const { return i_; }
  // Gives '\0' past the end, which is no name character and no blank, so the loops that skip names
  // and blanks stop there without a test of their own.
  char peek(std::size_t ahead = 0) const {
    return i_ + ahead < bytes_.size() ? bytes_[i_ + ahead] : '\0';
  }
  bool startsWith(const char* text) const {
    return bytes_.compare(i_, std::strlen(text), text) == 0;
  }
  unsigned long line() const { return line_; }
  unsigned long column() const { return column_; }
  void advance() {
    const unsigned char c = static_cast<unsigned char>(bytes_[i_++]);
    if (c == '\n') {
      ++line_;
      column_ = 1;
    } else if ((c & 0xC0) != 0x80) {
      ++column_;  // continuation bytes belong to the character before
    }
  }
  void advance(std::size_t n) {
    for (std::size_t k = 0; k < n && !done(); ++k) advance();
  }
  // Moves past the next `text`; false at the end of the bytes.
  bool skipPast(const char* text) {
    const std::size_t found = bytes_.find(text, i_);
    if (found == std::string::npos) {
      // Moves byte by byte instead of setting the offset, because the line and column must be
      // counted on the way.
      advance(bytes_.size() - i_);
      return false;
    }
    advance(found + std::strlen(text) - i_);
    return true;
  }

 private:
  const std::string& bytes_;
  std::size_t i_ = 0;
  unsigned long line_ = 1;
  unsigned long column_ = 1;
};

bool IsNameChar(char c) {
  return c != '\0' && !std::isspace(static_cast<unsigned char>(c)) && c != '>' && c != '/' &&
         c != '=' && c != '<';
}

// The five predefined entities and character references; anything else is
// kept as written.
std::string Resolve(const std::string& raw) {
  std::string out;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] != '&') {
      out += raw[i];
      continue;
    }
    // Each reference is resolved once and its result is not read again: "&amp;lt;" gives "&" for
    // its first five bytes, then "lt;" is copied, so the outcome is the text "&lt;" and not "<".
    const std::size_t end = raw.find(';', i);
    if (end == std::string::npos) {
      out += raw.substr(i);
      break;
    }
    const std::string ref = raw.substr(i + 1, end - i - 1);
    unsigned long point = 0;
    bool isPoint = false;
    if (ref == "amp") {
      out += '&';
    } else if (ref == "lt") {
      out += '<';
    } else if (ref == "gt") {
      out += '>';
    } else if (ref == "quot") {
      out += '"';
    } else if (ref == "apos") {
      out += '\'';
    } else if (ref.size() > 1 && ref[0] == '#') {
      isPoint = true;
      // "#xE9" is read as hexadecimal from its third character and "#233" as decimal from its
      // second; both give 233, written as C3 A9.
      point = ref[1] == 'x' ? std::strtoul(ref.c_str() + 2, nullptr, 16)
                            : std::strtoul(ref.c_str() + 1, nullptr, 10);
    } else {
      out += raw.substr(i, end - i + 1);
    }
    if (isPoint && point <= 0x10FFFF) {
      // As UTF-8, the tool's own code page.
      AppendUtf8(static_cast<char32_t>(point), out);
    }
    // Stops on the ";" so that the loop's own step moves past it.
    i = end;
  }
  return out;
}

// Skips a DOCTYPE declaration with its internal subset.
void SkipDoctype(Cursor& at) {
  int depth = 0;
  char quote = '\0';
  while (!at.done()) {
    const char c = at.peek();
    // A ">" ends the declaration just when it stands outside quotes and brackets. In <!DOCTYPE r
    // [<!ENTITY a "x>y">]> the first is quoted, the second is at depth 1, and the third ends it.
    if (quote != '\0') {
      if (c == quote) quote = '\0';
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '[') {
      ++depth;
    } else if (c == ']') {
      --depth;
    } else if (c == '>' && depth <= 0) {
      at.advance();
      return;
    }
    at.advance();
  }
}

// Reads a start tag from its "<"; false on a tag that never ends.
bool ReadStartTag(Cursor& at, const std::string& bytes, XmlElementPlace& element, bool& empty) {
  // Taken before the "<" is passed, so the place of an element is that of its "<";
  // XmlSourceMap::at() needs exactly this place.
  element.line = at.line();
  element.column = at.column();
  element.start = at.offset();
  at.advance();  // "<"
  const std::size_t nameStart = at.offset();
  while (IsNameChar(at.peek())) at.advance();
  element.tag = bytes.substr(nameStart, at.offset() - nameStart);
  while (!at.done()) {
    const char c = at.peek();
    if (c == '>') {
      at.advance();
      empty = false;
      return true;
    }
    if (c == '/' && at.peek(1) == '>') {
      at.advance(2);
      empty = true;
      return true;
    }
    // Blanks and stray signs are stepped over one at a time. Without this step the loop would
    // stand still on them, as no name starts there.
    if (!IsNameChar(c)) {
      at.advance();
      continue;
    }
    const std::size_t attrStart = at.offset();
    while (IsNameChar(at.peek())) at.advance();
    const std::string attr = bytes.substr(attrStart, at.offset() - attrStart);
    while (std::isspace(static_cast<unsigned char>(at.peek()))) at.advance();
    if (at.peek() != '=') continue;
    at.advance();
    while (std::isspace(static_cast<unsigned char>(at.peek()))) at.advance();
    const char quote = at.peek();
    // The name has already been passed, so going round again still makes progress; an unquoted
    // value is then read as if it were a name.
    if (quote != '"' && quote != '\'') continue;
    at.advance();
    const std::size_t valueStart = at.offset();
    while (!at.done() && at.peek() != quote) at.advance();
    const std::string value = bytes.substr(valueStart, at.offset() - valueStart);
    // The value is kept as a byte range between the quotes, with references as written, while the
    // name is resolved for lookups. A first value attribute stays; a repeated name replaces the
    // earlier one.
    if (attr == "value" && !element.hasValue) {
      element.hasValue = true;
      element.valueStart = valueStart;
      element.valueEnd = at.offset();
    }
    // Passes the closing quote. If the text ended inside the value, the cursor is still done, the
    // loop ends and the tag counts as unfinished.
    at.advance();
    if (attr == "name") {
      element.hasName = true;
      element.name = Resolve(value);
    }
  }
  return false;
}

// The text of a comment after "oska:" and blanks, when it starts so.
bool MarkOf(const std::string& comment, std::string& mark) {
  const std::size_t start = comment.find_first_not_of(" \t\r\n");
  if (start == std::string::npos || comment.compare(start, 5, "oska:") != 0) return false;
  const std::size_t end = comment.find_last_not_of(" \t\r\n");
  // " oska: same " gives " same": the outer blanks are cut, the one after the colon stays.
  mark = comment.substr(start + 5, end + 1 - start - 5);
  return true;
}

}  // namespace

XmlSourceMap ScanXmlSource(const std::string& bytes) {
  XmlSourceMap map;
  Cursor at(bytes);
  // The innermost open element is last. Indices are used because map.elements grows during the
  // scan, which would invalidate pointers into it.
  std::vector<int> open;
  // The marks read since the last start tag, end tag or text.
  std::vector<std::string> marks;
  std::vector<std::string> comments;
  while (!at.done()) {
    if (at.peek() != '<') {
      // Text between a comment and the next tag cuts the link between them; white space does not.
      if (!std::isspace(static_cast<unsigned char>(at.peek()))) {
        marks.clear();
        comments.clear();
      }
      at.advance();
      continue;
    }
    // The longer openings must be tested before "<!", which would otherwise take comments and
    // CDATA sections for a DOCTYPE.
    if (at.startsWith("<!--")) {
      const std::size_t from = at.offset() + 4;
      at.skipPast("-->");
      std::string mark;
      // The test keeps the length from wrapping below zero: in "<!-->" the search finds "-->"
      // within the opening itself, the offset ends at 5 while `from` is 4, and the comment is
      // empty.
      const std::string comment =
          at.offset() >= from + 3 ? bytes.substr(from, at.offset() - 3 - from) : std::string();
      comments.push_back(comment);
      if (MarkOf(comment, mark)) {
        marks.push_back(mark);
        // This list also keeps marks that text or an end tag later detaches from any element.
        map.allMarks.push_back(mark);
      }
    } else if (at.startsWith("<![CDATA[")) {
      marks.clear();
      comments.clear();
      at.skipPast("]]>");
    } else if (at.startsWith("<?")) {
      at.skipPast("?>");
    } else if (at.startsWith("<!")) {
      SkipDoctype(at);
    } else if (at.startsWith("</")) {
      marks.clear();
      comments.clear();
      const std::size_t endTag = at.offset();
      at.skipPast(">");
      // An end tag closes the innermost open element without comparing names; with nothing open it
      // is skipped. In <a><b/></a> the end tag starts at 7, so the content of "a" is bytes 3 to 7
      // and its end is 11.
      if (!open.empty()) {
        map.elements[static_cast<std::size_t>(open.back())].contentEnd = endTag;
        map.elements[static_cast<std::size_t>(open.back())].end = at.offset();
        open.pop_back();
      }
    } else {
      XmlElementPlace element;
      bool empty = false;
      if (!ReadStartTag(at, bytes, element, empty)) break;
      element.empty = empty;
      // Final for an empty element, but provisional for others until their end tag is met; an
      // element left open keeps these values.
      element.contentStart = element.contentEnd = element.end = at.offset();
      // Swapping with the lists of a new element hands over the pending entries and empties them
      // for the next one.
      element.marks.swap(marks);
      element.comments.swap(comments);
      // The index the element will have once appended, which is why the parent can list it
      // beforehand.
      const int index = static_cast<int>(map.elements.size());
      if (!open.empty()) {
        element.parent = open.back();
        map.elements[static_cast<std::size_t>(open.back())].children.push_back(index);
      } else if (index > 0) {
        break;  // a second root: not a document the DOM has
      }
      map.elements.push_back(element);
      if (!empty) open.push_back(index);
    }
  }
  return map;
}

int XmlSourceMap::at(unsigned long line, unsigned long column) const {
  // Start tags are in file order, so their places are sorted.
  auto found =
      std::lower_bound(elements.begin(), elements.end(), std::make_pair(line, column),
                       [](const XmlElementPlace& e, std::pair<unsigned long, unsigned long> p) {
                         return std::make_pair(e.line, e.column) < p;
                       });
  // lower_bound gives the first element at or after the place, so an exact match must still be
  // checked; a place inside a tag gives -1.
  if (found == elements.end() || found->line != line || found->column != column) return -1;
  return static_cast<int>(found - elements.begin());
}

void XmlSourceMap::place(int index, unsigned long& line, unsigned long& column) const {
  // An index out of range leaves `line` and `column` as the caller set them.
  if (index < 0 || static_cast<std::size_t>(index) >= elements.size()) return;
  line = elements[static_cast<std::size_t>(index)].line;
  column = elements[static_cast<std::size_t>(index)].column;
}

// Keeps a pointer to the map, which must outlive this object and stay unchanged. An invalid
// element gives an index without children.
XmlChildren::XmlChildren(const XmlSourceMap& map, int element) : map_(&map) {
  if (element < 0 || static_cast<std::size_t>(element) >= map.elements.size()) return;
  for (int child : map.elements[static_cast<std::size_t>(element)].children) {
    const XmlElementPlace& e = map.elements[static_cast<std::size_t>(child)];
    // The flag is part of the key, so a param and another element of the same name do not mix.
    // Children without a name are filed under their tag.
    const bool param = e.tag == "param" && e.hasName;
    children_[{param, e.hasName ? e.name : e.tag}].push_back(child);
  }
}

int XmlChildren::find(bool param, const std::string& name, int occurrence, const char* tag) const {
  auto found = children_.find({param, name});
  if (found == children_.end()) return -1;
  int seen = 0;
  for (int child : found->second) {
    // Skipped children do not count towards `occurrence`, which starts at 0: for the tags b, c, b
    // under one name, tag "b" with occurrence 1 gives the third child.
    if (tag != nullptr && map_->elements[static_cast<std::size_t>(child)].tag != tag) continue;
    if (seen++ == occurrence) return child;
  }
  return -1;
}

std::size_t FirstBadUtf8(const std::string& text) {
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t n = Utf8SequenceLength(text, i);
    // Must be tested before the step, since a length of 0 would hold the loop in place for ever.
    if (n == 0) return i;
    i += n;
  }
  return std::string::npos;
}

EncodingCheck CheckXmlEncoding(const std::string& bytes) {
  EncodingCheck check;
  std::size_t start = 0;
  if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) start = 3;
  // UTF-16 and UTF-32 files are the parser's to judge.
  if (bytes.size() >= 2 &&
      (bytes[0] == '\0' || bytes[1] == '\0' || bytes.compare(0, 2, "\xFF\xFE") == 0 ||
       bytes.compare(0, 2, "\xFE\xFF") == 0)) {
    return check;
  }
  if (bytes.compare(start, 5, "<?xml") == 0) {
    const std::size_t end = bytes.find("?>", start);
    const std::size_t at = bytes.find("encoding", start);
    // Both the word and its quotes must lie before "?>", so that an "encoding" further down the
    // file is not taken for the declaration.
    if (at != std::string::npos && at < end) {
      std::size_t q = bytes.find_first_of("\"'", at);
      if (q != std::string::npos && q < end) {
        const std::size_t close = bytes.find(bytes[q], q + 1);
        if (close != std::string::npos && close < end) {
          check.declared = bytes.substr(q + 1, close - q - 1);
          check.declLine = 1;
          // Columns start at 1 and the byte order mark is not counted: with "encoding" at offset
          // 20, or at 23 after a mark, the column is 21.
          check.declColumn = at + 1 - start;
        }
      }
    }
  }
  std::string upper;
  for (char c : check.declared)
    upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // XML without a declared encoding is UTF-8, so an empty name counts as such. Under a name in
  // neither list, no finding is made.
  const bool utf8 = upper.empty() || upper == "UTF-8" || upper == "UTF8";
  const bool latin1 = upper == "ISO-8859-1" || upper == "ISO8859-1" || upper == "LATIN1" ||
                      upper == "ISO_8859-1" || upper == "LATIN-1";
  const std::size_t bad = FirstBadUtf8(bytes);
  if (utf8 && bad != std::string::npos) {
    check.badUtf8 = true;
    check.byte = static_cast<unsigned char>(bytes[bad]);
    check.line = 1;
    check.column = 1;
    // Counts as Cursor does: continuation bytes add no column, so the column is in characters.
    for (std::size_t i = 0; i < bad; ++i) {
      const unsigned char c = static_cast<unsigned char>(bytes[i]);
      if (c == '\n') {
        ++check.line;
        check.column = 1;
      } else if ((c & 0xC0) != 0x80) {
        ++check.column;
      }
    }
    // The mark is no character of the first line.
    if (check.line == 1 && start > 0) --check.column;
  }
  // Text in real Latin-1 with accents rarely forms valid UTF-8: E9 before a plain letter fails,
  // while C3 A9 passes. At least one byte of 0x80 or more is required, because pure ASCII reads
  // the same in both encodings.
  if (latin1 && bad == std::string::npos) {
    for (char c : bytes) {
      if (static_cast<unsigned char>(c) >= 0x80) {
        check.latin1LooksUtf8 = true;
        break;
      }
    }
  }
  return check;
}

}  // namespace oska
