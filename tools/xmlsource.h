// The places of an XML file's elements and the checks of its bytes against
// its declared encoding, read from the file's bytes. The DOM keeps no line
// numbers, and the XML parser places an encoding error far from its byte;
// this scanner gives each start tag its line and column (in characters) and
// finds the first byte that breaks the declared encoding.
#ifndef COMMON_CLIENT_TOOLS_XMLSOURCE_H_
#define COMMON_CLIENT_TOOLS_XMLSOURCE_H_

#include <cstddef>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace oska {

struct XmlElementPlace {
  std::string tag;
  std::string name;  // the name attribute with its references resolved
  bool hasName = false;
  unsigned long line = 0;
  unsigned long column = 0;
  int parent = -1;
  std::vector<int> children;
  // Byte offsets: the "<" of the start tag, the first byte after the start
  // tag, and the "<" of the end tag (the end of the start tag for "<x/>",
  // which is `empty`).
  std::size_t start = 0;
  std::size_t contentStart = 0;
  std::size_t contentEnd = 0;
  // The first byte after the element's end tag (after "/>" for "<x/>").
  std::size_t end = 0;
  bool empty = false;
  // The bytes of the value attribute between its quotes, when there is one.
  bool hasValue = false;
  std::size_t valueStart = 0;
  std::size_t valueEnd = 0;
  // What follows "oska:" in each comment right before the start tag (with
  // only whitespace and other comments between), in file order.
  std::vector<std::string> marks;
  // The text of every comment right before the start tag, marks included.
  std::vector<std::string> comments;
};

struct XmlSourceMap {
  // Every start tag of the document itself (not of its DTD or entities), in
  // document order; elements[0] is the root. Empty when the bytes are too
  // broken to scan.
  std::vector<XmlElementPlace> elements;

  // The line and column of element `index`; nothing changes for -1.
  void place(int index, unsigned long& line, unsigned long& column) const;

  // The element whose start tag is at `line` and `column`, or -1.
  int at(unsigned long line, unsigned long column) const;

  // What follows "oska:" in every comment of the file, in file order.
  std::vector<std::string> allMarks;
};

XmlSourceMap ScanXmlSource(const std::string& bytes);

// The children of one element of a configuration file by what the reader
// sees in them: parameters (<param> elements with a name) and groups
// (every other element), each known by its name attribute or, without one,
// by its tag.
class XmlChildren {
 public:
  XmlChildren() = default;
  // The children of element `element` of `map`; none for -1.
  XmlChildren(const XmlSourceMap& map, int element);

  // The `occurrence`-th child (0 first) of that kind and name, among those
  // with the tag `tag` when one is given; -1 when there is none.
  int find(bool param, const std::string& name, int occurrence, const char* tag = nullptr) const;

 private:
  const XmlSourceMap* map_ = nullptr;
  std::map<std::pair<bool, std::string>, std::vector<int>> children_;
};

struct EncodingCheck {
  std::string declared;  // the XML declaration's encoding, as written; empty if none
  unsigned long declLine = 0;
  unsigned long declColumn = 0;
  // A declared (or implied) UTF-8 file with a byte that is not UTF-8: the
  // place of the first such byte.
  bool badUtf8 = false;
  unsigned long line = 0;
  unsigned long column = 0;
  unsigned char byte = 0;
  // Declared ISO-8859-1 (or Latin-1), and every byte above 0x7F is part of
  // a valid UTF-8 sequence: the declaration is probably wrong.
  bool latin1LooksUtf8 = false;
};

EncodingCheck CheckXmlEncoding(const std::string& bytes);

// The byte offset of the first byte of `text` that is no part of a valid
// UTF-8 sequence, or std::string::npos.
std::size_t FirstBadUtf8(const std::string& text);

}  // namespace oska

#endif  // COMMON_CLIENT_TOOLS_XMLSOURCE_H_
