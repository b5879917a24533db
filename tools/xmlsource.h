// The places of an XML file's elements and the checks of its bytes against
// its declared encoding, read from the file's bytes. The DOM keeps no line
// numbers, and the XML parser places an encoding error far from its byte;
// this scanner gives each start tag its line and column (in characters) and
// finds the first byte that breaks the declared encoding.
#ifndef COMMON_CLIENT_TOOLS_XMLSOURCE_H_
#define COMMON_CLIENT_TOOLS_XMLSOURCE_H_

#include <cstddef>
#include <string>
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
};

struct XmlSourceMap {
  // Every start tag of the document itself (not of its DTD or entities), in
  // document order; elements[0] is the root. Empty when the bytes are too
  // broken to scan.
  std::vector<XmlElementPlace> elements;

  // The element of a configuration file reached from the root by group
  // names (the name attribute, or the tag of an element without one) and,
  // at the last step, a parameter's name (`param`, a <param> element with a
  // name) or a group's, taking the `occurrence`-th match there (0 first);
  // -1 when there is none.
  int find(const std::vector<std::string>& names, bool param, int occurrence) const;
};

XmlSourceMap ScanXmlSource(const std::string& bytes);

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
