/*
 * Finds where a text stands in a file's bytes, writes a new text in the form that place needs, and
 * splices the results in. ElementTextRange or LineValueRange gives a TextRange, whose form tells
 * Written how to escape the text or when to refuse it; Apply then puts the finished edits into the
 * bytes. Counterpart serves elements that are to be added, by finding the matching place in
 * another file's element tree. Ranges and edits count their offsets in the bytes before any edit.
 */
#include "po_splice.h"

#include <algorithm>
#include <cstring>

namespace oska {
namespace po_internal {

namespace {

// `text` as XML writes it in element content, or (`quote` not 0) in an
// attribute value between such quotes, where blanks other than the space
// are kept only as character references.
std::string Escape(const std::string& text, char quote = '\0') {
  std::string out;
  for (char c : text) {
    if (c == '&') {
      out += "&amp;";
    } else if (c == '<') {
      out += "&lt;";
    } else if (c == '>' && quote == '\0') {
      out += "&gt;";
    } else if (c == '\r' || (quote != '\0' && (c == '\t' || c == '\n'))) {
      // An XML parser turns a bare carriage return into a line feed, and in an attribute a tab or
      // line feed into a space; written as references such as &#13; and &#9; they survive.
      out += "&#" + std::to_string(static_cast<int>(c)) + ";";
    } else if (c == quote) {
      out += quote == '"' ? "&quot;" : "&apos;";
    } else {
      out += c;
    }
  }
  return out;
}

// An entity reference other than the five predefined ones and character
// references ends a text where it stands: the text cannot be placed.
bool HasDeclaredEntity(const std::string& bytes, std::size_t start, std::size_t end) {
  // Without a further '&', find gives npos, which is not below `end`, and the loop stops. "&amp;"
  // and "&#233;" are passed over; "&co;" gives true, and so does an '&' without its ';'.
  for (std::size_t i = bytes.find('&', start); i < end; i = bytes.find('&', i + 1)) {
    const std::size_t semi = bytes.find(';', i);
    if (semi == std::string::npos || semi > end) return true;
    const std::string name = bytes.substr(i + 1, semi - i - 1);
    if (name != "amp" && name != "lt" && name != "gt" && name != "quot" && name != "apos" &&
        (name.empty() || name[0] != '#')) {
      return true;
    }
  }
  return false;
}

}  // namespace

bool ElementTextRange(const std::string& bytes, const XmlElementPlace& e, bool firstChild,
                      TextRange& range, std::string& why) {
  if (!firstChild && e.hasValue) {
    range.form = TextRange::kAttribute;
    range.start = e.valueStart;
    range.end = e.valueEnd;
    range.quote = e.valueStart > 0 ? bytes[e.valueStart - 1] : '"';
    return true;
  }
  if (e.empty) {
    range.form = TextRange::kEmptyElement;
    range.end = e.contentStart;
    // contentStart lies just past the "/>": for "<x/>" at offset 0 it is 4 and the range is [2,
    // 4), which Written fills with ">text</x>".
    range.start = e.contentStart >= 2 ? e.contentStart - 2 : e.contentStart;
    range.tag = e.tag;
    return true;
  }
  const std::size_t start = e.contentStart;
  const std::size_t stop = e.contentEnd;
  if (bytes.compare(start, 9, "<![CDATA[") == 0) {
    const std::size_t close = bytes.find("]]>", start + 9);
    // In a message more markup may follow the section; otherwise the section has to reach the end
    // of the content.
    if (!firstChild && close + 3 != stop) {
      why = "its text is not one CDATA section";
      return false;
    }
    range.form = TextRange::kCdata;
    range.start = start + 9;
    range.end = close;
    return true;
  }
  std::size_t end = bytes.find('<', start);
  if (end == std::string::npos || end > stop) end = stop;
  // Content that opens with a tag or a comment has no leading text to replace. Content with
  // nothing in it, where start equals stop, passes and gives an empty range.
  if (end == start && start != stop) {
    why = "its first child is not its text";
    return false;
  }
  if (!firstChild && end != stop) {
    why = "its text is mixed with markup";
    return false;
  }
  if (HasDeclaredEntity(bytes, start, end)) {
    why = "its text holds an entity reference";
    return false;
  }
  range.form = TextRange::kContent;
  range.start = start;
  range.end = end;
  return true;
}

// Splits at the first '=' of the line, so "a = b = c" has the value "b = c". A carriage return
// counts as a trailing blank and stays outside the range, which keeps CRLF line ends as they are.
bool LineValueRange(const std::string& bytes, unsigned long line, TextRange& range) {
  std::size_t start = 0;
  for (unsigned long n = 1; n < line; ++n) {
    start = bytes.find('\n', start);
    if (start == std::string::npos) return false;
    ++start;
  }
  std::size_t end = bytes.find('\n', start);
  if (end == std::string::npos) end = bytes.size();
  const std::size_t equals = bytes.find('=', start);
  if (equals == std::string::npos || equals >= end) return false;
  std::size_t from = equals + 1;
  while (from < end && (bytes[from] == ' ' || bytes[from] == '\t')) ++from;
  std::size_t to = end;
  while (to > from && std::strchr(" \t\r", bytes[to - 1]) != nullptr) --to;
  range.form = TextRange::kLineValue;
  range.start = from;
  range.end = to;
  return true;
}

bool Written(const TextRange& range, const std::string& text, std::string& out, std::string& why) {
  switch (range.form) {
    case TextRange::kContent:
      out = Escape(text);
      return true;
    case TextRange::kCdata:
      if (text.find("]]>") != std::string::npos) {
        why = "\"]]>\" cannot stand in a CDATA section";
        return false;
      }
      out = text;
      return true;
    case TextRange::kAttribute:
      out = Escape(text, range.quote);
      return true;
    case TextRange::kEmptyElement:
      out = ">" + Escape(text) + "</" + range.tag + ">";
      return true;
    case TextRange::kLineValue:
      if (text.find_first_of("\r\n") != std::string::npos) {
        why = "a line break cannot stand in a text resource file's value";
        return false;
      }
      if (!text.empty() && (std::strchr(" \t", text.front()) != nullptr ||
                            std::strchr(" \t", text.back()) != nullptr)) {
        why = "the registry drops blanks at the start and end of a value";
        return false;
      }
      out = text;
      return true;
  }
  return false;
}

// Climbs from the element to the root, then goes down through `to` by the same steps, with element
// 0 as the root of both. One step without a match gives -1; a nearer ancestor is not offered
// instead.
int Counterpart(const XmlSourceMap& from, int index, const XmlSourceMap& to) {
  if (index < 0 || from.elements.empty() || to.elements.empty()) return -1;
  std::vector<int> chain;
  for (int i = index; i >= 0; i = from.elements[static_cast<std::size_t>(i)].parent) {
    chain.push_back(i);
  }
  std::reverse(chain.begin(), chain.end());
  if (from.elements[0].tag != to.elements[0].tag) return -1;
  int here = 0;
  for (std::size_t step = 1; step < chain.size(); ++step) {
    const XmlElementPlace& parent = from.elements[static_cast<std::size_t>(chain[step - 1])];
    const XmlElementPlace& want = from.elements[static_cast<std::size_t>(chain[step])];
    // Tells apart siblings of equal tag and name: for the third of them the count is 2, and the
    // search in `to` passes two matches before it takes one. Siblings of another tag or name do
    // not count, so their order may differ.
    int occurrence = 0;
    for (int sibling : parent.children) {
      if (sibling == chain[step]) break;
      const XmlElementPlace& s = from.elements[static_cast<std::size_t>(sibling)];
      if (s.tag == want.tag && s.hasName == want.hasName && s.name == want.name) ++occurrence;
    }
    int found = -1;
    for (int child : to.elements[static_cast<std::size_t>(here)].children) {
      const XmlElementPlace& c = to.elements[static_cast<std::size_t>(child)];
      if (c.tag == want.tag && c.hasName == want.hasName && c.name == want.name &&
          occurrence-- == 0) {
        found = child;
        break;
      }
    }
    if (found < 0) return -1;
    here = found;
  }
  return here;
}

std::string Apply(const std::string& original, const std::vector<Edit>& planned) {
  std::vector<Edit> edits = planned;
  // Replacing from the highest offset down leaves the lower offsets valid. At one offset the later
  // edit goes in first and the earlier one then lands before it: insertions A and B at 5, with
  // sequence 0 and 1, read AB.
  std::sort(edits.begin(), edits.end(), [](const Edit& x, const Edit& y) {
    return x.start != y.start ? x.start > y.start : x.sequence > y.sequence;
  });
  std::string bytes = original;
  for (const Edit& edit : edits) bytes.replace(edit.start, edit.end - edit.start, edit.bytes);
  return bytes;
}

}  // namespace po_internal
}  // namespace oska
