// Where a text stands in a translation file's bytes, how a new one is
// written there, and the edits that splice it in; for tools/po*.cpp only.
#ifndef COMMON_CLIENT_TOOLS_PO_SPLICE_H_
#define COMMON_CLIENT_TOOLS_PO_SPLICE_H_

#include <cstddef>
#include <string>
#include <vector>

#include "xmlsource.h"

namespace oska {
namespace po_internal {

// The bytes [start, end) that hold a text, and how a new text is written
// there: as element content, inside a CDATA section, as an attribute
// value, or as the content of an empty element "<x/>" (replacing "/>").
struct TextRange {
  enum Form { kContent, kCdata, kAttribute, kEmptyElement, kLineValue };
  Form form = kContent;
  std::size_t start = 0;
  std::size_t end = 0;
  char quote = '"';
  std::string tag;  // kEmptyElement: the element's name, for its end tag
};

// The range of the text of element `e`: its first child (message files,
// `firstChild`) or its value attribute, else its whole content (the
// configuration reader's parameters). False with `why` when the text is
// not one stretch of plain bytes there.
bool ElementTextRange(const std::string& bytes, const XmlElementPlace& e, bool firstChild,
                      TextRange& range, std::string& why);

// The range of the value of the key on line `line` (from 1) of a text
// resource file: after "=" and its blanks to the end of the line before its
// blanks.
bool LineValueRange(const std::string& bytes, unsigned long line, TextRange& range);

// The UTF-8 text written at `range`, escaped as the range needs; false with
// `why` when it cannot stand there.
bool Written(const TextRange& range, const std::string& text, std::string& out, std::string& why);

// The element of `to` that stands where element `index` of `from` stands:
// the same chain of tags and names from the root. -1 when there is none.
int Counterpart(const XmlSourceMap& from, int index, const XmlSourceMap& to);

// One change of a file's bytes.
struct Edit {
  std::size_t start;
  std::size_t end;
  std::size_t sequence;
  std::string bytes;  // in the file's encoding
};

// The bytes with the edits applied, the last first so that offsets hold;
// edits at one offset in the order they were made.
std::string Apply(const std::string& bytes, const std::vector<Edit>& edits);

}  // namespace po_internal
}  // namespace oska

#endif  // COMMON_CLIENT_TOOLS_PO_SPLICE_H_
